// Elements, attribute tables, names and the main loop.
#include <FL/Fl.H>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/gui/iup_internal.h"

// Set when a callback returns IUP_CLOSE. IupMainLoop and IupLoopStep report it, and IupOpen,
// IupMainLoop and IupClose reset it.
bool iup_closing = false;
// Counts the predefined dialogs now open. While it is above zero the idle function does not run.
int iup_modal_depth = 0;

namespace {

bool opened = false;
// Holds every element not yet destroyed. iupIsLive checks membership, so a pointer to a destroyed
// element is refused by every public call.
std::unordered_set<Ihandle*> live;
IupTable globals;
std::map<std::string, Ihandle*, std::less<>> handles;
std::map<std::string, Icallback, std::less<>> functions;
// Mirrors whether idle_trampoline is registered with FLTK, so iupUpdateIdle adds or removes it
// only once.
bool idle_installed = false;

const char* const idle_name = "IDLE_ACTION";

// Skips while closing or while a modal dialog runs. When the function returns IUP_CLOSE, the loop
// ends and iupUpdateIdle removes the trampoline.
void idle_trampoline(void*) {
    if (iup_closing || iup_modal_depth > 0) return;
    // The idle function takes no element; it is registered through the common callback type.
    auto f = reinterpret_cast<int (*)(void)>(reinterpret_cast<void (*)()>(IupGetFunction(idle_name)));
    if (!f) return;
    if (f() == IUP_CLOSE) {
        iup_closing = true;
        iupUpdateIdle();
    }
}

// Attributes that belong to their element alone; every other name is also looked for on the
// parents (the application record, fonts, colours).
bool inherited(std::string_view name) {
    static const char* const own[] = {
        "TITLE", "VALUE", "ACTIVE", "RASTERSIZE", "SIZE", "EXPAND", "MARGIN", "GAP",
        "ALIGNMENT", "TIP", "IMAGE", "IMINACTIVE", "BORDER", "BUFFER", "MENU", "WID", "SHRINK",
        "ACTION", "MIN", "MAX", "TYPE", "WIDTH", "HEIGHT"};
    for (const char* o : own)
        if (name == o) return false;
    if (name.size() > 3 && name.substr(name.size() - 3) == "_CB") return false;
    // Names made only of digits are palette entries: "12" stays with its image, while "BGCOLOR" is
    // looked up on the parents.
    bool digits = !name.empty();
    for (char c : name) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    return !digits; // palette entries of images
}

// A null value erases the entry. With copy set, the entry keeps its own string; otherwise it keeps
// the caller's pointer, which must outlive the entry.
void store(IupTable& table, const char* name, const char* value, bool copy) {
    if (!name) return;
    if (!value) {
        auto it = table.find(std::string_view(name));
        if (it != table.end()) table.erase(it);
        return;
    }
    IupValue& v = table[name];
    v.owned = copy;
    if (copy) {
        v.copy = value;
        v.pointer = nullptr;
    } else {
        v.copy.clear();
        v.pointer = value;
    }
}

const char* lookup(const IupTable& table, std::string_view name) {
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second.get();
}

// Every element is recorded in live at creation and removed from it in destroy_tree.
Ihandle* create(IupClass cls) {
    auto* ih = new Ihandle_{};
    ih->cls = cls;
    live.insert(ih);
    return ih;
}

// Moves the child out of any former parent's list first, so an element is never a child twice. A
// destroyed child is ignored.
void adopt(Ihandle* parent, Ihandle* child) {
    if (!child || !iupIsLive(child)) return;
    if (child->parent) {
        auto& c = child->parent->children;
        c.erase(std::remove(c.begin(), c.end(), child), c.end());
    }
    child->parent = parent;
    parent->children.push_back(child);
}

// Takes the first child and then reads further children until a null, so a missing terminator
// reads past the arguments.
Ihandle* create_box(IupClass cls, Ihandle* first, va_list args) {
    Ihandle* box = create(cls);
    for (Ihandle* child = first; child; child = va_arg(args, Ihandle*)) adopt(box, child);
    return box;
}

Ihandle* create_titled(IupClass cls, const char* title, const char* action) {
    Ihandle* ih = create(cls);
    store(ih->attributes, "TITLE", title, true);
    store(ih->attributes, "ACTION", action, true);
    return ih;
}

void forget_names(Ihandle* ih) {
    for (auto it = handles.begin(); it != handles.end();)
        it = it->second == ih ? handles.erase(it) : std::next(it);
}

// Children are detached and destroyed first, then the element's names, its live entry and the
// element itself.
void destroy_tree(Ihandle* ih) {
    for (Ihandle* child : ih->children) {
        child->parent = nullptr;
        destroy_tree(child);
    }
    ih->children.clear();
    forget_names(ih);
    live.erase(ih);
    delete ih;
}

// The first vsnprintf only measures and consumes args, so the second call needs the copy. A length
// of 0 or an error gives an empty string.
std::string format(const char* fmt, va_list args) {
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return out;
}

} // namespace

