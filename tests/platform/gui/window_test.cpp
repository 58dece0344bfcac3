// Real mapped windows: layout, attribute changes reaching the widgets, the main loop and idle.
#include "tests/platform/gui/gui_support.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Slider.H>

#include <cstring>
#include "tests/platform/gui/recording_responder.h"

namespace {

// Registers the private display during static initialisation, before any test here starts.
const auto* environment = ::testing::AddGlobalTestEnvironment(new guitest::DisplayEnvironment);

// Row-major 2 x 2 indices: row 0 is 0 1, row 1 is 1 0.
const unsigned char dot[4] = {0, 1, 1, 0};

// A dialog with the element kinds of the program's main dialog, in its arrangement.
struct MainDialog : ::testing::Test {
    Ihandle *dialog, *menu, *exit_item, *run_item, *button, *toggle, *slider, *left, *right,
        *label, *status_box;

    // Builds the whole dialog but does not show it, so a test can set attributes before mapping
    // and then call show().
    void SetUp() override {
        IupOpen();
        IupControlsOpen();
        IupGLCanvasOpen();
        Ihandle* image = IupImage(2, 2, dot);
        // Index 0 takes the control's background and index 1 is red; the image is registered under
        // the name the button and toggle use.
        IupSetAttribute(image, "0", "BGCOLOR");
        IupSetAttribute(image, "1", "255 0 0");
        IupSetHandle("icon_lib_open", image);

        // Only these two items are kept as handles, for the activity, callback and destroy tests.
        exit_item = IupItem("Exit", "app_exit_cb");
        run_item = IupItem("Start/Stop", "app_capture_cb");
        menu = IupMenu(IupSubmenu("File", IupMenu(IupItem("Save Left Image...", nullptr),
                                                  IupSeparator(), exit_item, nullptr)),
                       IupSubmenu("Capture", IupMenu(run_item, nullptr)),
                       IupSubmenu("Process", IupMenu(nullptr)), nullptr);
        IupSetHandle("app_menu", menu);

        button = IupButton("", "app_open_cb");
        IupSetAttribute(button, "IMAGE", "icon_lib_open");
        IupSetAttribute(button, "RASTERSIZE", "31x31");
        toggle = IupToggle("", "app_detect_cb");
        IupSetAttribute(toggle, "IMAGE", "icon_lib_open");
        IupSetAttribute(toggle, "RASTERSIZE", "31x31");
        slider = IupVal("HORIZONTAL");
        // The two fills share the spare width, which places the slider in the middle of what is
        // left.
        Ihandle* toolbar = IupHbox(button, toggle, IupFill(), slider, IupFill(), nullptr);
        IupSetAttribute(toolbar, "ALIGNMENT", "ACENTER");
        IupSetAttribute(toolbar, "MARGIN", "2x2");

        left = IupGLCanvas("left_repaint");
        right = IupGLCanvas("right_repaint");
        for (Ihandle* c : {left, right}) {
            IupSetAttribute(c, "BORDER", "NO");
            IupSetAttribute(c, "BUFFER", "DOUBLE");
        }
        Ihandle* canvases = IupHbox(left, right, nullptr);
        // IupSetAttributes takes NAME=value text, which sets GAP to 5 here.
        IupSetAttributes(canvases, "GAP=5");

        label = IupLabel("status");
        IupSetAttribute(label, "EXPAND", "HORIZONTAL");
        IupSetAttribute(label, "FONT", "COURIER_NORMAL_10");
        status_box = IupHbox(IupFrame(IupVbox(label, nullptr)), nullptr);
        IupSetAttributes(status_box, "MARGIN=5x5");

        dialog = IupDialog(IupVbox(toolbar, canvases, status_box, nullptr));
        IupSetAttribute(dialog, "MENU", "app_menu");
        IupSetAttribute(dialog, "TITLE", "Ormandel");
        IupSetAttribute(dialog, "RASTERSIZE", "640x400");
        IupSetAttribute(dialog, "SHRINK", "YES");
        IupSetHandle("app_dialog", dialog);
    }
    void TearDown() override {
        IupControlsClose();
        IupClose();
    }
    void show() {
        ASSERT_EQ(IupShowXY(dialog, IUP_CENTER, IUP_CENTER), IUP_NOERROR);
        guitest::pump();
    }
    // The FLTK widget behind an element.
    static Fl_Widget* w(Ihandle* ih) { return iupFltkWidget(ih); }
    // The menu bar's entry of that label.
    const Fl_Menu_Item* entry(const char* text) {
        // Walks the menu bar's flat item array up to size(), skipping items without a label; if
        // nothing matches, it records a failure and returns null.
        auto* bar = static_cast<Fl_Menu_Bar*>(w(menu));
        for (int i = 0; bar && i < bar->size(); ++i)
            if (bar->menu()[i].label() && std::strcmp(bar->menu()[i].label(), text) == 0)
                return &bar->menu()[i];
        ADD_FAILURE() << text << " not in the menu";
        return nullptr;
    }
};

TEST_F(MainDialog, IsLaidOutAsItsAttributesSay) {
    show();
    Fl_Window* window = w(dialog)->as_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->w(), 640);
    EXPECT_EQ(window->h(), 400);
    EXPECT_STREQ(window->label(), "Ormandel");
    EXPECT_TRUE(window->shown());
    // Centred on the 1280 x 1024 screen.
    EXPECT_EQ(window->x(), (1280 - 640) / 2);
    // (1024 - 400) / 2 puts the top at 312.
    EXPECT_EQ(window->y(), (1024 - 400) / 2);

