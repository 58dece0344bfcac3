// Mapping of dialogs to FLTK windows (skeleton).
#include "platform/gui/iup_fltk.h"
#include "platform/gui/iup_internal.h"

int iupMapDialog(Ihandle*) { return IUP_ERROR; }
void iupUnmap(Ihandle*) {}
void iupApplyAttribute(Ihandle*, const char*) {}
const char* iupComputedAttribute(Ihandle*, const char*) { return nullptr; }
bool iupAnyDialogShown() { return false; }
int IupShowXY(Ihandle* ih, int, int) { return iupMapDialog(ih); }
int IupHide(Ihandle*) { return IUP_NOERROR; }
void IupGLMakeCurrent(Ihandle*) {}
void IupGLSwapBuffers(Ihandle*) {}
Fl_Widget* iupFltkWidget(Ihandle* ih) { return iupIsLive(ih) ? ih->widget : nullptr; }
Fl_Gl_Window* iupFltkGlWindow(Ihandle*) { return nullptr; }
void iupFltkRestoreCurrentGl() {}
