// Mapping of dialogs to FLTK: windows, menu bar, box layout, controls, images, GL canvases.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Slider.H>
#include <FL/Fl_Toggle_Button.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_set>

#include "platform/gui/iup_fltk.h"
#include "platform/gui/iup_internal.h"

namespace {

// Height in pixels of the menu bar; the client area starts this far down when a menu is attached,
// and the window's natural height includes it.
constexpr int menu_height = 25;
// Gap in pixels between a frame's border and its contents on every side. measure and place both
// use it, so the measured and placed sizes agree.
constexpr int frame_inset = 4;

// Dialogs that currently have a native side. iupMapDialog adds them, iupUnmap removes them, and
// iupAnyDialogShown scans them.
std::unordered_set<Ihandle*> mapped_dialogs;
// The canvas IupGLMakeCurrent made current last. Unmapping its dialog or the canvas itself clears
// it, so iupFltkRestoreCurrentGl does not reach a canvas whose widget is gone.
Ihandle* current_gl = nullptr;

// Compares without regard to case. A null value matches no word, so an absent attribute counts as
// none of the words tested.
bool is(const char* value, const char* word) { return value && strcasecmp(value, word) == 0; }

// "WxH"; a missing part stays as it is.
void parse_pair(const char* text, int& a, int& b) {
    // Each part is kept only if it parses and lies in 0..32767. "640x480" sets both; "640" sets a
    // only; "x480" fails the first number, leaves end at the 'x' and sets b only. ':' also works
    // as the separator.
    if (!text) return;
    char* end = nullptr;
    long x = std::strtol(text, &end, 10);
    if (end != text && x >= 0 && x <= 32767) a = static_cast<int>(x);
    if (end && (*end == 'x' || *end == 'X' || *end == ':')) {
        const char* second = end + 1;
        long y = std::strtol(second, &end, 10);
        if (end != second && y >= 0 && y <= 32767) b = static_cast<int>(y);
    }
}

// Null, no digits, a negative number, or one above 32767 give the fallback. Trailing text is
// ignored, so "12px" gives 12.
int parse_int(const char* text, int fallback) {
    if (!text) return fallback;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    return end == text || v < 0 || v > 32767 ? fallback : static_cast<int>(v);
}

// There is no range check here; only null or unparsable text gives the fallback.
double parse_double(const char* text, double fallback) {
    if (!text) return fallback;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    return end == text ? fallback : v;
}

// FLTK draws '@' sequences as symbols; the toolkit's titles are plain text.
std::string plain_label(const char* text) {
    // Doubles every '@', so "a@b" becomes "a@@b", which FLTK shows as "a@b". Null gives an empty
    // string.
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        out += *p;
        if (*p == '@') out += '@';
    }
    return out;
}

// The defaults, Helvetica at FLTK's normal size, stay whenever FONT is missing or cannot be read.
struct Font {
    Fl_Font face = FL_HELVETICA;
    Fl_Fontsize size = FL_NORMAL_SIZE;
};

// "COURIER_NORMAL_10": face, style, size in points.
Font font_of(Ihandle* ih) {
    // Splits at the first and last underscore. For "COURIER_BOLD_ITALIC_10" the face is "COURIER",
    // the style is "BOLD_ITALIC" and the size is 10. A spec with a single underscore keeps the
    // defaults entirely.
    Font font;
    const char* spec = IupGetAttribute(ih, "FONT");
    if (!spec) return font;
    std::string s(spec);
    size_t a = s.find('_'), b = s.rfind('_');
    if (a == std::string::npos || b == a) return font;
    std::string face = s.substr(0, a), style = s.substr(a + 1, b - a - 1);
    int points = parse_int(s.c_str() + b + 1, 0);
    // An unknown face name falls back to Helvetica; an unknown style leaves the plain face.
    if (face == "COURIER") font.face = FL_COURIER;
    else if (face == "TIMES") font.face = FL_TIMES;
    else font.face = FL_HELVETICA;
    // In FLTK's numbering, bold and italic variants are offsets added to the base face index.
    if (style == "BOLD") font.face += FL_BOLD;
    else if (style == "ITALIC") font.face += FL_ITALIC;
    else if (style == "BOLD_ITALIC") font.face += FL_BOLD + FL_ITALIC;
    // Points become pixels at 4/3, rounded: 10 gives (40+1)/3 = 13, and 12 gives 16. Sizes outside
    // 1..199 keep the default.
    if (points > 0 && points < 200) font.size = static_cast<Fl_Fontsize>((points * 4 + 1) / 3);
    return font;
}

// A palette image as RGBA: "BGCOLOR" entries are fully transparent, so the control's own
// background shows through. Entries that are missing or unreadable are black.
std::unique_ptr<Fl_RGB_Image> make_image(const char* handle_name) {
    // A name that does not lead to a live image element gives null, and the widget then shows no
    // image.
    Ihandle* image = IupGetHandle(handle_name);
    if (!iupIsLive(image) || image->cls != IupClass::Image) return nullptr;
    // Every entry starts as opaque black, which is what missing or unreadable entries keep.
    std::array<std::array<unsigned char, 4>, 256> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[i] = {0, 0, 0, 255};
        // Entries are stored as attributes named by their index in decimal, "0" to "255".
        const char* value = iupOwnAttribute(image, std::to_string(i).c_str());
        if (!value) continue;
        if (is(value, "BGCOLOR")) {
            palette[i] = {0, 0, 0, 0};
            continue;
        }
        const char* p = value;
        // Reads up to three numbers, as in "255 128 0", and stops at the first that is missing.
        // Channels not read stay 0, values are clamped to 0..255, and alpha stays 255.
        for (int c = 0; c < 3; ++c) {
            char* end = nullptr;
            long v = std::strtol(p, &end, 10); // base 10: "074" is 74
            if (end == p) break;
            palette[i][c] = static_cast<unsigned char>(std::clamp(v, 0L, 255L));
            p = end;
        }
    }
    // Pixel indices are unsigned char, so each one indexes the 256-entry palette directly.
    size_t n = image->pixels.size();
    auto* data = new unsigned char[n * 4];
    for (size_t i = 0; i < n; ++i) std::memcpy(data + 4 * i, palette[image->pixels[i]].data(), 4);
    auto result = std::make_unique<Fl_RGB_Image>(data, image->width, image->height, 4);
    // Makes the image free the RGBA buffer itself when it is destroyed.
    result->alloc_array = 1;
    return result;
}

