// The main dialog as built, the threshold slider and its file, the detection toggle, the options.
#include "tests/app/app_fixture.h"

#include <fstream>
#include <sstream>

namespace apptest {
namespace {

class Shell : public AppTest {
protected:
    // Reads the whole threshold file into one string; when the file cannot be opened nothing is
    // inserted and the result is empty.
    std::string threshold_file() const {
        std::ifstream in(APP_THRESHOLD_FILE);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Checks the attributes and handles the dialog carries once built, so a change to how the program
// assembles it shows up here first.
TEST_F(Shell, DialogIsBuiltAsTheProgramShowsIt) {
    EXPECT_EQ(attribute(dialog, "TITLE"), "Ormandel");
    EXPECT_EQ(attribute(dialog, "MENU"), "app_menu");
    EXPECT_EQ(attribute(dialog, "CLOSE_CB"), "app_exit_cb");
    EXPECT_EQ(std::string(IupGetGlobal("PARENTDIALOG")), "app_dialog");
    EXPECT_EQ((AppData *)IupGetAttribute(dialog, "APP_DATA"), app);
    // The canvases and the menu items find the record through their parents.
    EXPECT_EQ((AppData *)IupGetAttribute(app->left_canvas, "APP_DATA"), app);
    EXPECT_EQ((AppData *)IupGetAttribute(app->run_item, "APP_DATA"), app);
    for (Ihandle *canvas : {app->left_canvas, app->right_canvas}) {
        EXPECT_EQ(attribute(canvas, "BUFFER"), "DOUBLE");
        EXPECT_EQ(attribute(canvas, "RESIZE_CB"), "app_resize_cb");
    }
    EXPECT_EQ(attribute(app->configure_button, "IMINACTIVE"), "icon_lib_configure_inactive");
    EXPECT_EQ(attribute(app->configure_item, "TITLE"), "Configure Device...");
    EXPECT_EQ(attribute(app->run_item, "TITLE"), "Start/Stop");
    EXPECT_EQ(app->run_toggle, nullptr);
    // Every callback name must be registered; streaming the name makes a failure say which one is
    // missing.
    for (const char *name : {"app_open_cb", "app_connect_cb", "app_configure_cb", "app_detect_cb",
                             "adjust_threshold_cb", "app_resize_cb", "app_left_repaint_cb",
                             "app_right_repaint_cb", "app_capture_cb", "app_exit_cb", "app_about_cb",
                             "app_leftvideo_cb", "app_rightvideo_cb", "app_leftimage_cb",
                             "app_rightimage_cb"})
        EXPECT_NE(IupGetFunction(name), nullptr) << name;
}

// One slider position and the threshold it is expected to give.
struct SliderCase {
    double value;
    int threshold;
};

class Slider : public Shell, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(Slider, SetsTheThresholdAndAppendsItsLine) {
    EXPECT_EQ(adjust_threshold_cb(nullptr, GetParam().value), IUP_DEFAULT);
    EXPECT_EQ(detect_threshold, GetParam().threshold);
    // Comparing the whole file checks the exact format (the number, a space, a newline) and that
    // one call wrote just one line.
    EXPECT_EQ(threshold_file(), std::to_string(GetParam().threshold) + " \n");
}

INSTANTIATE_TEST_SUITE_P(Values, Slider,
                         ::testing::Values(SliderCase{0.0, 10}, SliderCase{0.079, 10},
                                           SliderCase{0.08, 10}, SliderCase{0.5, 62},
                                           SliderCase{0.999, 124}, SliderCase{1.0, 125}));

// Repeated values are not skipped: four calls give four lines, and 0.2 times 125 gives 25.
TEST_F(Shell, EveryCallAppendsALineAlsoForTheSameValue) {
    for (double v : {0.5, 0.5, 0.2, 0.5}) adjust_threshold_cb(nullptr, v);
    EXPECT_EQ(threshold_file(), "62 \n62 \n25 \n62 \n");
}

TEST_F(Shell, ThresholdIsSetWhenTheFileCannotBeWritten) {
    // A folder at the file's path makes opening it for writing fail; the callback must still set
    // the threshold and return normally.
    std::filesystem::create_directory(APP_THRESHOLD_FILE);  // a folder in the file's place
    adjust_threshold_cb(nullptr, 0.5);
    EXPECT_EQ(detect_threshold, 62);
}

TEST_F(Shell, DetectionToggleFlips) {
    app_detect_cb(nullptr, 1);
    EXPECT_EQ(detect_enabled, 1);
    app_detect_cb(nullptr, 0);
    EXPECT_EQ(detect_enabled, 0);
}

// Each action flips only its own flag: option 2 twice returns to 0, while options 3 and 1 go from
// 0 to 1, giving 1, 0, 1.
TEST_F(Shell, OptionActionsFlipTheirOwnFlag) {
    app_option2_cb(app->left_canvas);
    EXPECT_EQ(app->options[0], 0);
    EXPECT_EQ(app->options[1], 1);
    EXPECT_EQ(app->options[2], 0);
    app_option2_cb(app->left_canvas);
    app_option3_cb(app->left_canvas);
    app_option1_cb(app->left_canvas);
    EXPECT_EQ(app->options[0], 1);
    EXPECT_EQ(app->options[1], 0);
    EXPECT_EQ(app->options[2], 1);
}

TEST_F(Shell, ExitReleasesTheRecordAndEndsTheLoop) {
    // A file is opened first so that exit has a source and a running pump to release.
    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    size_t shown = user().messages.size();
    EXPECT_EQ(app_exit_cb(dialog), IUP_CLOSE);
    EXPECT_EQ(IupGetGlobal("APP_DATA"), nullptr);
    EXPECT_FALSE(pump_registered());
    EXPECT_EQ(user().messages.size(), shown) << "exit shows no message";
    // The idle callback may still run once after exit and must return when there is no record.
    app_idle_cb();  // a stray pass finds nothing
}

}  // namespace
}  // namespace apptest
