// Out of line so that the interface's type information lives once, in the graphics library.
#include "platform/graphics/drawable.h"

namespace vx {

Drawable::~Drawable() = default;

}  // namespace vx