class GlCanvas;

} // namespace

// One per mapped dialog. iupMapDialog creates it, iupUnmap deletes it, and every mapped element of
// the dialog and of its menu points to it.
struct IupNative {
    struct Images {
        std::unique_ptr<Fl_RGB_Image> active, inactive;
    };
    // FLTK widgets only point at their images, so the images live here until replaced or until the
    // element is unmapped.
    std::map<Ihandle*, Images> images;
    std::map<Ihandle*, std::string> texts; // labels and tips that FLTK only points at
    // tooltip() keeps the pointer, so the copy stays here until the tip changes or the element is
    // unmapped.
    std::map<Ihandle*, std::string> tips;
    // The flat array the menu bar reads. A submenu's entries follow its own entry and end with an
    // empty item, and one more empty item ends the whole array.
    std::vector<Fl_Menu_Item> menu_items;
    // A deque, because push_back does not move the strings already stored, and menu entries' text
    // points into them.
    std::deque<std::string> menu_labels;
    // Entries are found by index, not by pointer, because push_back on menu_items may move the
    // array.
    std::map<Ihandle*, size_t> item_index;
    Fl_Menu_Bar* menubar = nullptr;
    Ihandle* dialog = nullptr;
    // Stops layout_dialog from starting again while a layout is already running.
    bool laying_out = false;
    bool resize_reported = false;
    std::unique_ptr<Fl_Double_Window> window; // last: goes before the images it shows
};

namespace {

// Declared early because DialogWindow::resize calls it.
void layout_dialog(Ihandle* dialog);

class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(int w, int h, Ihandle* ih) : Fl_Double_Window(w, h), ih_(ih) {}
    void resize(int x, int y, int w, int h) override {
        // Computed before the base call updates w() and h(). A pure move keeps the layout; only a
        // change of size lays the dialog out again.
        bool sized = w != this->w() || h != this->h();
        Fl_Double_Window::resize(x, y, w, h);
        // iupUnmap clears native before the window is deleted, so a resize at that point does no
        // layout.
        if (sized && ih_->native) layout_dialog(ih_);
    }

private:
    Ihandle* ih_;
};

class GlCanvas : public Fl_Gl_Window {
public:
    // A window opens itself as the current group when constructed; end() closes it, so widgets
    // created after the canvas join the dialog window, not the canvas.
    GlCanvas(int x, int y, int w, int h, Ihandle* ih) : Fl_Gl_Window(x, y, w, h), ih_(ih) { end(); }

    // All drawing happens in flush, so this is left empty.
    void draw() override {}

    // The canvas's action draws and swaps by itself (IupGLSwapBuffers).
    void flush() override {
        // Reporting the size first means RESIZE_CB always comes before ACTION. ACTION gets two
        // zero floats.
        make_current();
        report_size();
        if (iupOwnAttribute(ih_, "ACTION")) {
            iupCallback(ih_, "ACTION", 0.0f, 0.0f);
        } else {
            // With no ACTION the canvas is only cleared and shown: swapped if double-buffered,
            // flushed otherwise.
            glClear(GL_COLOR_BUFFER_BIT);
            if (mode() & FL_DOUBLE) swap_buffers();
            else glFlush();
        }
    }

    void resize(int x, int y, int w, int h) override {
        Fl_Gl_Window::resize(x, y, w, h);
        // Before the window is shown there is no GL context; report_canvas_sizes makes the first
        // report after the first show.
        if (shown()) report_size();
    }

    // RESIZE_CB when the window first has its size and whenever it changes; without one the
    // viewport follows the window.
    void report_size() {
        // The stored sizes start at -1, so the first call always reports, and a repeated size is
        // never reported twice.
        if (w() == reported_w_ && h() == reported_h_) return;
        reported_w_ = w();
        reported_h_ = h();
        if (iupOwnAttribute(ih_, "RESIZE_CB")) {
            iupCallback(ih_, "RESIZE_CB", w(), h());
        } else {
            // The viewport is set in this canvas's context; afterwards the context the application
            // made current is restored.
            make_current();
            glViewport(0, 0, w(), h());
            iupFltkRestoreCurrentGl();
        }
    }

private:
    Ihandle* ih_;
    int reported_w_ = -1, reported_h_ = -1;
};

// The valuator: MOUSEMOVE_CB while the handle is dragged with the first button, and for the
// repeated strokes of a held-down key; a plain click or a single stroke only moves it.
class ValSlider : public Fl_Slider {
public:
    ValSlider(int x, int y, int w, int h, Ihandle* ih) : Fl_Slider(x, y, w, h), ih_(ih) {
        // A callback that does nothing replaces FLTK's default, so value changes reach the
        // application only through MOUSEMOVE_CB from handle.
        callback([](Fl_Widget*, void*) {});
    }