std::string iupFormat(const char* fmt, va_list args) { return format(fmt, args); }

const char* iupOwnAttribute(Ihandle* ih, const char* name) {
    if (!ih || !name) return nullptr;
    return lookup(ih->attributes, name);
}

bool iupIsLive(Ihandle* ih) { return ih && live.count(ih) > 0; }

Ihandle* iupDialogOf(Ihandle* ih) {
    while (ih && ih->cls != IupClass::Dialog) ih = ih->parent;
    return ih;
}

// The trampoline is installed only when an idle function is registered, the toolkit is open,
// nothing is closing and no modal dialog runs. It is called wherever one of these changes.
void iupUpdateIdle() {
    bool want = IupGetFunction(idle_name) && !iup_closing && iup_modal_depth == 0 && opened;
    if (want && !idle_installed) Fl::add_idle(idle_trampoline);
    if (!want && idle_installed) Fl::remove_idle(idle_trampoline);
    idle_installed = want;
}

int IupOpen(int*, char***) {
    if (opened) return IUP_OPENED;
    opened = true;
    iup_closing = false;
    return IUP_NOERROR;
}

// First destroys parentless dialogs, then whatever remains, one live element at a time until none
// is left. The name and function tables are emptied afterwards, and the idle state is updated.
void IupClose(void) {
    if (!opened) return;
    // Dialogs first, so that their windows go before the elements they show.
    std::vector<Ihandle*> roots;
    for (Ihandle* ih : live)
        if (!ih->parent) roots.push_back(ih);
    for (Ihandle* ih : roots)
        if (ih->cls == IupClass::Dialog) IupDestroy(ih);
    while (!live.empty()) IupDestroy(*live.begin());
    globals.clear();
    handles.clear();
    functions.clear();
    opened = false;
    iupUpdateIdle();
    iup_closing = false;
}

int IupControlsOpen(void) { return IUP_NOERROR; }
void IupControlsClose(void) {}
void IupGLCanvasOpen(void) {}

// Clears a close request left from earlier, so only a callback in this loop can end it.
int IupMainLoop(void) {
    iup_closing = false;
    iupUpdateIdle();
    // Bounded waits: a callback run from a timer or the idle function may end the loop, and FLTK
    // would then go on waiting for the next event.
    while (!iup_closing && iupAnyDialogShown()) Fl::wait(0.1);
    return IUP_NOERROR;
}

// Fl::check handles waiting events without blocking, so a caller can interleave its own work.
int IupLoopStep(void) {
    Fl::check();
    return iup_closing ? IUP_CLOSE : IUP_DEFAULT;
}

void IupFlush(void) {
    Fl::check();
    Fl::flush();
}

