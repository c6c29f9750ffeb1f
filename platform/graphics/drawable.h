// What a view offers drawing code that runs outside the view's draw callback (a hover highlight, a
// device context taken and given back at once): the window system's GetDC asks a window handle for it.
// A view implements it beside its object base.
#pragma once

#include "platform/graphics/context.h"

namespace vx {

class Drawable {
 public:
  // A context on the view's window, with (0, 0) at the view's top-left corner and y growing downward;
  // null while the view is not in a window or its window cannot be drawn into now.
  virtual GraphicsContext* beginDrawing() = 0;
  // Ends drawing with a context from beginDrawing: shows what was drawn and frees the context.
  virtual void endDrawing(GraphicsContext* ctx) = 0;

 protected:
  virtual ~Drawable();
};

}  // namespace vx
