// Real input and real pixels: the slider under the mouse and the keyboard, toolbar images.
#include "tests/platform/gui/gui_support.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>

#include <vector>

namespace {

// Registers the private display during static initialisation, before any test here starts.
const auto* environment = ::testing::AddGlobalTestEnvironment(new guitest::DisplayEnvironment);

// Values passed to mousemove_cb, in order; SetUp clears it.
std::vector<double> moves;
int mousemove_cb(Ihandle*, double value) {
    moves.push_back(value);
    return IUP_DEFAULT;
}

struct Slider : ::testing::Test {
    Ihandle *dialog, *slider;
    void SetUp() override {
        moves.clear();
        IupOpen();
        IupControlsOpen();
        slider = IupVal("HORIZONTAL");
        // The callback is bound by name, so registering the function after setting the attribute
        // still works once the slider reports.
        IupSetAttribute(slider, "MOUSEMOVE_CB", "adjust_threshold_cb");
        IupSetAttribute(slider, "RASTERSIZE", "300x30");
        IupSetFunction("adjust_threshold_cb", mousemove_cb);
        dialog = IupDialog(IupHbox(slider, nullptr));
        ASSERT_EQ(IupShowXY(dialog, 100, 100), IUP_NOERROR);
        guitest::pump();
        // Focus goes to the slider so that the keys xdotool sends reach it.
        iupFltkWidget(slider)->take_focus();
        guitest::pump(50);
    }
    void TearDown() override {
        IupControlsClose();
        IupClose();
    }
    // The FLTK slider's own value, compared with the values that were reported.
    double value() { return static_cast<Fl_Slider*>(iupFltkWidget(slider))->value(); }
    // Screen position of a point of the slider.
    std::string at(int dx, int dy) {
        // Returns "x y" for xdotool: the slider's top left on the screen plus the given offset.
        int x, y;
        guitest::screen_position(iupFltkWidget(slider), x, y);
        return std::to_string(x + dx) + " " + std::to_string(y + dy);
    }
};

TEST_F(Slider, DraggingTheHandleReportsEachNewValue) {
    // The handle sits at the left end; drag it to the right in steps, each its own batch of
    // events as a hand makes them.
    ASSERT_EQ(guitest::xdotool("mousemove " + at(8, 15) + " mousedown 1"), 0);
    guitest::pump(50);
    for (int x : {60, 120, 200}) {
        ASSERT_EQ(guitest::xdotool("mousemove " + at(x, 15)), 0);
        guitest::pump(50);
    }
    ASSERT_EQ(guitest::xdotool("mouseup 1"), 0);
    guitest::pump(50);
    ASSERT_GE(moves.size(), 3u);
    // Each report must exceed the one before, so no repeated or backward values pass.
    for (size_t i = 1; i < moves.size(); ++i) EXPECT_GT(moves[i], moves[i - 1]);
    EXPECT_DOUBLE_EQ(moves.back(), value());
    // A drag to 200 of the 300 pixels must leave the value between 0.5 and 0.75.
    EXPECT_GT(value(), 0.5);
    EXPECT_LT(value(), 0.75);
}

// A click in the middle moves the handle without a report; one Right adds 0.01, then two Lefts
// take off 0.02, leaving before - 0.01.
TEST_F(Slider, PlainClickAndSingleKeyMoveItWithoutReporting) {
    ASSERT_EQ(guitest::xdotool("mousemove " + at(150, 15) + " click 1"), 0);
    guitest::pump(150);
    EXPECT_GT(value(), 0.0) << "the click moved the handle";
    EXPECT_TRUE(moves.empty());

    double before = value();
    ASSERT_EQ(guitest::xdotool("key Right"), 0);
    guitest::pump(150);
    EXPECT_NEAR(value(), before + 0.01, 1e-9);
    ASSERT_EQ(guitest::xdotool("key Left key Left"), 0);
    guitest::pump(150);
    EXPECT_NEAR(value(), before - 0.01, 1e-9);
    EXPECT_TRUE(moves.empty()) << "separate strokes are no held key";
}

TEST_F(Slider, HeldKeyReportsItsRepeatedStrokes) {
    ASSERT_EQ(guitest::xdotool("mousemove " + at(150, 15)), 0);
    guitest::pump(50);
    double before = value();
    // The key is held 1.2 s, so the server's auto-repeat sends repeated strokes before the
    // release.
    ASSERT_EQ(guitest::xdotool("keydown Right sleep 1.2 keyup Right"), 0);
    guitest::pump(200);
    // With 5 reports there were 6 strokes, so the value must have risen by 0.06.
    ASSERT_GE(moves.size(), 2u) << "the server repeats a held key";
    EXPECT_DOUBLE_EQ(moves.back(), value());
    // The first stroke moved without a report, each repeat moved and reported.
    EXPECT_NEAR(value(), before + 0.01 * static_cast<double>(moves.size() + 1), 1e-9);
}

struct Toolbar : ::testing::Test {
    // 5 x 5 pictures: a frame of index 1 around a background of index 0, a centre of index 2.
    std::vector<unsigned char> grid = std::vector<unsigned char>(25, 0);
    // Toolbar elements under test; open and detect share one image, while configure has an active
    // and an inactive image.
    Ihandle *dialog, *open, *configure, *detect;

