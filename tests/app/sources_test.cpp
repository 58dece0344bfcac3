// The video sources: opening files, connecting devices, start/stop and the control states.
#include "tests/app/app_fixture.h"
#include "tests/platform/imaging/imaging_support.h"

#include <chrono>
#include <thread>

namespace apptest {
namespace {

using Size = std::pair<int, int>;

// A snapshot of the ACTIVE attribute of the three source controls and whether the idle pump is
// registered.
struct Controls {
    std::string configure_button, configure_item, run_item;
    bool pump;
};

class Sources : public AppTest {
protected:
    Controls controls() const {
        return {attribute(app->configure_button, "ACTIVE"), attribute(app->configure_item, "ACTIVE"),
                attribute(app->run_item, "ACTIVE"), pump_registered()};
    }

    void expect_controls(const Controls &expected) const {
        Controls now = controls();
        EXPECT_EQ(now.configure_button, expected.configure_button);
        EXPECT_EQ(now.configure_item, expected.configure_item);
        EXPECT_EQ(now.run_item, expected.run_item);
        EXPECT_EQ(now.pump, expected.pump);
    }

    // Passing -1 queries the live state or connected device without changing it; with no capture
    // the answers are false and -1.
    bool live() const { return app->capture && imVideoCaptureLive(app->capture, -1); }
    int connected_device() const { return app->capture ? imVideoCaptureConnect(app->capture, -1) : -1; }

    // The grey level that write_video gave the frame now in the buffer.
    int frame_level() const { return app->rgb[0]; }
    // The same after a lossy format, to the nearest ten.
    int rounded_level() const { return (frame_level() + 5) / 10 * 10; }
};

// The fixture asks this override how many test devices to offer.
class SourcesWithOneDevice : public Sources {
    int device_count() const override { return 1; }
};

class SourcesWithTwoDevices : public Sources {
    int device_count() const override { return 2; }
};

TEST_F(Sources, StartWithNoSourceHasEverySourceControlInactive) {
    expect_controls({"NO", "NO", "NO", false});
    EXPECT_EQ(attribute(app->status_label, "TITLE"), "status");
    EXPECT_EQ(app->video_file, nullptr);
    EXPECT_EQ(app->image, nullptr);
}

// The start-up box is the first message; connecting with no device adds a second one and shows no
// device list.
TEST_F(Sources, NoDeviceAtStartUpIsReportedAndConnectFails) {
    ASSERT_EQ(app->capture, nullptr);
    ASSERT_EQ(user().messages.size(), 1u);
    EXPECT_EQ(user().messages[0], (Message{"Error!", "No Capture Device available!"}));

    app_connect_cb(app->left_canvas);
    ASSERT_EQ(user().messages.size(), 2u);
    EXPECT_EQ(user().messages[1], (Message{"Error!", "Could not connect to the capture device."}));
    EXPECT_TRUE(user().list_titles.empty());
    expect_controls({"NO", "NO", "NO", false});
}

// Stopping a file sets frame_index to -1 and unregisters the pump; starting again resets it to 0
// and registers the pump again.
TEST_F(Sources, FileStartsPlayingAndStartStopAlternates) {
    open_file(write_video("three.tif", "TIFF", {{8, 6}, {8, 6}, {8, 6}}));
    ASSERT_NE(app->video_file, nullptr);
    EXPECT_EQ(app->frame_count, 3);
    EXPECT_EQ(app->frame_index, 0);
    ASSERT_NE(app->image, nullptr);
    EXPECT_EQ(app->image->width, 8);
    EXPECT_EQ(app->image->height, 6);
    expect_controls({"NO", "NO", "YES", true});

    app_capture_cb(app->run_item);
    EXPECT_EQ(app->frame_index, -1);
    expect_controls({"NO", "NO", "YES", false});

    app_capture_cb(app->run_item);
    EXPECT_EQ(app->frame_index, 0);
    expect_controls({"NO", "NO", "YES", true});
    EXPECT_TRUE(user().messages.size() == 1);  // only the start-up box
}

// write_video gives images levels 10, 20, 30 in order, so five passes show one full round, then
// wrap to 10 and 20.
TEST_F(Sources, PlaybackLoopsAndRestartsAtTheFirstImage) {
    open_file(write_video("three.tif", "TIFF", {{8, 6}, {8, 6}, {8, 6}}));
    std::vector<int> shown;
    for (int i = 0; i < 5; i++) {
        pump();
        shown.push_back(frame_level());
    }
    EXPECT_EQ(shown, (std::vector<int>{10, 20, 30, 10, 20}));

    app_capture_cb(app->run_item);  // stop after the second image
    pump();
    EXPECT_EQ(frame_level(), 20) << "a stopped file reads nothing";
    app_capture_cb(app->run_item);  // start again: from the first image, not where it stopped
    pump();
    EXPECT_EQ(frame_level(), 10);
}

// The third image is 4 x 4 and does not fit the 8 x 6 buffer: the index stops at 2 and the buffer
// keeps the second image's level, 20.
TEST_F(Sources, ImageOfAnotherSizeHoldsPlaybackOnIt) {
    open_file(write_video("mixed.tif", "TIFF", {{8, 6}, {8, 6}, {4, 4}}));
    pump(2);
    EXPECT_EQ(app->frame_index, 2);
    pump(3);
    EXPECT_EQ(app->frame_index, 2);
    EXPECT_EQ(frame_level(), 20);
}

// An image whose data does not decode is passed over: its pass shows the previous picture again,
// and playback goes on and wraps to the first image, with no message.
TEST_F(Sources, UnreadableImageIsPassedOverAndPlaybackWraps) {
    // The frame indices whose data is zeroed, and the levels shown over one round of six passes;
    // an unreadable image repeats the level before it, as frame 2 repeating 20 shows.
    struct Damage {
        std::vector<int> zeroed;
        std::vector<int> shown;  // grey levels of one round of six passes
    };
    for (const Damage &d : {Damage{{2}, {10, 20, 20, 40, 50, 60}}, Damage{{5}, {10, 20, 30, 40, 50, 50}},
                            Damage{{2, 3}, {10, 20, 20, 20, 50, 60}}}) {
        SCOPED_TRACE(::testing::PrintToString(d.zeroed));
        std::string name = write_video("damaged.avi", "AVI", std::vector<Size>(6, {16, 16}));
        // The helper must report six frames, so the damage is applied to a file of the expected
        // length.
        ASSERT_EQ(imtest::zero_avi_frames(name, d.zeroed), 6);
        open_file(name);
        ASSERT_EQ(app->frame_count, 6);
        // A second round checks that wrapping past a damaged last image, as in the second case,
        // starts the round again correctly.
        for (int round = 0; round < 2; round++) {
            std::vector<int> shown;
            for (int pass = 0; pass < 6; pass++) {
                pump();
                shown.push_back(rounded_level());
            }
            EXPECT_EQ(shown, d.shown) << "round " << round;
            EXPECT_EQ(app->frame_index, 0) << "wrapped to the first image";
        }
    }
    EXPECT_EQ(user().messages.size(), 1u) << "only the start-up box";
}

// A file whose first image does not decode opens at its frame size and plays: the first pass
// shows the cleared buffer, later passes over that image the previous picture.
TEST_F(Sources, UnreadableFirstImageOpensAndPlays) {
    std::string name = write_video("damaged.avi", "AVI", std::vector<Size>(6, {16, 16}));
    ASSERT_EQ(imtest::zero_avi_frames(name, {0}), 6);
    open_file(name);
    EXPECT_EQ(user().messages.size(), 1u) << "only the start-up box";
    ASSERT_NE(app->image, nullptr);
    EXPECT_EQ(app->image->width, 16);
    std::vector<int> shown;
    // Eight passes: the cleared buffer gives 0, images 1 to 5 give 20 to 60, pass seven meets
    // image 0 again and repeats 60, and pass eight shows 20.
    for (int pass = 0; pass < 8; pass++) {
        pump();
        shown.push_back(rounded_level());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 20, 30, 40, 50, 60, 60, 20}));
}