    int handle(int event) override {
        switch (event) {
        case FL_DRAG: {
            // The base class moves the handle first, so report sends the new value.
            int r = Fl_Slider::handle(event);
            if (Fl::event_state(FL_BUTTON1)) report();
            return r;
        }
        case FL_KEYBOARD: {
            // Arrow keys step by 1% of the range and page keys by 10%: with MIN 0 and MAX 1 that
            // is 0.01 and 0.1. abs is needed because a vertical slider has reversed bounds.
            double range = std::abs(maximum() - minimum());
            double delta = 0;
            int key = Fl::event_key();
            // delta changes the number itself, so Up raises the value in both orientations; on a
            // vertical slider, with its reversed bounds, that moves the handle toward the top.
            if (key == FL_Right || key == FL_Up) delta = range / 100;
            else if (key == FL_Left || key == FL_Down) delta = -range / 100;
            else if (key == FL_Page_Up) delta = range / 10;
            else if (key == FL_Page_Down) delta = -range / 10;
            else return Fl_Slider::handle(event);
            // A repeat is the same key arriving again with no key-up between, as auto-repeat sends
            // it. The first stroke only moves the handle.
            bool repeat = key == held_;
            held_ = key;
            // Bounds are normalized because vertical sliders store them reversed.
            double lo = std::min(minimum(), maximum()), hi = std::max(minimum(), maximum());
            value(std::clamp(value() + delta, lo, hi));
            redraw();
            if (repeat) report();
            // Consuming the key keeps the base class from moving the handle a second time.
            return 1;
        }
        case FL_KEYUP:
            if (Fl::event_key() == held_) held_ = 0;
            return Fl_Slider::handle(event);
        case FL_UNFOCUS:
            // The key-up may go to another widget after focus leaves, so the held key is forgotten
            // here.
            held_ = 0;
            return Fl_Slider::handle(event);
        default:
            return Fl_Slider::handle(event);
        }
    }

private:
    void report() { iupCallback(ih_, "MOUSEMOVE_CB", value()); }
    Ihandle* ih_;
    int held_ = 0;
};

// Inactive if the element or any ancestor has ACTIVE "NO" in any case; a missing attribute counts
// as active.
bool effective_active(Ihandle* ih) {
    for (Ihandle* up = ih; up; up = up->parent)
        if (is(iupOwnAttribute(up, "ACTIVE"), "NO")) return false;
    return true;
}

// Mapped menu bars belong to their dialog's native side; find the item's.
IupNative* native_of(Ihandle* ih) { return iupIsLive(ih) ? ih->native : nullptr; }

// Rebuilds both images from the current IMAGE and IMINACTIVE. A name that is missing or not an
// image clears that image; deimage is what FLTK shows while the widget is inactive.
void apply_images(Ihandle* ih) {
    IupNative* n = native_of(ih);
    if (!n || !ih->widget) return;
    auto& imgs = n->images[ih];
    imgs.active = make_image(iupOwnAttribute(ih, "IMAGE"));
    imgs.inactive = make_image(iupOwnAttribute(ih, "IMINACTIVE"));
    ih->widget->image(imgs.active.get());
    ih->widget->deimage(imgs.inactive.get());
    ih->widget->redraw();
}

void apply_tip(Ihandle* ih) {
    IupNative* n = native_of(ih);
    if (!n || !ih->widget) return;
    const char* tip = iupOwnAttribute(ih, "TIP");
    if (!tip) {
        ih->widget->tooltip(nullptr);
        n->tips.erase(ih);
        return;
    }
    // The widget keeps only the pointer, so the text is copied into the native side first.
    n->tips[ih] = tip;
    ih->widget->tooltip(n->tips[ih].c_str());
}

void apply_title(Ihandle* ih) {
    IupNative* n = native_of(ih);
    if (!n) return;
    const char* title = iupOwnAttribute(ih, "TITLE");
    // Menu entries get their text from a new string appended to menu_labels. Titles here do not go
    // through plain_label.
    if (ih->cls == IupClass::Item || ih->cls == IupClass::Submenu) {
        auto it = n->item_index.find(ih);
        if (it == n->item_index.end()) return;
        n->menu_labels.push_back(title ? title : "");
        n->menu_items[it->second].text = n->menu_labels.back().c_str();
        if (n->menubar) n->menubar->redraw();
        return;
    }
    if (ih->cls == IupClass::Dialog) {
        n->window->copy_label(title ? title : "");
        return;
    }
    if (!ih->widget) return;
    // An empty title is no text: a control with an image shows the image alone, centred.
    if (!title || !*title) ih->widget->label(nullptr);
    else ih->widget->copy_label(plain_label(title).c_str());
    // The parent is redrawn too, so whatever the old label covered is painted again.
    ih->widget->redraw();
    if (ih->widget->parent()) ih->widget->parent()->redraw();
}

// Recurses from the changed element down, because each widget's state depends on all its
// ancestors. Menu entries use only their own ACTIVE and do not recurse.
void apply_active_tree(Ihandle* ih) {
    IupNative* n = native_of(ih);
    if (!n) return;
    if (ih->cls == IupClass::Item || ih->cls == IupClass::Submenu) {
        auto it = n->item_index.find(ih);
        if (it != n->item_index.end()) {
            int& flags = n->menu_items[it->second].flags;
            if (is(iupOwnAttribute(ih, "ACTIVE"), "NO")) flags |= FL_MENU_INACTIVE;
            else flags &= ~FL_MENU_INACTIVE;
            if (n->menubar) n->menubar->redraw();
        }
        return;
    }
    if (ih->widget && ih->cls != IupClass::Dialog) {
        if (effective_active(ih)) ih->widget->activate();
        else ih->widget->deactivate();
    }
    for (Ihandle* child : ih->children) apply_active_tree(child);
}

