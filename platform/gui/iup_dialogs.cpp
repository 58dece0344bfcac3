// Predefined dialogs (skeleton).
#include "platform/gui/iup_internal.h"
#include "platform/gui/iup_responder.h"

namespace {
IupResponder* responder = nullptr;
}

IupResponder* iupSetResponder(IupResponder* r) {
    IupResponder* before = responder;
    responder = r;
    return before;
}

void IupMessage(const char*, const char*) {}
void IupMessagef(const char*, const char*, ...) {}
int IupListDialog(int, const char*, int, const char* const*, int, int, int, int*) { return -1; }
int IupGetFile(char*) { return -1; }
