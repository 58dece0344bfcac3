// What the toolkit's sources share about elements. Not for callers of the toolkit.
#pragma once

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "platform/gui/iup.h"

class Fl_Widget;

enum class IupClass {
    Dialog, Vbox, Hbox, Frame, Fill, Label, Button, Toggle,
    Menu, Submenu, Item, Separator, Image, Val, GLCanvas
};

// One attribute value: the caller's pointer, or a copy owned by the element.
struct IupValue {
    const char* pointer = nullptr;
    std::string copy;
    bool owned = false;
    const char* get() const { return owned ? copy.c_str() : pointer; }
};

using IupTable = std::map<std::string, IupValue, std::less<>>;

struct IupNative; // the FLTK side of a mapped dialog, in iup_map.cpp

struct Ihandle_ {
    IupClass cls;
    Ihandle* parent = nullptr;
    std::vector<Ihandle*> children;
    IupTable attributes;
    // Images: the palette indices, top row first.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    // Mapping: the widget (owned by its window), and for a dialog its native side.
    Fl_Widget* widget = nullptr;
    IupNative* native = nullptr;
    Ihandle* attached_menu = nullptr; // a dialog's menu bar while mapped
    std::string scratch;              // text of computed attribute values
    // Layout results.
    int natural_w = 0, natural_h = 0;
    bool expand_h = false, expand_v = false;
    int placed_x = 0, placed_y = 0, placed_w = 0, placed_h = 0;
};

// Own attribute only, no lookup through the parents.
const char* iupOwnAttribute(Ihandle* ih, const char* name);
bool iupIsLive(Ihandle* ih);
Ihandle* iupDialogOf(Ihandle* ih);

// Set when a callback asked the main loop to end: callbacks are not called any more until the
// loop or a dialog is started again, so that nothing runs on state the application has freed.
extern bool iup_closing;
// Predefined dialogs running their own loops; the idle function waits meanwhile.
extern int iup_modal_depth;
void iupUpdateIdle();

// Calls the callback that the element's attribute names, with the element first.
template <typename... A>
int iupCallback(Ihandle* ih, const char* attribute, A... args) {
    if (iup_closing || !ih) return IUP_DEFAULT;
    const char* name = iupOwnAttribute(ih, attribute);
    if (!name) return IUP_DEFAULT;
    Icallback f = IupGetFunction(name);
    if (!f) return IUP_DEFAULT;
    using Typed = int (*)(Ihandle*, A...);
    int result = reinterpret_cast<Typed>(reinterpret_cast<void (*)()>(f))(ih, args...);
    if (result == IUP_CLOSE) {
        iup_closing = true;
        iupUpdateIdle();
    }
    return result;
}

// IupSetAttribute with a copy of the value.
void iupStoreAttribute(Ihandle* ih, const char* name, const char* value);
std::string iupFormat(const char* format, va_list args);

// Mapping side (iup_map.cpp).
int iupMapDialog(Ihandle* dialog);
void iupUnmap(Ihandle* ih);                        // a dialog: destroys its windows
void iupUnmapElement(Ihandle* ih);                 // another element: removes its widgets
void iupRelayout(Ihandle* ih);                     // lays out the mapped dialog of ih again
void iupApplyAttribute(Ihandle* ih, const char* name); // a mapped element's attribute changed
const char* iupComputedAttribute(Ihandle* ih, const char* name); // null: use the stored one
bool iupAnyDialogShown();
