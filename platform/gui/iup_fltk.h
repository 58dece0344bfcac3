// The FLTK side of mapped elements, for the layers beside the toolkit (2D drawing on a GL canvas)
// and for tests that look at the real widgets.
#pragma once

#include "platform/gui/iup.h"

class Fl_Widget;
class Fl_Gl_Window;

// The element's widget once its dialog is mapped, else null.
Fl_Widget* iupFltkWidget(Ihandle* ih);
// The GL canvas's window once mapped, else null (also for elements of other classes).
Fl_Gl_Window* iupFltkGlWindow(Ihandle* ih);
// Makes current again the GL canvas that IupGLMakeCurrent made current last, if it is mapped.
void iupFltkRestoreCurrentGl();