// A toggle is on only for "ON" in any case. A Val parses a number, takes the lower bound when it
// cannot, and clamps: with MIN 0 and MAX 10, "15" gives 10.
void apply_value(Ihandle* ih) {
    const char* value = iupOwnAttribute(ih, "VALUE");
    if (!ih->widget) return;
    if (ih->cls == IupClass::Toggle) {
        static_cast<Fl_Button*>(ih->widget)->value(is(value, "ON") ? 1 : 0);
    } else if (ih->cls == IupClass::Val) {
        auto* slider = static_cast<Fl_Slider*>(ih->widget);
        double lo = std::min(slider->minimum(), slider->maximum());
        double hi = std::max(slider->minimum(), slider->maximum());
        slider->value(std::clamp(parse_double(value, lo), lo, hi));
        slider->redraw();
    }
}

// Only the label font changes here; callers lay out again, since measure depends on the font.
void apply_font(Ihandle* ih) {
    if (!ih->widget) return;
    Font font = font_of(ih);
    ih->widget->labelfont(font.face);
    ih->widget->labelsize(font.size);
}

// Natural sizes and expansion, children first.
void measure(Ihandle* ih) {
    // Sizes are in pixels. A box sums its children along its axis and takes the largest across it:
    // a Vbox with children 100x20 and 80x30, GAP 5 and MARGIN "10x4" measures 120x63.
    int w = 0, h = 0;
    bool eh = false, ev = false;
    bool box = false;
    switch (ih->cls) {
    case IupClass::Vbox:
    case IupClass::Hbox: {
        box = true;
        bool horizontal = ih->cls == IupClass::Hbox;
        int mx = 0, my = 0;
        parse_pair(iupOwnAttribute(ih, "MARGIN"), mx, my);
        int gap = parse_int(iupOwnAttribute(ih, "GAP"), 0);
        int along = 0, across = 0, count = 0;
        for (Ihandle* c : ih->children) {
            measure(c);
            along += horizontal ? c->natural_w : c->natural_h;
            across = std::max(across, horizontal ? c->natural_h : c->natural_w);
            // A box can expand in a direction if any child does; the EXPAND handling below may
            // narrow this.
            eh = eh || c->expand_h;
            ev = ev || c->expand_v;
            ++count;
        }
        along += gap * std::max(0, count - 1);
        w = (horizontal ? along : across) + 2 * mx;
        h = (horizontal ? across : along) + 2 * my;
        break;
    }
    case IupClass::Frame: {
        box = true;
        // The title strip is reserved whenever TITLE is set, even when it is empty. place uses the
        // same rule.
        int title = iupOwnAttribute(ih, "TITLE") ? FL_NORMAL_SIZE + 4 : 0;
        for (Ihandle* c : ih->children) {
            measure(c);
            w = std::max(w, c->natural_w);
            h = std::max(h, c->natural_h);
            eh = eh || c->expand_h;
            ev = ev || c->expand_v;
        }
        w += 2 * frame_inset;
        h += 2 * frame_inset + title;
        break;
    }
    // A fill has no size of its own and expands only along its parent box's axis, so it takes up
    // the leftover space.
    case IupClass::Fill:
        eh = ih->parent && ih->parent->cls == IupClass::Hbox;
        ev = ih->parent && ih->parent->cls == IupClass::Vbox;
        break;
    case IupClass::Label: {
        Font font = font_of(ih);
        fl_font(font.face, font.size);
        std::string text = plain_label(iupOwnAttribute(ih, "TITLE"));
        // A width of 0 means no wrapping, so a multi-line title measures one line per line break.
        // Four pixels of padding follow.
        fl_measure(text.c_str(), w, h, 0);
        w += 4;
        h += 4;
        break;
    }
    case IupClass::Button:
    case IupClass::Toggle: {
        // A button or toggle with a live image is sized from the image plus 8 pixels; otherwise it
        // is sized from its text.
        Ihandle* image = IupGetHandle(iupOwnAttribute(ih, "IMAGE"));
        if (iupIsLive(image) && image->cls == IupClass::Image) {
            w = image->width + 8;
            h = image->height + 8;
        } else {
            Font font = font_of(ih);
            fl_font(font.face, font.size);
            std::string text = plain_label(iupOwnAttribute(ih, "TITLE"));
            fl_measure(text.c_str(), w, h, 0);
            if (ih->cls == IupClass::Toggle) {
                // Adds room for the check box: 28 pixels wide, and at least 20 tall plus 4.
                w += 28;
                h = std::max(h, 20) + 4;
            } else {
                w += 20;
                h += 10;
            }
        }
        break;
    }
    case IupClass::Val:
        if (is(iupOwnAttribute(ih, "TYPE"), "VERTICAL")) {
            w = 26;
            h = 150;
        } else {
            w = 150;
            h = 26;
        }
        break;
    // A canvas has no natural size and expands both ways unless EXPAND says otherwise.
    case IupClass::GLCanvas:
        eh = ev = true;
        break;
    default:
        break;
    }
    // Each part of RASTERSIZE that is given replaces the computed one: "x200" keeps the measured
    // width and sets the height to 200.
    parse_pair(iupOwnAttribute(ih, "RASTERSIZE"), w, h);
    // Any value other than YES, HORIZONTAL or VERTICAL, such as "NO", turns off both directions.
    // For controls the attribute replaces the default, so a canvas with EXPAND "NO" stays at its
    // natural size.
    if (const char* expand = iupOwnAttribute(ih, "EXPAND")) {
        bool ah = is(expand, "YES") || is(expand, "HORIZONTAL");
        bool av = is(expand, "YES") || is(expand, "VERTICAL");
        // A box passes on its children's expansion, within what its own attribute allows.
        eh = box ? eh && ah : ah;
        ev = box ? ev && av : av;
    }
    ih->natural_w = w;
    ih->natural_h = h;
    ih->expand_h = eh;
    ih->expand_v = ev;
}