// A dialog is always unmapped. Any other element is unmapped only if it has a native widget, and
// only then is its parent laid out again.
void IupDestroy(Ihandle* ih) {
    if (!iupIsLive(ih)) return;
    bool was_mapped = ih->native != nullptr;
    if (ih->cls == IupClass::Dialog) iupUnmap(ih);
    else if (was_mapped) iupUnmapElement(ih);
    Ihandle* parent = ih->parent;
    if (parent) {
        auto& c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), ih), c.end());
        ih->parent = nullptr;
        if (was_mapped) iupRelayout(parent);
    }
    // A menu bar that was attached to a dialog no longer has it as a parent.
    for (Ihandle* other : live)
        if (other->attached_menu && other->attached_menu == ih) other->attached_menu = nullptr;
    destroy_tree(ih);
}

Ihandle* IupDialog(Ihandle* child) {
    Ihandle* ih = create(IupClass::Dialog);
    if (child) adopt(ih, child);
    return ih;
}

Ihandle* IupVbox(Ihandle* child, ...) {
    va_list args;
    va_start(args, child);
    Ihandle* ih = create_box(IupClass::Vbox, child, args);
    va_end(args);
    return ih;
}

Ihandle* IupHbox(Ihandle* child, ...) {
    va_list args;
    va_start(args, child);
    Ihandle* ih = create_box(IupClass::Hbox, child, args);
    va_end(args);
    return ih;
}

Ihandle* IupMenu(Ihandle* child, ...) {
    va_list args;
    va_start(args, child);
    Ihandle* ih = create_box(IupClass::Menu, child, args);
    va_end(args);
    return ih;
}

Ihandle* IupFrame(Ihandle* child) {
    Ihandle* ih = create(IupClass::Frame);
    if (child) adopt(ih, child);
    return ih;
}

Ihandle* IupSubmenu(const char* title, Ihandle* menu) {
    Ihandle* ih = create_titled(IupClass::Submenu, title, nullptr);
    if (menu) adopt(ih, menu);
    return ih;
}

Ihandle* IupFill(void) { return create(IupClass::Fill); }
Ihandle* IupLabel(const char* title) { return create_titled(IupClass::Label, title, nullptr); }
Ihandle* IupButton(const char* title, const char* action) {
    return create_titled(IupClass::Button, title, action);
}
Ihandle* IupToggle(const char* title, const char* action) {
    return create_titled(IupClass::Toggle, title, action);
}
Ihandle* IupItem(const char* title, const char* action) {
    return create_titled(IupClass::Item, title, action);
}
Ihandle* IupSeparator(void) { return create(IupClass::Separator); }
Ihandle* IupGLCanvas(const char* action) {
    return create_titled(IupClass::GLCanvas, nullptr, action);
}

Ihandle* IupVal(const char* type) {
    Ihandle* ih = create(IupClass::Val);
    store(ih->attributes, "TYPE", type ? type : "HORIZONTAL", true);
    return ih;
}

// Sizes outside 1..4096 give null. Exactly width * height index bytes are copied, and a null
// pixmap leaves every pixel at index 0.
Ihandle* IupImage(int width, int height, const unsigned char* pixmap) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    Ihandle* ih = create(IupClass::Image);
    ih->width = width;
    ih->height = height;
    ih->pixels.assign(static_cast<size_t>(width) * height, 0);
    if (pixmap) std::memcpy(ih->pixels.data(), pixmap, ih->pixels.size());
    return ih;
}

void IupSetAttribute(Ihandle* ih, const char* name, const char* value) {
    if (!iupIsLive(ih) || !name) return;
    store(ih->attributes, name, value, false);
    iupApplyAttribute(ih, name);
}

// This is the copying counterpart of IupSetAttribute, used by IupSetfAttribute and
// IupSetAttributes.
void iupStoreAttribute(Ihandle* ih, const char* name, const char* value) {
    if (!iupIsLive(ih) || !name) return;
    store(ih->attributes, name, value, true);
    iupApplyAttribute(ih, name);
}

