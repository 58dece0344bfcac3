// Video capture on the test backend: device list, connect, live, frames, configuration dialog,
// an unplugged device, and the capture thread under concurrent use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging/im.h"
#include "platform/imaging/im_capture_test.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames that say which device made them and when: the first pixel of the top row holds the
// device, the second the frame number (mod 256); the rest is mid grey.
void numbered_frame(int device, int frame_number, int width, int height, unsigned char *rgb, void *user) {
    // Fills the whole frame first; the two marked bytes then overwrite the red samples of the
    // first two pixels.
    std::memset(rgb, 128, (size_t)width * height * 3);
    rgb[0] = (unsigned char)device;
    rgb[3] = (unsigned char)(frame_number % 256);
    // user, when given, is the test's atomic counter, so every generated frame is counted even
    // when nobody reads it.
    if (user) static_cast<std::atomic<int> *>(user)->fetch_add(1);
}

// The top row of a bottom-up packed RGB frame.
const unsigned char *top_row(const std::vector<unsigned char> &frame, int width, int height) {
    // Row height - 1: for 640 x 480 it begins at 479 * 640 * 3 = 920,160.
    return frame.data() + (size_t)(height - 1) * width * 3;
}

// Polls every 2 ms until condition holds or ms milliseconds pass, then tries once more, so a
// condition that turned true at the deadline still counts.
template <class F> bool eventually(F condition, int ms = 3000) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

class CaptureTest : public ::testing::Test {
protected:
    void install(int devices, int interval_ms) {
        // Every generator counts into generated, which tests compare before and after a pause.
        imVideoCaptureTestInstall(devices, numbered_frame, &generated, interval_ms);
        vc = imVideoCaptureCreate();
        ASSERT_NE(vc, nullptr);
    }
    void TearDown() override {
        imVideoCaptureDestroy(vc);
        // Clears the responder, which may still point at a DialogAnswer local to the finished
        // test.
        imVideoCaptureSetDialogResponder(nullptr, nullptr);
        imVideoCaptureTestUninstall();
    }
    // The next new frame, waiting up to a second.
    std::vector<unsigned char> next_frame(int *result = nullptr) {
        int w = 0, h = 0;
        imVideoCaptureGetImageSize(vc, &w, &h);
        // Sized from the current frame size, which is 0 x 0 before connecting. The buffer is
        // returned even when no frame came, and r tells which.
        std::vector<unsigned char> frame((size_t)w * h * 3, 0);
        int r = imVideoCaptureFrame(vc, frame.data(), IM_RGB | IM_PACKED, 1000);
        if (result) *result = r;
        return frame;
    }

    imVideoCapture *vc = nullptr;
    std::atomic<int> generated{0};
};

} // namespace

TEST(CaptureDevicesTest, NoCaptureObjectWithoutDevices) {
    imVideoCaptureTestUninstall();
    // Removing the test backend makes the calls ask the real one; a machine with a device cannot
    // show the no-device case.
    if (imVideoCaptureDeviceCount() > 0) GTEST_SKIP() << "this machine has a capture device";
    EXPECT_EQ(imVideoCaptureCreate(), nullptr);
    EXPECT_EQ(imVideoCaptureDeviceDesc(0), nullptr);
    // The calls accept the missing object.
    EXPECT_EQ(imVideoCaptureConnect(nullptr, -1), -1);
    EXPECT_EQ(imVideoCaptureConnect(nullptr, 0), 0);
    EXPECT_EQ(imVideoCaptureLive(nullptr, 1), 0);
    imVideoCaptureDestroy(nullptr);
}

TEST(CaptureDevicesTest, TestBackendWithoutDevicesGivesNoCaptureObject) {
    // Zero test devices must also give no capture object.
    imVideoCaptureTestInstall(0, nullptr, nullptr, 10);
    EXPECT_EQ(imVideoCaptureDeviceCount(), 0);
    EXPECT_EQ(imVideoCaptureCreate(), nullptr);
    imVideoCaptureTestUninstall();
}

