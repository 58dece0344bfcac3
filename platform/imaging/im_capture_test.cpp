// Test backend: devices that make frames with a generator, on the capture thread.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/imaging/im_capture_internal.h"
#include "platform/imaging/im_capture_test.h"

namespace imaging {
namespace {

// Bounds both the clamped device count and the unplugged flags, so device numbers run from 0 to
// 49.
constexpr int MAX_TEST_DEVICES = 50;

// One installation's settings, shared as a pointer to const: a reinstall or uninstall leaves
// already connected sources and earlier device lists on the settings they were made with.
struct TestSetup {
    int device_count = 0;
    imCaptureTestFrameFunc generator = nullptr;
    void *user = nullptr;
    int interval_ms = 33;
};

// Guards only the swap and copy of setup; the unplugged flags are atomics that the capture thread
// reads without this lock.
std::mutex setup_mutex;
std::shared_ptr<const TestSetup> setup; // empty: not installed
std::array<std::atomic<bool>, MAX_TEST_DEVICES> unplugged{};

// Frame 300, for example, fills every byte with 44, then sets the first three bytes to 255.
void default_frame(int, int frame_number, int width, int height, unsigned char *rgb, void *) {
    std::fill(rgb, rgb + (size_t)width * height * 3, (unsigned char)(frame_number % 256));
    rgb[0] = rgb[1] = rgb[2] = 255;
}

class TestSource : public CaptureSource {
public:
    TestSource(int device, std::shared_ptr<const TestSetup> s) : device_(device), setup_(std::move(s)) {}

    FrameSize size() const override { return size_; }
    std::vector<FrameSize> sizes() override { return {{640, 480}, {320, 240}, {160, 120}}; }
    bool set_size(FrameSize s) override {
        if (gone()) return false;
        size_ = s;
        return true;
    }
    bool start() override {
        if (gone()) return false;
        next_ = std::chrono::steady_clock::now();
        return true;
    }
    void stop() override {}

    // Paces frames by next_: before it, sleeps at most 20 ms and answers NONE; at or after it,
    // makes a frame.
    Grab grab(std::vector<unsigned char> &rgb) override {
        if (gone()) return Grab::GONE;
        auto now = std::chrono::steady_clock::now();
        if (now < next_) {
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(next_ - now, std::chrono::milliseconds(20)));
            return Grab::NONE;
        }
        const auto interval = std::chrono::milliseconds(std::max(1, setup_->interval_ms));
        // Taking the later value stops a late grab from bunching catch-up frames: with 33 ms and a
        // grab 100 ms late, next_ becomes now instead of 67 ms in the past, so only one extra
        // frame follows at once.
        next_ = std::max(next_ + interval, now);
        rgb.resize((size_t)size_.width * size_.height * 3);
        auto generator = setup_->generator ? setup_->generator : default_frame;
        generator(device_, frame_number_++, size_.width, size_.height, rgb.data(), setup_->user);
        return Grab::FRAME;
    }

private:
    bool gone() const { return unplugged[device_].load(); }

    int device_;
    std::shared_ptr<const TestSetup> setup_;
    FrameSize size_{640, 480};
    int frame_number_ = 0;
    std::chrono::steady_clock::time_point next_;
};

} // namespace

bool test_backend_installed() {
    std::lock_guard<std::mutex> lock(setup_mutex);
    return setup != nullptr;
}

// Copies the pointer under the lock and builds the list outside it; each connect closure keeps
// that copy.
std::vector<CaptureDevice> test_devices() {
    std::shared_ptr<const TestSetup> s;
    {
        std::lock_guard<std::mutex> lock(setup_mutex);
        s = setup;
    }
    std::vector<CaptureDevice> list;
    if (!s) return list;
    for (int i = 0; i < s->device_count; i++)
        list.push_back({"Test Camera " + std::to_string(i + 1), [i, s]() -> std::unique_ptr<CaptureSource> {
                            if (unplugged[i].load()) return nullptr;
                            return std::make_unique<TestSource>(i, s);
                        }});
    return list;
}

} // namespace imaging

void imVideoCaptureTestInstall(int device_count, imCaptureTestFrameFunc generator, void *user,
                               int interval_ms) {
    auto s = std::make_shared<imaging::TestSetup>();
    // Out-of-range counts are clamped: -3 gives no devices, 80 gives 50.
    s->device_count = std::clamp(device_count, 0, imaging::MAX_TEST_DEVICES);
    s->generator = generator;
    s->user = user;
    s->interval_ms = std::max(1, interval_ms);
    // Cleared before the new setup is published, so the new devices start plugged in.
    for (auto &u : imaging::unplugged) u.store(false);
    {
        std::lock_guard<std::mutex> lock(imaging::setup_mutex);
        imaging::setup = std::move(s);
    }
    imaging::forget_device_list();
}

void imVideoCaptureTestUninstall(void) {
    {
        std::lock_guard<std::mutex> lock(imaging::setup_mutex);
        imaging::setup.reset();
    }
    imaging::forget_device_list();
}

void imVideoCaptureTestUnplug(int device) {
    // Numbers outside 0 to 49 are ignored; a valid number is marked even beyond the installed
    // count.
    if (device >= 0 && device < imaging::MAX_TEST_DEVICES) imaging::unplugged[device].store(true);
}