    Fl_Widget* bar = w(menu);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->y(), 0);
    EXPECT_EQ(bar->w(), 640);
    // Height of the menu bar, where the toolbar begins.
    int top = bar->h();

    // Toolbar: the button at the margin, the slider centred in the width the fills share.
    EXPECT_EQ(w(button)->x(), 2);
    EXPECT_EQ(w(button)->y(), top + 2);
    EXPECT_EQ(w(button)->w(), 31);
    // 33 is the margin of 2 plus the button's 31, so the toolbar puts no gap between them.
    EXPECT_EQ(w(toggle)->x(), 33);
    int left_gap = w(slider)->x() - (w(toggle)->x() + w(toggle)->w());
    // The right gap runs to 638, the inner edge of the right margin of 2.
    int right_gap = (640 - 2) - (w(slider)->x() + w(slider)->w());
    EXPECT_NEAR(left_gap, right_gap, 1);
    EXPECT_GT(left_gap, 100);
    // Vertically centred in the toolbar (ACENTER).
    EXPECT_NEAR(w(slider)->y() + w(slider)->h() / 2.0, w(button)->y() + 15.5, 1);
    // The button's top plus its 31 pixels plus the bottom margin of 2.
    int toolbar_bottom = w(button)->y() + 31 + 2;

    // Canvases share the row with a gap of 5 and take all the height left.
    Fl_Widget *l = w(left), *r = w(right);
    // The canvas row has no margin, so the left canvas starts at the window's left edge.
    EXPECT_EQ(l->x(), 0);
    EXPECT_EQ(l->y(), toolbar_bottom);
    EXPECT_EQ(r->x(), l->x() + l->w() + 5);
    EXPECT_EQ(r->x() + r->w(), 640);
    EXPECT_NEAR(l->w(), r->w(), 1);
    EXPECT_EQ(l->h(), r->h());
    std::string size = std::to_string(l->w()) + "x" + std::to_string(l->h());
    // RASTERSIZE reads back the mapped size as WxH.
    EXPECT_STREQ(IupGetAttribute(left, "RASTERSIZE"), size.c_str());

    // Status: a frame inside a margin of 5, the label across its whole width, at the bottom.
    Fl_Widget* text = w(label);
    // Label bottom plus 4 for the frame plus the margin of 5 reaches the window's 400.
    EXPECT_EQ(text->y() + text->h() + 4 + 5, 400);
    EXPECT_EQ(text->x(), 5 + 4);
    // 640 - 10 - 8 leaves 622 for the label.
    EXPECT_EQ(text->w(), 640 - 2 * 5 - 2 * 4);
    // The canvases end where the status box starts: the label top less the frame's 4 and the
    // margin of 5.
    EXPECT_EQ(l->y() + l->h(), text->y() - 4 - 5);
    EXPECT_EQ(text->labelfont(), FL_COURIER);
}