TEST_F(CaptureTest, ListsTheTestDevicesByIndexAndName) {
    install(3, 10);
    ASSERT_EQ(imVideoCaptureDeviceCount(), 3);
    EXPECT_STREQ(imVideoCaptureDeviceDesc(0), "0 - Test Camera 1");
    EXPECT_STREQ(imVideoCaptureDeviceDesc(2), "2 - Test Camera 3");
    // Indices past the last device and below zero give null.
    EXPECT_EQ(imVideoCaptureDeviceDesc(3), nullptr);
    EXPECT_EQ(imVideoCaptureDeviceDesc(-1), nullptr);
}

TEST_F(CaptureTest, NothingWorksBeforeConnecting) {
    install(1, 10);
    // Before connecting, the query gives -1, live neither starts nor reports, the size is 0 x 0
    // and there is no dialog.
    EXPECT_EQ(imVideoCaptureConnect(vc, -1), -1);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 0);
    EXPECT_EQ(imVideoCaptureLive(vc, 1), 0);
    EXPECT_EQ(imVideoCaptureLive(vc, 0), 0);
    int w = -1, h = -1;
    imVideoCaptureGetImageSize(vc, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(imVideoCaptureDialogCount(vc), 0);
    EXPECT_EQ(imVideoCaptureShowDialog(vc, 0, nullptr), 0);
    unsigned char pixel[3];
    EXPECT_EQ(imVideoCaptureFrame(vc, pixel, IM_RGB | IM_PACKED, 0), 0);
    EXPECT_EQ(imVideoCaptureConnect(vc, 1), 0) << "no such device";
    EXPECT_EQ(imVideoCaptureConnect(vc, -1), -1);
}