void place(Ihandle* ih, int x, int y, int w, int h) {
    // Sizes below zero can arise when a parent is smaller than its margins; they are clamped to 0.
    w = std::max(w, 0);
    h = std::max(h, 0);
    ih->placed_x = x;
    ih->placed_y = y;
    ih->placed_w = w;
    ih->placed_h = h;
    if (ih->widget) {
        // X windows cannot be empty.
        if (ih->cls == IupClass::GLCanvas) ih->widget->resize(x, y, std::max(w, 1), std::max(h, 1));
        else ih->widget->resize(x, y, w, h);
    }
    // Every child of a frame gets the whole area inside it, so several children overlap.
    if (ih->cls == IupClass::Frame) {
        int title = iupOwnAttribute(ih, "TITLE") ? FL_NORMAL_SIZE + 4 : 0;
        for (Ihandle* c : ih->children)
            place(c, x + frame_inset, y + frame_inset + title, w - 2 * frame_inset,
                  h - 2 * frame_inset - title);
        return;
    }
    if (ih->cls != IupClass::Hbox && ih->cls != IupClass::Vbox) return;
    bool horizontal = ih->cls == IupClass::Hbox;
    int mx = 0, my = 0;
    parse_pair(iupOwnAttribute(ih, "MARGIN"), mx, my);
    int gap = parse_int(iupOwnAttribute(ih, "GAP"), 0);
    int inner_along = (horizontal ? w - 2 * mx : h - 2 * my);
    int inner_across = (horizontal ? h - 2 * my : w - 2 * mx);
    int used = 0, expanding = 0;
    for (Ihandle* c : ih->children) {
        used += horizontal ? c->natural_w : c->natural_h;
        if (horizontal ? c->expand_h : c->expand_v) ++expanding;
    }
    used += gap * std::max(0, static_cast<int>(ih->children.size()) - 1);
    // Leftover space along the axis, never negative. When space is short, children keep their
    // natural sizes and run past the end.
    int extra = std::max(0, inner_along - used);
    const char* align = iupOwnAttribute(ih, "ALIGNMENT");
    int pos = horizontal ? x + mx : y + my;
    int share_index = 0;
    for (Ihandle* c : ih->children) {
        int along = horizontal ? c->natural_w : c->natural_h;
        if (horizontal ? c->expand_h : c->expand_v) {
            // Leftover space is shared out, with the remainder going to the first children: 10
            // pixels over 3 expanding children gives 4, 3 and 3. expanding is nonzero whenever
            // this branch runs.
            along += extra / expanding + (share_index < extra % expanding ? 1 : 0);
            ++share_index;
        }
        // Across the axis, a child that expands that way fills the box. Otherwise it keeps its
        // natural size, placed by ALIGNMENT: centred, at the far edge for ABOTTOM or ARIGHT, or at
        // the near edge.
        bool fills_across = horizontal ? c->expand_v : c->expand_h;
        int across = fills_across ? inner_across : (horizontal ? c->natural_h : c->natural_w);
        int offset = 0;
        if (is(align, "ACENTER")) offset = (inner_across - across) / 2;
        else if (is(align, "ABOTTOM") || is(align, "ARIGHT")) offset = inner_across - across;
        // A child larger than the box starts at its near edge rather than before it.
        offset = std::max(offset, 0);
        if (horizontal) place(c, pos, y + my + offset, along, across);
        else place(c, x + mx + offset, pos, across, along);
        pos += along + gap;
    }
}

int client_top(Ihandle* dialog) { return dialog->native && dialog->native->menubar ? menu_height : 0; }

// Measures again on every call, because attribute changes alter natural sizes. Each top-level
// child gets the whole client area below the menu bar, so several would overlap.
void layout_dialog(Ihandle* dialog) {
    if (!dialog) return;
    IupNative* n = dialog->native;
    if (!n || n->laying_out) return;
    n->laying_out = true;
    int top = client_top(dialog);
    int w = n->window->w(), h = n->window->h();
    if (n->menubar) n->menubar->resize(0, 0, w, menu_height);
    for (Ihandle* c : dialog->children) {
        measure(c);
        place(c, 0, top, w, h - top);
    }
    n->window->redraw();
    n->laying_out = false;
}

void set_native(Ihandle* ih, IupNative* n) {
    ih->native = n;
    // Widgets are not deleted here; they are children of the dialog window and go when the native
    // side is deleted.
    if (!n) ih->widget = nullptr;
    for (Ihandle* c : ih->children) set_native(c, n);
}

// Shared by buttons and menu items; data is the element.
void button_cb(Fl_Widget*, void* data) { iupCallback(static_cast<Ihandle*>(data), "ACTION"); }

void toggle_cb(Fl_Widget* w, void* data) {
    // Passes the new state as 1 or 0. With FL_WHEN_CHANGED, this runs on every change.
    iupCallback(static_cast<Ihandle*>(data), "ACTION", static_cast<int>(static_cast<Fl_Button*>(w)->value()));
}

void close_cb(Fl_Widget* w, void* data) {
    // FLTK closes windows on Escape; a dialog closes only from its close box.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    // IUP_IGNORE keeps the window open. Any other result only hides it; the dialog stays mapped.
    if (iupCallback(static_cast<Ihandle*>(data), "CLOSE_CB") == IUP_IGNORE) return;
    w->hide();
}

