// Predefined dialogs: message box, list and file dialog, through one replaceable responder.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/filename.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "platform/gui/iup_fltk.h"
#include "platform/gui/iup_internal.h"
#include "platform/gui/iup_responder.h"

namespace {

// The idle function waits while a predefined dialog runs its own loop.
struct ModalScope {
    // Scopes nest. The count rises for each open dialog, and idle runs again only after the last
    // scope closes.
    ModalScope() {
        ++iup_modal_depth;
        iupUpdateIdle();
    }
    ~ModalScope() {
        --iup_modal_depth;
        iupUpdateIdle();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// Centres the window over the parent's window when it is shown, otherwise on the screen. Example:
// a 220x100 window over an 800x600 parent at (100, 100) goes to (390, 350).
void center_over(Fl_Window& window, Ihandle* parent) {
    Fl_Widget* p = iupFltkWidget(parent);
    auto* pw = p ? p->as_window() : nullptr;
    if (pw && pw->shown()) {
        window.position(pw->x() + (pw->w() - window.w()) / 2, pw->y() + (pw->h() - window.h()) / 2);
    } else {
        window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
    }
}

// Blocks until a button callback or the window manager hides the window. Locals that callbacks
// point to therefore outlive every callback.
void run_modal(Fl_Window& window, Ihandle* parent) {
    center_over(window, parent);
    window.set_modal();
    window.show();
    while (window.shown()) Fl::wait();
}

// FLTK dialogs for the real program.
class FltkResponder : public IupResponder {
public:
    void message(Ihandle* parent, const std::string& title, const std::string& text) override {
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        int tw = 0, th = 0;
        std::string shown;
        // FLTK labels treat '@' as the start of a symbol, so each '@' is doubled to show it
        // literally.
        for (char c : text) {
            shown += c;
            if (c == '@') shown += '@';
        }
        fl_measure(shown.c_str(), tw, th, 0);
        // Example: text measuring 100 x 14 gives a 220 x 100 window, because the width is at least
        // 220 and the text height at least 20.
        int w = std::clamp(tw + 40, 220, 1000), h = std::clamp(th, 20, 700) + 80;
        Fl_Window window(w, h);
        window.copy_label(title.c_str());
        Fl_Box box(FL_NO_BOX, 20, 15, w - 40, h - 70, nullptr);
        box.copy_label(shown.c_str());
        box.align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
        Fl_Return_Button ok((w - 80) / 2, h - 45, 80, 30, "OK");
        ok.callback([](Fl_Widget* b, void*) { b->window()->hide(); });
        window.end();
        run_modal(window, parent);
    }

    int list(Ihandle* parent, const std::string& title, const std::vector<std::string>& entries,
             int preselected, int columns, int lines) override {
        fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
        int cw = static_cast<int>(fl_width("M")), lh = fl_height() + 2;
        int w = std::clamp(columns * cw, 150, 900) + 20;
        int h = std::clamp(lines * lh, 60, 700) + 70;
        Fl_Window window(w, h);
        window.copy_label(title.c_str());
        Fl_Hold_Browser browser(10, 10, w - 20, h - 65);
        for (const std::string& e : entries) browser.add(e.c_str());
        // Browser lines are 1-based, so the 0-based preselected entry is line preselected + 1. An
        // out-of-range value selects nothing.
        if (preselected >= 0 && preselected < static_cast<int>(entries.size()))
            browser.value(preselected + 1);
        // Stays -1 unless OK is pressed or a line is double-clicked with a selection, so Cancel
        // and closing give -1.
        int result = -1;
        struct Choice {
            Fl_Hold_Browser* browser;
            int* result;
        } choice{&browser, &result};
        auto accept = [](Fl_Widget* w, void* data) {
            auto* c = static_cast<Choice*>(data);
            if (c->browser->value() > 0) *c->result = c->browser->value() - 1;
            w->window()->hide();
        };
        browser.callback(
            [](Fl_Widget* w, void* data) {
                // A single click only selects; a double click accepts the line.
                if (Fl::event_clicks()) {
                    auto* c = static_cast<Choice*>(data);
                    if (c->browser->value() > 0) *c->result = c->browser->value() - 1;
                    w->window()->hide();
                }
            },
            &choice);
        Fl_Return_Button ok(w - 190, h - 45, 85, 30, "OK");
        ok.callback(accept, &choice);
        Fl_Button cancel(w - 95, h - 45, 85, 30, "Cancel");
        cancel.callback([](Fl_Widget* b, void*) { b->window()->hide(); });
        window.end();
        run_modal(window, parent); // closing the window cancels
        return result;
    }

    // A name field over a list of the folder's entries: typing a name and Return, or picking an
    // entry, chooses; a picked folder is opened.
    bool file(Ihandle* parent, const std::string& folder, const std::string& filter,
              std::string& path) override {
        struct State {
            Fl_Input* name;
            Fl_File_Browser* list;
            std::string filter;
            bool chosen = false;
        } state;
        char absolute[FL_PATH_MAX];
        fl_filename_absolute(absolute, sizeof absolute, folder.empty() ? "." : folder.c_str());
        std::string start = absolute;
        // A trailing slash makes the name field show the folder, which accept refuses until a file
        // name is added.
        if (start.empty() || start.back() != '/') start += '/';

        Fl_Window window(520, 400);
        window.label("Select File");
        Fl_Input name(90, 10, 420, 28, "File name:");
        name.value(start.c_str());
        // Return runs accept even when the text has not changed.
        name.when(FL_WHEN_ENTER_KEY_ALWAYS);
        Fl_File_Browser list(10, 48, 500, 300);
        list.type(FL_HOLD_BROWSER);
        Fl_Return_Button ok(330, 360, 85, 30, "OK");
        Fl_Button cancel(425, 360, 85, 30, "Cancel");
        window.end();
        window.resizable(list);
        state.name = &name;
        state.list = &list;
        state.filter = filter;

        auto folder_of = [](const char* text) {
            std::string t = text ? text : "";
            size_t slash = t.rfind('/');
            return slash == std::string::npos ? std::string(".") : t.substr(0, slash + 1);
        };
        auto show_folder = [](State& s, const std::string& dir) {
            s.list->filter(s.filter.c_str());
            s.list->load(dir.c_str());
        };
        show_folder(state, folder_of(start.c_str()));

        auto accept = [](Fl_Widget* w, void* data) {
            auto* s = static_cast<State*>(data);
            const char* v = s->name->value();
            if (!v || !*v || v[std::strlen(v) - 1] == '/') return; // a folder is no file name
            s->chosen = true;
            w->window()->hide();
        };
        name.callback(accept, &state);
        ok.callback(accept, &state);
        cancel.callback([](Fl_Widget* b, void*) { b->window()->hide(); });
        list.callback(
            [](Fl_Widget* w, void* data) {
                auto* s = static_cast<State*>(data);
                int line = s->list->value();
                if (line <= 0) return;
                std::string current = s->name->value();
                size_t slash = current.rfind('/');
                std::string dir = slash == std::string::npos ? "" : current.substr(0, slash + 1);
                std::string entry = s->list->text(line);
                // "../" drops the last folder of the field: "/home/a/" becomes "/home/", and "/"
                // stays "/".
                if (entry == "../") {
                    if (dir.size() > 1) {
                        size_t up = dir.rfind('/', dir.size() - 2);
                        dir = up == std::string::npos ? "/" : dir.substr(0, up + 1);
                    }
                    entry.clear();
                }
                std::string picked = dir + entry;
                s->name->value(picked.c_str());
                // A file entry is put into the field; a double click also chooses it. A folder
                // entry is listed instead.
                if (!entry.empty() && entry.back() != '/') {
                    if (Fl::event_clicks()) {
                        s->chosen = true;
                        w->window()->hide();
                    }
                    return;
                }
                s->list->filter(s->filter.c_str());
                s->list->load(picked.c_str());
            },
            &state);
        name.take_focus();
        // Puts the cursor after the prefilled folder so typing appends a file name.
        name.position(name.size());
        run_modal(window, parent);
        if (!state.chosen) return false;
        path = name.value();
        return true;
    }
};

FltkResponder fltk_responder;
IupResponder* responder = nullptr;

// An installed responder replaces the FLTK dialogs. Without one, fltk_responder is used.
IupResponder& current() { return responder ? *responder : fltk_responder; }

// The global names a handle, not an element. An unregistered or destroyed one gives null, and the
// dialog is centred on the screen.
Ihandle* parent_dialog() {
    Ihandle* parent = IupGetHandle(IupGetGlobal("PARENTDIALOG"));
    return iupIsLive(parent) ? parent : nullptr;
}

} // namespace

IupResponder* iupSetResponder(IupResponder* r) {
    IupResponder* before = responder;
    responder = r;
    return before;
}

void IupMessage(const char* title, const char* message) {
    ModalScope modal;
    current().message(parent_dialog(), title ? title : "", message ? message : "");
}

void IupMessagef(const char* title, const char* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::string text = iupFormat(format, args);
    va_end(args);
    IupMessage(title, text.c_str());
}

int IupListDialog(int type, const char* title, int size, const char* const* list, int op,
                  int max_col, int max_lin, int*) {
    if (type != 1 || size <= 0 || !list) return -1;
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i) entries.emplace_back(list[i] ? list[i] : "");
    ModalScope modal;
    // op is 1-based, while the responder takes a 0-based index, so op 0 preselects nothing. A
    // result outside 0..size-1 becomes -1.
    int chosen = current().list(parent_dialog(), title ? title : "", entries, op - 1,
                                std::max(max_col, 1), std::max(max_lin, 1));
    return chosen >= 0 && chosen < size ? chosen : -1;
}

int IupGetFile(char* filename) {
    if (!filename) return -1;
    // Folder and filter: the part before the last slash of either kind, and the rest.
    std::string given(filename, strnlen(filename, IUP_GETFILE_SIZE - 1));
    size_t slash = given.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? "" : given.substr(0, slash);
    std::string filter = slash == std::string::npos ? given : given.substr(slash + 1);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (slash == 0) folder.assign(1, '/');
    if (folder.empty()) folder.assign(1, '.');
    if (filter.empty() || filter == "*.*") filter.assign(1, '*'); // every file, dot or not

    std::string path;
    bool chosen;
    {
        ModalScope modal;
        chosen = current().file(parent_dialog(), folder, filter, path);
    }
    if (!chosen || path.empty()) return -1;
    // Example: a 1024-character path needs 1025 bytes with its terminator, so it is refused and
    // the buffer is left as given.
    if (path.size() + 1 > IUP_GETFILE_SIZE) {
        IupMessage("Error", "The file name is too long.");
        return -1;
    }
    std::memcpy(filename, path.c_str(), path.size() + 1);
    struct stat info {};
    // A path that stat finds is an existing file (0); any other path counts as a new name (1).
    return stat(path.c_str(), &info) == 0 ? 0 : 1;
}
