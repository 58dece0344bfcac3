// The 2D drawing context of a GL canvas: cdCreateCanvas(cdContextIup(), canvas element) gives a
// canvas the size of the canvas's window; what was drawn appears in that window when the canvas
// is killed, and stays until the window is next repainted.
#pragma once

#include "platform/draw2d/cd.h"

cdContext* cdContextIup();
