// The capture layer's own configuration dialog: a modal choice over the parent window.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/x.H>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>

#include "platform/imaging/im_capture_internal.h"
#include "platform/imaging/im_capture_test.h"

namespace {

// An installed responder answers choice_dialog in place of a window. It and responder_user change
// together under responder_mutex.
std::mutex responder_mutex;
imCaptureDialogResponder responder = nullptr;
void *responder_user = nullptr;

// Whether an X display can be reached; FLTK ends the program when it cannot open one.
bool display_available() {
    // A set fl_display means FLTK already holds a display. Otherwise a trial XOpenDisplay tests
    // reachability without letting FLTK exit.
    if (fl_display) return true;
    Display *d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// The toolkit window behind a native handle: an FLTK window, or the X window of one.
Fl_Window *parent_window(void *parent) {
    if (!parent) return nullptr;
    // parent is first matched by pointer against open FLTK windows. Failing that, it is taken as
    // an X window id for fl_find.
    for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
        if (static_cast<void *>(w) == parent) return w;
    return fl_find(static_cast<Window>(reinterpret_cast<uintptr_t>(parent)));
}

struct DialogState {
    int result = -1;
    Fl_Choice *choice = nullptr;
};

} // namespace

namespace imaging {

// Gives the chosen 0-based index, -1 for cancel or the close box, and -2 when no window can be
// shown.
int choice_dialog(const char *title, const std::vector<std::string> &choices, int current, void *parent) {
    {
        std::lock_guard<std::mutex> lock(responder_mutex);
        if (responder) {
            std::vector<const char *> texts;
            for (const auto &c : choices) texts.push_back(c.c_str());
            // responder_mutex is still held here, so the responder must not call
            // imVideoCaptureSetDialogResponder. Answers outside -1 to count - 1 become -1.
            int chosen = responder(title, (int)texts.size(), texts.data(), current, responder_user);
            return chosen >= -1 && chosen < (int)choices.size() ? chosen : -1;
        }
    }
    if (choices.empty() || !display_available()) return -2;

    fl_open_display();
    DialogState state;
    Fl_Double_Window window(300, 100, title);
    // Widgets created before window.end() become children of the window and are deleted with it
    // when the function returns.
    state.choice = new Fl_Choice(90, 15, 190, 25, "Frame size:");
    for (const auto &c : choices) state.choice->add(c.c_str());
    state.choice->value(current);
    auto *ok = new Fl_Return_Button(110, 60, 80, 25, "OK");
    auto *cancel = new Fl_Button(200, 60, 80, 25, "Cancel");
    window.end();
    ok->callback([](Fl_Widget *w, void *data) {
        auto *s = static_cast<DialogState *>(data);
        // Only OK sets result; Cancel and the close box leave -1.
        s->result = s->choice->value();
        w->window()->hide();
    }, &state);
    cancel->callback([](Fl_Widget *w, void *) { w->window()->hide(); });
    window.callback([](Fl_Widget *w, void *) { w->hide(); }); // close box: cancel
    window.set_modal();
    // Centred over the owner when one is found; otherwise the window manager places it.
    if (Fl_Window *owner = parent_window(parent))
        window.position(owner->x() + (owner->w() - window.w()) / 2, owner->y() + (owner->h() - window.h()) / 2);
    window.show();
    while (window.shown()) Fl::wait();
    return state.result;
}

} // namespace imaging

// Passing null for r brings back the window dialog.
void imVideoCaptureSetDialogResponder(imCaptureDialogResponder r, void *user) {
    std::lock_guard<std::mutex> lock(responder_mutex);
    responder = r;
    responder_user = user;
}