// Runs between the window's begin() and end(), so each new widget joins the dialog window directly
// and the result is flat. A frame's box is created before its children, so they are drawn above
// it. Every widget starts at 1x1 until layout places it.
void create_widgets(Ihandle* ih, IupNative& n) {
    // Set even for elements without widgets, such as boxes and fills, so that later updates and
    // iupUnmapElement reach them.
    ih->native = &n;
    Fl_Widget* widget = nullptr;
    switch (ih->cls) {
    case IupClass::Frame: {
        auto* box = new Fl_Box(FL_ENGRAVED_FRAME, 0, 0, 1, 1, nullptr);
        box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
        widget = box;
        break;
    }
    case IupClass::Label: {
        auto* box = new Fl_Box(FL_NO_BOX, 0, 0, 1, 1, nullptr);
        box->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        widget = box;
        break;
    }
    case IupClass::Button:
        widget = new Fl_Button(0, 0, 1, 1);
        widget->callback(button_cb, ih);
        break;
    case IupClass::Toggle:
        // With an image, a toggle is a push-in button that shows it; otherwise it is a check box.
        if (iupOwnAttribute(ih, "IMAGE")) widget = new Fl_Toggle_Button(0, 0, 1, 1);
        else widget = new Fl_Check_Button(0, 0, 1, 1);
        widget->callback(toggle_cb, ih);
        widget->when(FL_WHEN_CHANGED);
        break;
    case IupClass::Val: {
        auto* slider = new ValSlider(0, 0, 1, 1, ih);
        double lo = parse_double(iupOwnAttribute(ih, "MIN"), 0.0);
        double hi = parse_double(iupOwnAttribute(ih, "MAX"), 1.0);
        if (is(iupOwnAttribute(ih, "TYPE"), "VERTICAL")) {
            slider->type(FL_VERT_NICE_SLIDER);
            slider->bounds(hi, lo); // the maximum at the top
        } else {
            slider->type(FL_HOR_NICE_SLIDER);
            slider->bounds(lo, hi);
        }
        // Starts at MIN; VALUE, when set, is applied below.
        slider->value(lo);
        widget = slider;
        break;
    }
    case IupClass::GLCanvas: {
        auto* canvas = new GlCanvas(0, 0, 1, 1, ih);
        // BUFFER "DOUBLE" chooses double buffering, which decides between swapping and glFlush in
        // flush and in IupGLSwapBuffers.
        canvas->mode(is(iupOwnAttribute(ih, "BUFFER"), "DOUBLE") ? (FL_RGB | FL_DOUBLE)
                                                                  : (FL_RGB | FL_SINGLE));
        widget = canvas;
        break;
    }
    default:
        break;
    }
    ih->widget = widget;
    if (widget) {
        if (ih->cls != IupClass::GLCanvas) {
            apply_font(ih);
            apply_title(ih);
            apply_tip(ih);
            apply_images(ih);
            // Only when VALUE is set; otherwise a slider stays at MIN and a toggle stays off.
            if (iupOwnAttribute(ih, "VALUE")) apply_value(ih);
        }
    }
    for (Ihandle* c : ih->children) create_widgets(c, n);
}

// Flattens the menu tree into FLTK's array. A separator adds no entry: it sets a divider on the
// previous entry at this level, so a leading separator is dropped. Children of other classes are
// skipped.
void add_menu(IupNative& n, Ihandle* menu) {
    long last = -1;
    for (Ihandle* c : menu->children) {
        if (c->cls == IupClass::Separator) {
            if (last >= 0) n.menu_items[static_cast<size_t>(last)].flags |= FL_MENU_DIVIDER;
            continue;
        }
        if (c->cls != IupClass::Item && c->cls != IupClass::Submenu) continue;
        c->native = &n;
        const char* title = iupOwnAttribute(c, "TITLE");
        n.menu_labels.push_back(title ? title : "");
        Fl_Menu_Item item{};
        // The text points into menu_labels, which never moves its strings.
        item.text = n.menu_labels.back().c_str();
        item.user_data_ = c;
        if (c->cls == IupClass::Item) {
            item.callback_ = button_cb;
        } else {
            item.flags = FL_SUBMENU;
        }
        if (is(iupOwnAttribute(c, "ACTIVE"), "NO")) item.flags |= FL_MENU_INACTIVE;
        last = static_cast<long>(n.menu_items.size());
        // Stored as an index, because later push_backs may move the array.
        n.item_index[c] = n.menu_items.size();
        n.menu_items.push_back(item);
        if (c->cls == IupClass::Submenu) {
            // Only Menu children of a submenu get entries; every child still gets the native side.
            for (Ihandle* m : c->children) {
                m->native = &n;
                if (m->cls == IupClass::Menu) add_menu(n, m);
            }
            n.menu_items.push_back(Fl_Menu_Item{});
        }
    }
}

GlCanvas* gl_of(Ihandle* ih) {
    if (!iupIsLive(ih) || ih->cls != IupClass::GLCanvas || !ih->widget) return nullptr;
    return static_cast<GlCanvas*>(ih->widget);
}

// Each canvas is shown so that it has a GL context, then reports its first size, which resize
// skipped while it was hidden.
void report_canvas_sizes(Ihandle* ih) {
    if (GlCanvas* gl = gl_of(ih)) {
        if (!gl->shown()) gl->show();
        gl->report_size();
    }
    for (Ihandle* c : ih->children) report_canvas_sizes(c);
}

} // namespace