TEST_F(MainDialog, FollowsTheWindowWhenResized) {
    show();
    Fl_Window* window = w(dialog)->as_window();
    // At 800 x 500 the right canvas must still reach the right edge, and the label bottom plus 9
    // the new bottom.
    window->size(800, 500);
    guitest::pump(100);
    EXPECT_EQ(w(right)->x() + w(right)->w(), 800);
    EXPECT_EQ(w(label)->y() + w(label)->h() + 9, 500);
    EXPECT_STREQ(IupGetAttribute(dialog, "RASTERSIZE"), "800x500");
}

TEST_F(MainDialog, StatusLabelGrowsWithItsText) {
    show();
    int one_line = w(label)->h();
    int canvas_height = w(left)->h();
    // Five values for the five conversions give a title of several lines.
    IupSetfAttribute(label, "TITLE", "fps: %3.2f\n\n focal length -> %lf \n\n pobs %lf %lf %lf\n",
                     25.83, 0.0, 0.0, 0.0, 0.0);
    guitest::pump(50);
    EXPECT_STREQ(w(label)->label(), IupGetAttribute(label, "TITLE"));
    // 4 * one_line / 2 is twice one line, so the label must be more than two lines high.
    EXPECT_GT(w(label)->h(), 4 * one_line / 2);
    // The canvases give up exactly the height the label gained, so the dialog's height stays the
    // same.
    EXPECT_EQ(w(left)->h(), canvas_height - (w(label)->h() - one_line));
}

TEST_F(MainDialog, ActiveValueAndTitleReachTheWidgets) {
    // Set before mapping, these must show on the widgets as soon as they appear.
    IupSetAttribute(button, "ACTIVE", "NO");
    IupSetAttribute(run_item, "ACTIVE", "NO");
    IupSetAttribute(slider, "VALUE", "0.25");
    show();
    EXPECT_FALSE(w(button)->active());
    EXPECT_DOUBLE_EQ(static_cast<Fl_Slider*>(w(slider))->value(), 0.25);

    // Once mapped, each attribute change reaches the widget at once, with no event pump in
    // between.
    IupSetAttribute(button, "ACTIVE", "YES");
    EXPECT_TRUE(w(button)->active());
    IupSetAttribute(toggle, "VALUE", "ON");
    EXPECT_EQ(static_cast<Fl_Button*>(w(toggle))->value(), 1);
    EXPECT_STREQ(IupGetAttribute(toggle, "VALUE"), "ON");
    IupSetAttribute(toggle, "VALUE", "OFF");
    EXPECT_STREQ(IupGetAttribute(toggle, "VALUE"), "OFF");
    IupSetAttribute(slider, "VALUE", "0.5");
    EXPECT_STREQ(IupGetAttribute(slider, "VALUE"), "0.5");
    // 7 lies above the range, so it reads back as "1".
    IupSetAttribute(slider, "VALUE", "7");
    EXPECT_STREQ(IupGetAttribute(slider, "VALUE"), "1") << "held within the range";
    IupSetAttribute(dialog, "TITLE", "Other");
    EXPECT_STREQ(w(dialog)->label(), "Other");

    // Also false when the item is not found, since entry then returns null.
    auto item_active = [&](const char* text) {
        const Fl_Menu_Item* item = entry(text);
        return item && item->active() != 0;
    };
    EXPECT_FALSE(item_active("Start/Stop"));
    EXPECT_TRUE(item_active("Exit"));
    IupSetAttribute(run_item, "ACTIVE", "YES");
    EXPECT_TRUE(item_active("Start/Stop"));
    IupSetAttribute(run_item, "ACTIVE", "NO");
    EXPECT_FALSE(item_active("Start/Stop"));
}

