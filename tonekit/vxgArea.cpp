// The component image's shared record. Only the component refers to it, so an image that links the
// engine without referring to it (the editor) gets no record of its own.
#include "tonekit/vxg.h"

VXG vxgArea;