// A 3 x 2 grey TIFF is written directly, so each RGB triple in the buffer must equal its grey
// byte.
TEST_F(Sources, GreyFileIsExpandedToEqualChannels) {
    std::string name = path("grey.tif");
    int error = 0;
    imFile *file = imFileNew(name.c_str(), "TIFF", &error);
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> grey = {0, 50, 100, 150, 200, 250};
    ASSERT_EQ(imFileWriteImageInfo(file, 3, 2, IM_GRAY, IM_BYTE), IM_ERR_NONE);
    ASSERT_EQ(imFileWriteImageData(file, grey.data()), IM_ERR_NONE);
    imFileClose(file);

    open_file(name);
    pump();
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app->rgb[3 * i], grey[i]);
        EXPECT_EQ(app->rgb[3 * i + 1], grey[i]);
        EXPECT_EQ(app->rgb[3 * i + 2], grey[i]);
    }
}

TEST_F(Sources, FileFailuresAndCancel) {
    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    ASSERT_TRUE(pump_registered());

    // Cancelling the file dialog has closed the playing file; nothing else changes.
    open_file("");
    EXPECT_EQ(app->video_file, nullptr);
    EXPECT_EQ(attribute(app->run_item, "ACTIVE"), "YES");
    EXPECT_TRUE(pump_registered());
    pump();  // finds no source and returns

    // A missing file reports an error parented to the dialog and deactivates the run item, while
    // the pump stays registered.
    open_file(path("missing.avi"));
    ASSERT_FALSE(user().messages.empty());
    EXPECT_EQ(user().messages.back(), (Message{"Error", "Error reading video file."}));
    EXPECT_EQ(user().message_parents.back(), dialog);
    expect_controls({"NO", "NO", "NO", true});

    // A file that exists but holds no video must give the same message as a missing one.
    std::FILE *junk = std::fopen(path("junk.avi").c_str(), "w");
    std::fputs("not a video", junk);
    std::fclose(junk);
    open_file(path("junk.avi"));
    EXPECT_EQ(user().messages.back(), (Message{"Error", "Error reading video file."}));
}