TEST_F(MainDialog, MenuItemsFindTheDialogsAttributesOnceMapped) {
    int record = 0;
    // The attribute holds a pointer, compared by address later and never read as text.
    IupSetAttribute(dialog, "APP_DATA", reinterpret_cast<char*>(&record));
    EXPECT_EQ(IupGetAttribute(exit_item, "APP_DATA"), nullptr);
    show();
    // Once mapped, the menu item's lookup finds the dialog's value, which it did not before.
    EXPECT_EQ(IupGetAttribute(exit_item, "APP_DATA"), reinterpret_cast<char*>(&record));
    EXPECT_EQ(IupGetAttribute(w(dialog) ? exit_item : nullptr, "TITLE"), std::string("Exit"));
    // WID returns the FLTK widget itself.
    EXPECT_EQ(reinterpret_cast<Fl_Widget*>(IupGetAttribute(dialog, "WID")), w(dialog));
}

TEST_F(MainDialog, DestroyingAMappedControlTakesItsWidgetAlong) {
    show();
    Fl_Widget* toggle_widget = w(toggle);
    Fl_Group* window = w(dialog)->as_window();
    int before = window->children();
    // Destroying a mapped button must remove its widget and shift the toggle left to the margin.
    IupDestroy(button);
    IupDestroy(run_item);
    guitest::pump(50);
    EXPECT_EQ(window->children(), before - 1);
    EXPECT_EQ(toggle_widget->x(), 2) << "the toolbar closes up";
    ASSERT_NE(entry("Start/Stop"), nullptr);
    // The destroyed menu entry stays in the bar's array but no longer shows.
    EXPECT_FALSE(entry("Start/Stop")->visible());
}

// Shared by the callbacks below; each test resets the counters it reads.
int calls = 0;
int last_state = -1;
Ihandle* last_element = nullptr;
int count_cb(Ihandle* ih) {
    ++calls;
    last_element = ih;
    return IUP_DEFAULT;
}
int toggle_cb(Ihandle* ih, int state) {
    last_state = state;
    last_element = ih;
    return IUP_DEFAULT;
}
// IUP_CLOSE is expected to end IupMainLoop; ignore_cb counts and returns IUP_IGNORE.
int close_cb(Ihandle*) { return IUP_CLOSE; }
int ignore_cb(Ihandle*) {
    ++calls;
    return IUP_IGNORE;
}

TEST_F(MainDialog, ControlsCallTheirActionsByName) {
    calls = 0;
    IupSetFunction("app_open_cb", count_cb);
    IupSetFunction("app_detect_cb", toggle_cb);
    IupSetFunction("app_exit_cb", count_cb);
    show();
    // do_callback runs the widget's callback as a press would, with no real input.
    w(button)->do_callback();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last_element, button);
    // The state passed to toggle_cb is expected to follow the widget's value, 1 here.
    static_cast<Fl_Button*>(w(toggle))->value(1);
    w(toggle)->do_callback();
    EXPECT_EQ(last_state, 1);
    EXPECT_EQ(last_element, toggle);
    ASSERT_NE(entry("Exit"), nullptr);
    // picked runs the chosen item's callback, as a menu choice would.
    static_cast<Fl_Menu_Bar*>(w(menu))->picked(entry("Exit"));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(last_element, exit_item);
}

int idle_calls = 0;
int idle_limit = 0;
// With a limit of 5, calls 1 to 4 return IUP_DEFAULT and call 5 returns IUP_CLOSE.
int idle_cb() {
    ++idle_calls;
    return idle_calls >= idle_limit ? IUP_CLOSE : IUP_DEFAULT;
}
int idle_removes_itself() {
    // Clears IDLE_ACTION on the third call and returns IUP_DEFAULT, so only the button can end the
    // loop.
    if (++idle_calls == 3) IupSetFunction("IDLE_ACTION", nullptr);
    return IUP_DEFAULT;
}