    void SetUp() override {
        // Index 1 goes on the top row (0 to 4), the bottom row (20 to 24), the left column (0, 5,
        // ..., 20) and the right column (4, 9, ..., 24); index 12 is row 2, column 2.
        for (int i = 0; i < 5; ++i) grid[i] = grid[20 + i] = grid[5 * i] = grid[5 * i + 4] = 1;
        grid[12] = 2;
        IupOpen();
        Ihandle* plain = IupImage(5, 5, grid.data());
        // A palette entry set to BGCOLOR is expected to show the control's background instead of a
        // fixed colour.
        IupSetAttribute(plain, "0", "BGCOLOR");
        IupSetAttribute(plain, "1", "255 0 0");
        IupSetAttribute(plain, "2", "0 0 255");
        IupSetHandle("icon_lib_open", plain);
        Ihandle* padded = IupImage(5, 5, grid.data());
        IupSetAttribute(padded, "0", "074 074 074");
        IupSetAttribute(padded, "1", "255 255 000");
        // Here the centre, not the background, takes BGCOLOR, the reverse of the plain image.
        IupSetAttribute(padded, "2", "BGCOLOR");
        IupSetHandle("icon_lib_configure", padded);
        Ihandle* grey = IupImage(5, 5, grid.data());
        IupSetAttribute(grey, "0", "BGCOLOR");
        IupSetAttribute(grey, "1", "96 96 96");
        IupSetAttribute(grey, "2", "192 192 192");
        IupSetHandle("icon_lib_configure_inactive", grey);

        open = IupButton("", "app_open_cb");
        IupSetAttribute(open, "IMAGE", "icon_lib_open");
        IupSetAttribute(open, "TIP", "Opens an input video file.");
        configure = IupButton("", "app_configure_cb");
        IupSetAttribute(configure, "IMAGE", "icon_lib_configure");
        // IMINACTIVE names the picture shown while ACTIVE is NO, which is why configure first
        // shows the grey image.
        IupSetAttribute(configure, "IMINACTIVE", "icon_lib_configure_inactive");
        IupSetAttribute(configure, "ACTIVE", "NO");
        detect = IupToggle("", "app_detect_cb");
        IupSetAttribute(detect, "IMAGE", "icon_lib_open");
        Ihandle* bar = IupHbox(open, configure, detect, nullptr);
        IupSetAttribute(bar, "MARGIN", "2x2");
        dialog = IupDialog(bar);
        ASSERT_EQ(IupShowXY(dialog, 50, 50), IUP_NOERROR);
        guitest::pump();
    }
    void TearDown() override { IupClose(); }

    // The picture's pixel (column, row from the top) on the screen, centred in the control.
    guitest::Rgb picture(Ihandle* control, int column, int row) {
        // (w - 5) / 2 centres the 5 x 5 picture; in a 13-wide button the offset is 4, so column 2
        // is read at x 6.
        Fl_Widget* w = iupFltkWidget(control);
        return guitest::screen_pixel(w, (w->w() - 5) / 2 + column, (w->h() - 5) / 2 + row);
    }
    guitest::Rgb background(Ihandle* control) {
        // The control's FLTK colour as RGB, so that it can be compared with screen pixels.
        return guitest::fltk_color(iupFltkWidget(control)->color());
    }
};

TEST_F(Toolbar, PaletteImagesShowTheirColoursAndTheControlsBackground) {
    // The button is expected to be the picture's 5 pixels plus 8, with no text.
    EXPECT_EQ(iupFltkWidget(open)->w(), 5 + 8);
    EXPECT_STREQ(iupFltkWidget(open)->tooltip(), "Opens an input video file.");
    EXPECT_EQ(picture(open, 0, 0), (guitest::Rgb{255, 0, 0}));
    EXPECT_EQ(picture(open, 4, 4), (guitest::Rgb{255, 0, 0}));
    EXPECT_EQ(picture(open, 2, 2), (guitest::Rgb{0, 0, 255}));
    EXPECT_EQ(picture(open, 1, 1), background(open)) << "BGCOLOR shows the control";
    EXPECT_EQ(picture(open, 3, 2), background(open));
    EXPECT_EQ(picture(detect, 1, 1), background(detect));

    // Inactive: the inactive picture; active again: the image itself, zero-padded colours read
    // as decimal.
    EXPECT_EQ(picture(configure, 0, 0), (guitest::Rgb{96, 96, 96}));
    // (2, 2) is the centre, grey 192 in the inactive picture.
    EXPECT_EQ(picture(configure, 2, 2), (guitest::Rgb{192, 192, 192}));
    IupSetAttribute(configure, "ACTIVE", "YES");
    guitest::pump(100);
    EXPECT_EQ(picture(configure, 0, 0), (guitest::Rgb{255, 255, 0}));
    EXPECT_EQ(picture(configure, 1, 1), (guitest::Rgb{74, 74, 74}));
    EXPECT_EQ(picture(configure, 2, 2), background(configure));
    IupSetAttribute(configure, "ACTIVE", "NO");
    guitest::pump(100);
    // Once inactive again, BGCOLOR shows FLTK's inactive form of the control's colour, not the
    // colour itself.
    EXPECT_EQ(picture(configure, 1, 1), guitest::fltk_color(fl_inactive(iupFltkWidget(configure)->color())))
        << "the inactive control's background";
}

TEST_F(Toolbar, PressedToggleShowsItsPictureOnItsOwnBackground) {
    // Set ON, the toggle is drawn pressed, so its BGCOLOR pixels are expected to show the
    // selection colour.
    IupSetAttribute(detect, "VALUE", "ON");
    guitest::pump(100);
    EXPECT_EQ(picture(detect, 0, 0), (guitest::Rgb{255, 0, 0}));
    auto* button = static_cast<Fl_Button*>(iupFltkWidget(detect));
    EXPECT_EQ(picture(detect, 1, 1), guitest::fltk_color(button->selection_color()));
}

} // namespace