// With one device, connect uses it without a list and opens at 640 x 480; connecting again, or
// Start/Stop, turns live capture off.
TEST_F(SourcesWithOneDevice, ConnectGoesLiveWithoutAListAndTogglesLive) {
    app_connect_cb(app->left_canvas);
    EXPECT_TRUE(user().list_titles.empty());
    EXPECT_EQ(connected_device(), 0);
    EXPECT_TRUE(live());
    ASSERT_NE(app->image, nullptr);
    EXPECT_EQ(app->image->width, 640);
    EXPECT_EQ(app->image->height, 480);
    expect_controls({"YES", "YES", "YES", true});

    app_connect_cb(app->left_canvas);  // again while live: live capture goes off
    EXPECT_FALSE(live());
    expect_controls({"YES", "YES", "YES", false});
    app_connect_cb(app->left_canvas);
    EXPECT_TRUE(live());

    app_capture_cb(app->run_item);
    EXPECT_FALSE(live());
    expect_controls({"YES", "YES", "YES", false});
}

TEST_F(SourcesWithOneDevice, LiveFramesReachTheBuffer) {
    app_connect_cb(app->left_canvas);
    // The default test frame is a grey level with a white top-left pixel.
    bool white_top_left = false;
    // Frames come from the device asynchronously, so up to 200 passes 5 ms apart wait for one.
    for (int i = 0; i < 200 && !white_top_left; i++) {
        pump();
        // Rows are stored bottom first, so the picture's top row begins at row 479 of 480.
        const unsigned char *top_left = app->rgb + size_t(479) * 640 * 3;
        white_top_left = top_left[0] == 255 && top_left[1] == 255 && top_left[2] == 255;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(white_top_left);
}

// Opening a file disconnects the device, and connecting closes the file; the controls follow
// whichever source is current.
TEST_F(SourcesWithOneDevice, OneSourceAtATime) {
    app_connect_cb(app->left_canvas);
    ASSERT_TRUE(live());

    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    EXPECT_EQ(connected_device(), -1);
    EXPECT_FALSE(live());
    EXPECT_EQ(app->image->width, 8);
    expect_controls({"NO", "NO", "YES", true});

    app_connect_cb(app->left_canvas);
    EXPECT_EQ(app->video_file, nullptr);
    EXPECT_TRUE(live());
    EXPECT_EQ(app->image->width, 640);
    expect_controls({"YES", "YES", "YES", true});
}

TEST_F(SourcesWithOneDevice, ConfigureChangesTheFrameSizeAndResumesLive) {
    app_connect_cb(app->left_canvas);
    // The device dialog's responder picks the first choice mentioning 320, or cancels with -1 when
    // none does.
    imVideoCaptureSetDialogResponder(
        [](const char *, int count, const char *const *choices, int, void *) {
            for (int i = 0; i < count; i++)
                if (std::string(choices[i]).find("320") != std::string::npos) return i;
            return -1;
        },
        nullptr);
    // With more than one dialog the user picks the first.
    user().choices.push_back(0);
    app_configure_cb(app->configure_button);

    EXPECT_EQ(app->image->width, 320);
    EXPECT_EQ(app->image->height, 240);
    EXPECT_TRUE(live());
    expect_controls({"YES", "YES", "YES", true});
}

TEST_F(SourcesWithOneDevice, FailedConfigurationLeavesLiveCaptureOff) {
    app_connect_cb(app->left_canvas);
    // Unplugging device 0 and picking the next choice forces a change that cannot be applied, so
    // the error path runs.
    imVideoCaptureTestUnplug(0);
    // A new frame size for a device that is gone cannot be set.
    imVideoCaptureSetDialogResponder(
        [](const char *, int count, const char *const *, int current, void *) { return (current + 1) % count; },
        nullptr);
    user().choices.push_back(0);
    app_configure_cb(app->configure_button);
    ASSERT_FALSE(user().messages.empty());
    EXPECT_EQ(user().messages.back(), (Message{"Error!", "Could not set configuration."}));
    EXPECT_FALSE(live());
    EXPECT_FALSE(pump_registered());
}

TEST_F(SourcesWithTwoDevices, ConnectAsksWhichDevice) {
    // No choice is queued, so the list dialog is cancelled and nothing connects; the second
    // attempt queues entry 1.
    app_connect_cb(app->left_canvas);  // cancelled
    ASSERT_EQ(user().list_titles.size(), 1u);
    EXPECT_EQ(user().list_titles[0], "Capture Device Selection");
    EXPECT_EQ(user().list_entries[0], (std::vector<std::string>{"0 - Test Camera 1", "1 - Test Camera 2"}));
    EXPECT_EQ(connected_device(), -1);
    expect_controls({"NO", "NO", "NO", false});

    user().choices.push_back(1);
    app_connect_cb(app->left_canvas);
    EXPECT_EQ(connected_device(), 1);
    EXPECT_TRUE(live());
}

}  // namespace
}  // namespace apptest