TEST_F(MainDialog, MainLoopEndsWhenTheIdleFunctionReturnsClose) {
    idle_calls = 0;
    idle_limit = 5;
    show();
    IupSetFunction("IDLE_ACTION", idle_cb);
    // IupMainLoop returns only after the idle function returns IUP_CLOSE.
    EXPECT_EQ(IupMainLoop(), IUP_NOERROR);
    EXPECT_EQ(idle_calls, 5);
    guitest::pump(50);
    EXPECT_EQ(idle_calls, 5) << "nothing is called after the loop was told to end";
}

TEST_F(MainDialog, IdleFunctionRunsUntilRemoved) {
    idle_calls = 0;
    calls = 0;
    IupSetFunction("app_open_cb", close_cb);
    show();
    IupSetFunction("IDLE_ACTION", idle_removes_itself);
    // A press of the open button after a while ends the loop.
    Fl::add_timeout(0.3, [](void* b) { static_cast<Fl_Widget*>(b)->do_callback(); }, w(button));
    IupMainLoop();
    // The loop kept running 0.3 s after idle removed itself, yet the count stays at 3.
    EXPECT_EQ(idle_calls, 3);
}

TEST_F(MainDialog, CloseBoxRunsCloseCallbackAndEndsTheLoop) {
    calls = 0;
    IupSetAttribute(dialog, "CLOSE_CB", "app_exit_cb");
    IupSetFunction("app_exit_cb", ignore_cb);
    show();
    // ignore_cb counts the call and returns IUP_IGNORE, so the dialog stays.
    w(dialog)->do_callback(); // what the window manager's close box does
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(w(dialog)->visible()) << "IUP_IGNORE keeps the dialog";

    IupSetFunction("app_exit_cb", close_cb);
    // The close now runs inside the loop, and close_cb ending it must also hide the dialog.
    Fl::add_timeout(0.1, [](void* d) { static_cast<Fl_Widget*>(d)->do_callback(); }, w(dialog));
    EXPECT_EQ(IupMainLoop(), IUP_NOERROR);
    EXPECT_FALSE(w(dialog)->visible());
}

TEST_F(MainDialog, MainLoopEndsWhenNoDialogIsShown) {
    show();
    // Hiding the only dialog shown, from a timer inside the loop, must end IupMainLoop with
    // IUP_NOERROR.
    Fl::add_timeout(0.1, [](void* d) { IupHide(static_cast<Ihandle*>(d)); }, dialog);
    EXPECT_EQ(IupMainLoop(), IUP_NOERROR);
}

// A responder that waits inside the dialog as a person would, while the loop runs.
struct WaitingResponder : RecordingResponder {
    // Idle calls counted while message pumped events for 100 ms.
    int idle_during = 0;
    void message(Ihandle* parent, const std::string& title, const std::string& text) override {
        int before = idle_calls;
        // Pumps as if a person read the message, then records the call as the base class does.
        guitest::pump(100);
        idle_during = idle_calls - before;
        RecordingResponder::message(parent, title, text);
    }
};

int idle_count_only() {
    ++idle_calls;
    return IUP_DEFAULT;
}

TEST_F(MainDialog, IdleFunctionWaitsWhileAPredefinedDialogIsOpen) {
    // Installed for the whole test and removed when it goes out of scope, so IupMessage below is
    // answered by it.
    WaitingResponder responder;
    idle_calls = 0;
    show();
    IupSetFunction("IDLE_ACTION", idle_count_only);
    guitest::pump(50);
    EXPECT_GT(idle_calls, 0);
    IupMessage("Error", "Image not initialized.");
    // No idle call may run during the pump inside the message call.
    EXPECT_EQ(responder.idle_during, 0);
    int before = idle_calls;
    guitest::pump(50);
    EXPECT_GT(idle_calls, before) << "and runs again afterwards";
    // Cleared so that idle_count_only cannot run after this test's checks.
    IupSetFunction("IDLE_ACTION", nullptr);
}

} // namespace