void IupSetfAttribute(Ihandle* ih, const char* name, const char* fmt, ...) {
    if (!fmt) return;
    va_list args;
    va_start(args, fmt);
    std::string text = format(fmt, args);
    va_end(args);
    iupStoreAttribute(ih, name, text.c_str());
}

// Example: "TITLE=\"Two words\", SIZE=100x20" stores TITLE as "Two words" and SIZE as "100x20". A
// name without '=' stores "". An unclosed quote takes the rest of the text.
Ihandle* IupSetAttributes(Ihandle* ih, const char* text) {
    if (!iupIsLive(ih) || !text) return ih;
    const char* p = text;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (*p) {
        while (*p && (blank(*p) || *p == ',')) ++p;
        std::string name;
        while (*p && *p != '=' && *p != ',' && !blank(*p)) name += *p++;
        while (*p && blank(*p)) ++p;
        std::string value;
        bool has_value = false;
        if (*p == '=') {
            has_value = true;
            ++p;
            while (*p && blank(*p)) ++p;
            if (*p == '"') {
                ++p;
                while (*p && *p != '"') value += *p++;
                if (*p == '"') ++p;
            } else {
                while (*p && *p != ',' && !blank(*p)) value += *p++;
            }
        }
        if (!name.empty()) iupStoreAttribute(ih, name.c_str(), has_value ? value.c_str() : "");
    }
    return ih;
}

// Looks in this order: a computed value, the element's own table, then (for inherited names only)
// each ancestor. Where the parent chain ends, a menu bar continues to the dialog it is attached
// to.
char* IupGetAttribute(Ihandle* ih, const char* name) {
    if (!iupIsLive(ih) || !name) return nullptr;
    if (const char* computed = iupComputedAttribute(ih, name)) return const_cast<char*>(computed);
    if (const char* own = lookup(ih->attributes, name)) return const_cast<char*>(own);
    if (!inherited(name)) return nullptr;
    for (Ihandle* up = ih; up;) {
        // A mapped dialog is the parent of its menu bar.
        Ihandle* next = up->parent;
        if (!next)
            for (Ihandle* d : live)
                if (d->attached_menu == up) next = d;
        up = next;
        if (up)
            if (const char* v = lookup(up->attributes, name)) return const_cast<char*>(v);
    }
    return nullptr;
}

void IupSetGlobal(const char* name, const char* value) { store(globals, name, value, false); }

char* IupGetGlobal(const char* name) {
    if (!name) return nullptr;
    return const_cast<char*>(lookup(globals, name));
}

// Any former holder of the name is dropped even when ih is null or destroyed, so such a call only
// removes the name.
Ihandle* IupSetHandle(const char* name, Ihandle* ih) {
    if (!name) return nullptr;
    Ihandle* before = nullptr;
    auto it = handles.find(std::string_view(name));
    if (it != handles.end()) {
        before = it->second;
        handles.erase(it);
    }
    if (iupIsLive(ih)) handles[name] = ih;
    return before;
}

Ihandle* IupGetHandle(const char* name) {
    if (!name) return nullptr;
    auto it = handles.find(std::string_view(name));
    return it == handles.end() ? nullptr : it->second;
}

// Registering or removing "IDLE_ACTION" re-evaluates whether the idle trampoline should run.
Icallback IupSetFunction(const char* name, Icallback func) {
    if (!name) return nullptr;
    Icallback before = nullptr;
    auto it = functions.find(std::string_view(name));
    if (it != functions.end()) {
        before = it->second;
        functions.erase(it);
    }
    if (func) functions[name] = func;
    if (std::strcmp(name, idle_name) == 0) iupUpdateIdle();
    return before;
}

Icallback IupGetFunction(const char* name) {
    if (!name) return nullptr;
    auto it = functions.find(std::string_view(name));
    return it == functions.end() ? nullptr : it->second;
}
