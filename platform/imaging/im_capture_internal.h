// Capture devices behind the capture object: the V4L2 nodes and the test backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaging {

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize &o) const { return width == o.width && height == o.height; }
};

enum class Grab {
    FRAME, // a frame was delivered
    NONE,  // nothing yet; ask again
    GONE,  // the device disappeared
};

// One connected device. All calls come from one thread at a time: the API's thread while not
// live, the capture thread (grab only) while live.
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    virtual FrameSize size() const = 0;
    virtual std::vector<FrameSize> sizes() = 0;
    virtual bool set_size(FrameSize size) = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Waits a little (at most about 100 ms) for the next frame: packed RGB, top row first, of
    // size().
    virtual Grab grab(std::vector<unsigned char> &rgb) = 0;
};

struct CaptureDevice {
    std::string name;
    // Opens the device with its current format as RGB; empty on failure.
    std::function<std::unique_ptr<CaptureSource>()> connect;
};

std::vector<CaptureDevice> v4l2_devices();
// Empty unless the test backend is installed; then it replaces the real devices.
bool test_backend_installed();
std::vector<CaptureDevice> test_devices();
// Makes the next capture object (or device count) list the devices afresh.
void forget_device_list();

// The layer's own modal choice dialog: the chosen index, -1 when cancelled, -2 when it cannot
// be shown. Goes through the installed responder when there is one.
int choice_dialog(const char *title, const std::vector<std::string> &choices, int current, void *parent);

} // namespace imaging