int iupMapDialog(Ihandle* dialog) {
    if (!iupIsLive(dialog) || dialog->cls != IupClass::Dialog) return IUP_ERROR;
    // A dialog that is already mapped is left as it is.
    if (dialog->native) return IUP_NOERROR;
    // measure below calls fl_measure, which needs the display.
    fl_open_display();
    auto* n = new IupNative;
    n->dialog = dialog;
    // Set before any window exists; DialogWindow::resize checks it.
    dialog->native = n;

    Ihandle* menu = IupGetHandle(iupOwnAttribute(dialog, "MENU"));
    // MENU is a handle name; anything other than a live Menu element is ignored.
    if (!iupIsLive(menu) || menu->cls != IupClass::Menu) menu = nullptr;

    // The window's size: "RASTERSIZE", else what the contents need.
    for (Ihandle* c : dialog->children) measure(c);
    int w = 0, h = 0;
    for (Ihandle* c : dialog->children) {
        w = std::max(w, c->natural_w);
        h = std::max(h, c->natural_h);
    }
    // The natural size is the largest child plus the menu bar, at least 1x1: children of 200x100
    // and 150x120 with a menu give 200x145.
    int natural_w = std::max(w, 1), natural_h = std::max(h + (menu ? menu_height : 0), 1);
    w = natural_w;
    h = natural_h;
    parse_pair(iupOwnAttribute(dialog, "RASTERSIZE"), w, h);
    w = std::max(w, 1);
    h = std::max(h, 1);

    auto* window = new DialogWindow(w, h, dialog);
    n->window.reset(window);
    window->callback(close_cb, dialog);
    // With SHRINK "YES" the window can shrink to 1x1. Otherwise its minimum is the natural size,
    // or RASTERSIZE where that is smaller.
    if (is(iupOwnAttribute(dialog, "SHRINK"), "YES")) window->size_range(1, 1);
    else window->size_range(std::min(natural_w, w), std::min(natural_h, h));
    window->copy_label(iupOwnAttribute(dialog, "TITLE") ? iupOwnAttribute(dialog, "TITLE") : "");
    window->begin();
    if (menu) {
        n->menubar = new Fl_Menu_Bar(0, 0, w, menu_height);
        menu->native = n;
        add_menu(*n, menu);
        // This empty item ends the top-level array. menu() gets the array only after the last
        // push_back, since any later push_back could move it.
        n->menu_items.push_back(Fl_Menu_Item{});
        n->menubar->menu(n->menu_items.data());
        dialog->attached_menu = menu;
    }
    for (Ihandle* c : dialog->children) create_widgets(c, *n);
    window->end();
    // FLTK scales no children; DialogWindow::resize lays them out instead.
    window->resizable(nullptr);
    apply_active_tree(dialog);
    layout_dialog(dialog);
    mapped_dialogs.insert(dialog);
    return IUP_NOERROR;
}

void iupUnmap(Ihandle* dialog) {
    if (!iupIsLive(dialog) || dialog->cls != IupClass::Dialog || !dialog->native) return;
    IupNative* n = dialog->native;
    // A remembered canvas in this dialog is forgotten before its window goes.
    if (current_gl && current_gl->native == n) current_gl = nullptr;
    if (dialog->attached_menu) set_native(dialog->attached_menu, nullptr);
    dialog->attached_menu = nullptr;
    // Every element, and the attached menu, drops its pointers before the native side is deleted;
    // the deletion destroys the window with all its widgets.
    set_native(dialog, nullptr);
    mapped_dialogs.erase(dialog);
    delete n;
}

// An element destroyed while its dialog stays mapped takes its widgets along; its menu items stay in
// the menu's array, hidden and without a callback.
void iupUnmapElement(Ihandle* ih) {
    IupNative* n = ih->native;
    if (!n) return;
    // Children go first, so the whole subtree is detached.
    for (Ihandle* c : ih->children) iupUnmapElement(c);
    if (ih == current_gl) current_gl = nullptr;
    auto item = n->item_index.find(ih);
    // A menu entry is hidden rather than removed, because other entries are reached by index.
    if (item != n->item_index.end()) {
        Fl_Menu_Item& entry = n->menu_items[item->second];
        entry.callback_ = nullptr;
        entry.user_data_ = nullptr;
        entry.flags |= FL_MENU_INVISIBLE;
        n->item_index.erase(item);
        if (n->menubar) n->menubar->redraw();
    }
    if (ih->widget) {
        // The widget is taken out of its group before it is deleted.
        if (Fl_Group* group = ih->widget->parent()) group->remove(ih->widget);
        delete ih->widget;
        ih->widget = nullptr;
    }
    n->images.erase(ih);
    n->tips.erase(ih);
    ih->native = nullptr;
}

void iupRelayout(Ihandle* ih) {
    Ihandle* dialog = iupDialogOf(ih);
    if (dialog && dialog->native) layout_dialog(dialog);
}

void iupApplyAttribute(Ihandle* ih, const char* name) {
    // Changes to unmapped elements only stay stored; the stored value is used when the dialog is
    // mapped.
    if (!ih->native) return;
    std::string_view a(name);
    if (a == "ACTIVE") apply_active_tree(ih);
    else if (a == "VALUE") apply_value(ih);
    else if (a == "TITLE") {
        int w = ih->natural_w, h = ih->natural_h;
        apply_title(ih);
        if (ih->cls == IupClass::Label) {
            // A label that needs another size gets it: the status text grows to many lines.
            measure(ih);
            if (ih->natural_w != w || ih->natural_h != h) layout_dialog(iupDialogOf(ih));
        }
    } else if (a == "TIP") apply_tip(ih);
    else if (a == "IMAGE" || a == "IMINACTIVE") apply_images(ih);
    else if (a == "FONT") {
        apply_font(ih);
        layout_dialog(iupDialogOf(ih));
    } else if (a == "RASTERSIZE" && ih->cls == IupClass::Dialog) {
        int w = ih->native->window->w(), h = ih->native->window->h();
        parse_pair(iupOwnAttribute(ih, "RASTERSIZE"), w, h);
        // The window's resize calls DialogWindow::resize, which lays the dialog out again.
        ih->native->window->size(std::max(w, 1), std::max(h, 1));
    } else if (a == "RASTERSIZE" || a == "EXPAND" || a == "MARGIN" || a == "GAP" ||
               a == "ALIGNMENT") {
        layout_dialog(iupDialogOf(ih));
    }
}

