// The capture layer's own frame-size dialog in a real window: modal, answered with its controls.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <string>

#include "platform/imaging/im.h"
#include "platform/imaging/im_capture_test.h"
#include "tests/support/private_display.h"

namespace {

class DisplayEnvironment : public ::testing::Environment {
public:
    // Starts the private display once before any test. If that fails, started stays false and
    // every test skips.
    void SetUp() override { started = testsupport::start_private_display(display); }
    void TearDown() override { display.stop(); }
    testsupport::PrivateDisplay display;
    bool started = false;
};
// Registered during static initialisation, before the tests run; gtest takes ownership of the
// environment.
DisplayEnvironment *environment =
    static_cast<DisplayEnvironment *>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

// What the person at the dialog does: picks a choice (or none) and presses a button.
struct Person {
    // pick -1 leaves every choice as it is, and button is compared with the labels of the dialog's
    // buttons.
    int pick = -1;
    const char *button = "OK";
    std::string seen_title;
    bool was_modal = false;
};

// This timer callback runs inside the dialog's event loop. It polls every 50 ms until a modal
// window exists, then sets the choices, presses the matching button and does not reschedule.
void act(void *data) {
    auto *person = static_cast<Person *>(data);
    Fl_Window *dialog = Fl::modal();
    if (!dialog) {
        Fl::repeat_timeout(0.05, act, data);
        return;
    }
    person->was_modal = true;
    person->seen_title = dialog->label() ? dialog->label() : "";
    for (int i = 0; i < dialog->children(); i++) {
        Fl_Widget *w = dialog->child(i);
        if (auto *choice = dynamic_cast<Fl_Choice *>(w); choice && person->pick >= 0) choice->value(person->pick);
    }
    for (int i = 0; i < dialog->children(); i++) {
        Fl_Widget *w = dialog->child(i);
        if (dynamic_cast<Fl_Button *>(w) && w->label() && std::string(w->label()) == person->button) w->do_callback();
    }
}

class CaptureDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!environment->started) GTEST_SKIP() << "no virtual X server";
        // One test device with no frame callback; connecting device 0 gives the 640 x 480 size
        // that both tests start from.
        imVideoCaptureTestInstall(1, nullptr, nullptr, 10);
        vc = imVideoCaptureCreate();
        ASSERT_NE(vc, nullptr);
        ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    }
    void TearDown() override {
        imVideoCaptureDestroy(vc);
        imVideoCaptureTestUninstall();
    }
    std::string size() {
        int w = 0, h = 0;
        imVideoCaptureGetImageSize(vc, &w, &h);
        return std::to_string(w) + "x" + std::to_string(h);
    }
    imVideoCapture *vc = nullptr;
};

} // namespace

TEST_F(CaptureDialogTest, ChoosingASizeAndPressingOkChangesTheFrameSize) {
    Fl_Window parent(400, 300, "Parent");
    parent.show();
    Person person;
    // Index 2 is the third size, expected to be 160 x 120.
    person.pick = 2;
    // The timer must be set before the call, because the call returns only after act has pressed a
    // button.
    Fl::add_timeout(0.05, act, &person);
    EXPECT_EQ(imVideoCaptureShowDialog(vc, 0, &parent), 1);
    EXPECT_TRUE(person.was_modal);
    EXPECT_EQ(person.seen_title, "Video Format");
    EXPECT_EQ(size(), "160x120");
    parent.hide();
}

TEST_F(CaptureDialogTest, CancelKeepsTheFrameSize) {
    Person person;
    // A different size is picked, so it is Cancel and not an unchanged choice that keeps 640 x
    // 480.
    person.pick = 1;
    person.button = "Cancel";
    Fl::add_timeout(0.05, act, &person);
    // Returns 1 even when cancelled, and a null parent is accepted.
    EXPECT_EQ(imVideoCaptureShowDialog(vc, 0, nullptr), 1);
    EXPECT_TRUE(person.was_modal);
    EXPECT_EQ(size(), "640x480");
}