TEST_F(CaptureTest, ConnectLiveFrameAndDisconnectGiveTheirResults) {
    install(1, 5);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    // Once connected, the query gives the device index, here 0.
    EXPECT_EQ(imVideoCaptureConnect(vc, -1), 0);
    EXPECT_EQ(imVideoCaptureConnect(vc, 0), 1) << "already connected";
    int w = 0, h = 0;
    imVideoCaptureGetImageSize(vc, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 0);

    // -1 asks whether capture is live, 1 starts it and 0 stops it; starting a second time also
    // gives 1.
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 1);
    EXPECT_EQ(imVideoCaptureLive(vc, 1), 1) << "already live";
    int result = 0;
    std::vector<unsigned char> first = next_frame(&result);
    ASSERT_EQ(result, 1);
    // Rows arrive bottom-up: the camera's top row is the last one.
    EXPECT_EQ(top_row(first, w, h)[0], 0);
    EXPECT_EQ(first[0], 128);
    std::vector<unsigned char> later = next_frame(&result);
    ASSERT_EQ(result, 1);
    // Byte 3 of the top row holds the frame number, so two frames read in turn differ there.
    EXPECT_NE(top_row(later, w, h)[3], top_row(first, w, h)[3]) << "a newer frame";

    EXPECT_EQ(imVideoCaptureFrame(vc, later.data(), IM_RGB, 0), 0) << "only packed RGB";

    ASSERT_EQ(imVideoCaptureLive(vc, 0), 1);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 0);
    EXPECT_EQ(imVideoCaptureConnect(vc, -1), 0) << "still connected";
    int made = generated.load();
    // 30 ms is six 5 ms intervals, so a generator still running would have counted up.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(generated.load(), made) << "no frames while not live";

    imVideoCaptureDisconnect(vc);
    EXPECT_EQ(imVideoCaptureConnect(vc, -1), -1);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 0);
    EXPECT_EQ(imVideoCaptureLive(vc, 1), 0);
    imVideoCaptureGetImageSize(vc, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST_F(CaptureTest, FrameDoesNotWaitAndLeavesTheBufferWhenNothingNewArrived) {
    install(1, 2000); // one frame at once, the next one much later
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    int result = 0;
    std::vector<unsigned char> frame = next_frame(&result);
    ASSERT_EQ(result, 1);

    // Filled with 77 so that any copy into it would show.
    std::vector<unsigned char> buffer(frame.size(), 77);
    auto start = Clock::now();
    EXPECT_EQ(imVideoCaptureFrame(vc, buffer.data(), IM_RGB | IM_PACKED, 0), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "no waiting";
    EXPECT_EQ(buffer, std::vector<unsigned char>(frame.size(), 77));
}

TEST_F(CaptureTest, ConnectingAnotherDeviceEndsTheLiveStateOfTheFirst) {
    install(2, 5);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    // Switching devices while live leaves the connection on device 1 with live off until it is
    // started again.
    ASSERT_EQ(imVideoCaptureConnect(vc, 1), 1);
    EXPECT_EQ(imVideoCaptureConnect(vc, -1), 1);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 0);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    int result = 0, w = 0, h = 0;
    imVideoCaptureGetImageSize(vc, &w, &h);
    std::vector<unsigned char> frame = next_frame(&result);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(top_row(frame, w, h)[0], 1) << "the second device's frame";
}

TEST_F(CaptureTest, UnpluggedDeviceEndsLiveCaptureAndKeepsTheLastFrame) {
    install(1, 5);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    ASSERT_TRUE(eventually([&] { return generated.load() > 0; }));

    imVideoCaptureTestUnplug(0);
    // Live turns off by itself once the device is gone, with no call from the test.
    ASSERT_TRUE(eventually([&] { return imVideoCaptureLive(vc, -1) == 0; }));
    // The newest frame is still there to be taken, and nothing newer comes.
    std::vector<unsigned char> buffer(640 * 480 * 3, 1);
    // A timeout of 0 still hands out the frame that was waiting; its byte 0 is bottom-row grey.
    EXPECT_EQ(imVideoCaptureFrame(vc, buffer.data(), IM_RGB | IM_PACKED, 0), 1);
    EXPECT_EQ(buffer[0], 128) << "the last frame";
    // That frame is taken only once, so with nothing newer the call waits 50 ms and gives 0.
    EXPECT_EQ(imVideoCaptureFrame(vc, buffer.data(), IM_RGB | IM_PACKED, 50), 0);

    EXPECT_EQ(imVideoCaptureLive(vc, 1), 0) << "a device that is gone does not start";
    imVideoCaptureDisconnect(vc);
    // After the disconnect, the unplugged device cannot be connected again.
    EXPECT_EQ(imVideoCaptureConnect(vc, 0), 0);
}

namespace {

struct DialogAnswer {
    // answer is what the responder returns, an index into choices or -1 to cancel; the other
    // fields record what the dialog offered.
    int answer = -1;
    std::string title;
    std::vector<std::string> choices;
    int current = -1;
};

int answer_dialog(const char *title, int count, const char *const *choices, int current, void *user) {
    auto *a = static_cast<DialogAnswer *>(user);
    a->title = title;
    // choices holds count strings, all copied before the call returns.
    a->choices.assign(choices, choices + count);
    a->current = current;
    return a->answer;
}

} // namespace

TEST_F(CaptureTest, FormatDialogChangesTheFrameSize) {
    install(1, 5);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureDialogCount(vc), 1);
    EXPECT_STREQ(imVideoCaptureDialogDesc(vc, 0), "Video Format");
    EXPECT_EQ(imVideoCaptureDialogDesc(vc, 1), nullptr);
    // Index 1 is past the only dialog, so nothing is shown.
    EXPECT_EQ(imVideoCaptureShowDialog(vc, 1, nullptr), 0);

    DialogAnswer a;
    // Choice 1 is 320 x 240 in the list checked below.
    a.answer = 1;
    imVideoCaptureSetDialogResponder(answer_dialog, &a);
    ASSERT_EQ(imVideoCaptureShowDialog(vc, 0, nullptr), 1);
    EXPECT_EQ(a.title, "Video Format");
    EXPECT_EQ(a.choices, (std::vector<std::string>{"640 x 480", "320 x 240", "160 x 120"}));
    EXPECT_EQ(a.current, 0);
    int w = 0, h = 0;
    imVideoCaptureGetImageSize(vc, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    int result = 0;
    std::vector<unsigned char> frame = next_frame(&result);
    ASSERT_EQ(result, 1);
    // 320 * 240 * 3 = 230,400 bytes, so frames now come at the new size.
    EXPECT_EQ(frame.size(), 320u * 240 * 3);

    // Cancelled while live: nothing changes and live capture goes on.
    a.answer = -1;
    ASSERT_EQ(imVideoCaptureShowDialog(vc, 0, nullptr), 1);
    // The dialog now reports the second size as the current one.
    EXPECT_EQ(a.current, 1);
    imVideoCaptureGetImageSize(vc, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(imVideoCaptureLive(vc, -1), 1);
}

TEST_F(CaptureTest, FramesOfAnOldSizeAreNeverCopiedIntoANewSizedBuffer) {
    install(1, 5);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    // More than two 640 x 480 frames have been made, so one is waiting when live stops.
    ASSERT_TRUE(eventually([&] { return generated.load() > 2; }));
    ASSERT_EQ(imVideoCaptureLive(vc, 0), 1);
    DialogAnswer a;
    a.answer = 2;
    imVideoCaptureSetDialogResponder(answer_dialog, &a);
    ASSERT_EQ(imVideoCaptureShowDialog(vc, 0, nullptr), 1);
    // A 160 x 120 buffer, with guard bytes behind it that must stay untouched.
    std::vector<unsigned char> buffer(160 * 120 * 3 + 64, 9);
    // The waiting frame has the old size, so it is not copied and 0 comes back; its 640 * 480 * 3
    // bytes would overrun the 57,600 + 64 here.
    EXPECT_EQ(imVideoCaptureFrame(vc, buffer.data(), IM_RGB | IM_PACKED, 0), 0);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    // After restarting, a new 160 x 120 frame fills the first 57,600 bytes.
    EXPECT_EQ(imVideoCaptureFrame(vc, buffer.data(), IM_RGB | IM_PACKED, 1000), 1);
    for (size_t i = 160 * 120 * 3; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 9);
}

TEST_F(CaptureTest, ConcurrentReadersAndLiveSwitchesAreSafe) {
    // Frames come every 1 ms and the reader waits up to 5 ms per call, while live is switched
    // every 3 ms.
    install(2, 1);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    std::atomic<bool> done{false};
    std::atomic<int> copied{0};
    std::thread reader([&] {
        std::vector<unsigned char> buffer(640 * 480 * 3);
        while (!done.load()) copied += imVideoCaptureFrame(vc, buffer.data(), IM_RGB | IM_PACKED, 5);
    });
    for (int i = 0; i < 20; i++) {
        // i % 2 turns live off, on, off and so on, and each switch must succeed while the reader
        // copies.
        EXPECT_EQ(imVideoCaptureLive(vc, i % 2), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    // copied sums the 1s returned, so it counts the frames actually taken.
    EXPECT_TRUE(eventually([&] { return copied.load() > 0; }));
    done = true;
    // Joined before the test ends, because TearDown destroys vc, which the reader still uses.
    reader.join();
}

TEST_F(CaptureTest, DestroyingWhileLiveStopsTheCaptureThread) {
    install(1, 1);
    ASSERT_EQ(imVideoCaptureConnect(vc, 0), 1);
    ASSERT_EQ(imVideoCaptureLive(vc, 1), 1);
    ASSERT_TRUE(eventually([&] { return generated.load() > 0; }));
    imVideoCaptureDestroy(vc);
    // Set to null so that TearDown's destroy gets null, which the calls accept.
    vc = nullptr;
    int made = generated.load();
    // 20 ms is twenty 1 ms intervals, and the count must not move once the object is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(generated.load(), made);
}