const char* iupComputedAttribute(Ihandle* ih, const char* name) {
    std::string_view a(name);
    // ACTIVE reads "YES" when it is not set, whether or not the element is mapped.
    if (a == "ACTIVE" && !iupOwnAttribute(ih, "ACTIVE")) return "YES";
    if (!ih->native) return nullptr;
    if (a == "WID") {
        // WID is the widget pointer itself, not text.
        if (ih->cls == IupClass::Dialog) return reinterpret_cast<const char*>(ih->native->window.get());
        return reinterpret_cast<const char*>(ih->widget);
    }
    if (a == "VALUE" && ih->widget) {
        if (ih->cls == IupClass::Toggle)
            return static_cast<Fl_Button*>(ih->widget)->value() ? "ON" : "OFF";
        if (ih->cls == IupClass::Val) {
            char text[64];
            // The text lives in scratch, which the next computed value of the same element
            // overwrites.
            std::snprintf(text, sizeof text, "%.10g", static_cast<Fl_Slider*>(ih->widget)->value());
            ih->scratch = text;
            return ih->scratch.c_str();
        }
    }
    if (a == "RASTERSIZE") {
        // Elements without widgets, such as boxes, report the size they were placed at.
        int w = ih->placed_w, h = ih->placed_h;
        if (ih->cls == IupClass::Dialog) {
            w = ih->native->window->w();
            h = ih->native->window->h();
        } else if (ih->widget) {
            w = ih->widget->w();
            h = ih->widget->h();
        }
        ih->scratch = std::to_string(w) + "x" + std::to_string(h);
        return ih->scratch.c_str();
    }
    // Null means the caller falls back to the stored attribute.
    return nullptr;
}

bool iupAnyDialogShown() {
    for (Ihandle* d : mapped_dialogs)
        if (d->native && d->native->window->shown()) return true;
    return false;
}

int IupShowXY(Ihandle* ih, int x, int y) {
    if (!iupIsLive(ih) || ih->cls != IupClass::Dialog) return IUP_ERROR;
    // Clears the closing flag, so callbacks run again after an earlier IUP_CLOSE.
    iup_closing = false;
    iupUpdateIdle();
    // True when this call does the mapping; only then are canvas sizes reported below.
    bool first = !ih->native;
    if (iupMapDialog(ih) != IUP_NOERROR) return IUP_ERROR;
    Fl_Window* window = ih->native->window.get();
    int w = window->w(), h = window->h();
    int sx, sy, sw, sh;
    Fl::screen_xywh(sx, sy, sw, sh);
    auto coordinate = [&](int v, int size, int screen, int current, int mouse, int parent_pos,
                          int parent_size) {
        switch (v) {
        case IUP_CENTER: return (screen - size) / 2;
        case IUP_LEFT: return 0;
        case IUP_RIGHT: return screen - size;
        case IUP_MOUSEPOS: return mouse;
        case IUP_CURRENT: return current;
        // Centred on the PARENTDIALOG's window when that dialog is live and mapped, and on the
        // whole screen otherwise. Values that are not one of these constants are used as pixel
        // positions: IUP_CENTER with a 1920-pixel screen and a 400-pixel window gives 760.
        case IUP_CENTERPARENT: return parent_pos + (parent_size - size) / 2;
        default: return v;
        }
    };
    int mx = 0, my = 0;
    Fl::get_mouse(mx, my);
    int px = (sw - w) / 2, py = (sh - h) / 2, pw = w, ph = h;
    Ihandle* parent = IupGetHandle(IupGetGlobal("PARENTDIALOG"));
    if (iupIsLive(parent) && parent != ih && parent->native) {
        Fl_Window* pwin = parent->native->window.get();
        px = pwin->x();
        py = pwin->y();
        pw = pwin->w();
        ph = pwin->h();
    } else {
        px = 0;
        py = 0;
        pw = sw;
        ph = sh;
    }
    window->position(coordinate(x, w, sw, window->x(), mx, px, pw),
                     coordinate(y, h, sh, window->y(), my, py, ph));
    window->show();
    // Runs after show(), once the canvases can get GL contexts.
    if (first) report_canvas_sizes(ih);
    return IUP_NOERROR;
}

int IupHide(Ihandle* ih) {
    // Hides the window but keeps the dialog mapped. Anything that is not a mapped dialog is
    // ignored without an error.
    if (!iupIsLive(ih) || ih->cls != IupClass::Dialog || !ih->native) return IUP_NOERROR;
    ih->native->window->hide();
    return IUP_NOERROR;
}

void IupGLMakeCurrent(Ihandle* ih) {
    GlCanvas* gl = gl_of(ih);
    // A canvas that is hidden has no context, so the call is ignored; only a successful call is
    // remembered for restoring.
    if (!gl || !gl->shown()) return;
    gl->make_current();
    current_gl = ih;
}

void IupGLSwapBuffers(Ihandle* ih) {
    GlCanvas* gl = gl_of(ih);
    if (!gl || !gl->shown()) return;
    // Follows the same rule as GlCanvas::flush: a swap when double-buffered, glFlush otherwise.
    if (gl->mode() & FL_DOUBLE) gl->swap_buffers();
    else glFlush();
}

Fl_Widget* iupFltkWidget(Ihandle* ih) {
    if (!iupIsLive(ih)) return nullptr;
    if (ih->cls == IupClass::Dialog) return ih->native ? ih->native->window.get() : nullptr;
    // Menu elements have no widgets of their own, so they map to their dialog's menu bar.
    if ((ih->cls == IupClass::Item || ih->cls == IupClass::Submenu || ih->cls == IupClass::Menu) &&
        ih->native)
        return ih->native->menubar;
    return ih->widget;
}

Fl_Gl_Window* iupFltkGlWindow(Ihandle* ih) { return gl_of(ih); }

void iupFltkRestoreCurrentGl() {
    // Does nothing when no canvas is remembered, or when it has been unmapped or hidden.
    if (GlCanvas* gl = gl_of(current_gl))
        if (gl->shown()) gl->make_current();
}
