// The drawing layer's context on GL canvases (skeleton).
#include "platform/gui/cdiup.h"

#include "platform/draw2d/cd_context.h"

cdContext* cdContextIup() { return nullptr; }
