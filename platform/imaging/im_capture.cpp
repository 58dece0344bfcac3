// Video capture: the capture object, its capture thread and the newest-frame buffer.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/imaging/im_capture_internal.h"
#include "platform/imaging/im_internal.h"

using namespace imaging;

namespace {

// The only configuration dialog's title: imVideoCaptureDialogDesc gives it for dialog 0, and
// imVideoCaptureShowDialog uses it as the window title.
constexpr const char *FORMAT_DIALOG = "Video Format";

// The device list, made when a capture object is created. Descriptions stay valid for the
// whole run: callers keep the pointers.
std::mutex devices_mutex;
// Indexed the same as descriptions, so a device's position here is the index imVideoCaptureConnect
// takes. Its connect function is copied out under devices_mutex before it is called.
std::vector<CaptureDevice> devices;
std::vector<const char *> descriptions;
bool devices_listed = false;
// Set nodes never move, so each description keeps a fixed address. Relisting the same index and
// name reuses the stored text instead of adding a copy. Nothing is ever erased, which keeps
// pointers handed out earlier valid after the list is rebuilt.
std::set<std::string> description_store;

// The caller holds devices_mutex. The list comes from the test backend when one is installed, else
// from V4L2. For example, device 2 named "cam" is described as "2 - cam".
void list_devices_locked() {
    devices = test_backend_installed() ? test_devices() : v4l2_devices();
    descriptions.clear();
    for (size_t i = 0; i < devices.size(); i++) {
        auto it = description_store.insert(std::to_string(i) + " - " + devices[i].name).first;
        descriptions.push_back(it->c_str());
    }
    devices_listed = true;
}

} // namespace

// This only marks the list stale, so the next imVideoCaptureDeviceCount or
// imVideoCaptureDeviceDesc call lists again. imVideoCaptureCreate relists on every call
// regardless.
void imaging::forget_device_list() {
    std::lock_guard<std::mutex> lock(devices_mutex);
    devices_listed = false;
}

// The fields above frame_mutex belong to the calling thread. The capture thread uses source only
// while it runs, and set_live and disconnect join that thread before stopping or releasing source.
struct imVideoCapture {
    // Owned by the API's thread.
    int device = -1;
    std::unique_ptr<CaptureSource> source;
    FrameSize size;
    std::thread thread;
    bool stop_requested = false; // under frame_mutex
    // `size` is written under frame_mutex too: imVideoCaptureFrame reads it from any thread.

    // Shared with the capture thread, under frame_mutex.
    std::mutex frame_mutex;
    std::condition_variable frame_arrived;
    bool live = false;
    std::vector<unsigned char> newest; // bottom-up packed RGB of newest_size
    FrameSize newest_size;
    // A frame counts as new while newest_number exceeds delivered_number. forget_frames sets both
    // back to 0.
    unsigned long long newest_number = 0;    // frames kept since connection
    unsigned long long delivered_number = 0; // the last one copied out

    // The stop flag is read under the lock so that the capture thread sees a request made by
    // join_thread.
    bool stopping() {
        std::lock_guard<std::mutex> lock(frame_mutex);
        return stop_requested;
    }

    // The capture thread: grabs frames and keeps the newest, until stopped or the device goes.
    void run() {
        std::vector<unsigned char> grabbed, flipped;
        while (!stopping()) {
            Grab g = source->grab(grabbed);
            if (g == Grab::NONE) continue;
            if (g == Grab::GONE) {
                std::lock_guard<std::mutex> lock(frame_mutex);
                live = false; // the last frame stays
                // This wakes waiters in imVideoCaptureFrame, whose predicate also ends when live
                // is false. A waiting caller therefore returns at once rather than at its timeout.
                frame_arrived.notify_all();
                return;
            }
            const FrameSize s = source->size();
            const size_t row = (size_t)s.width * 3;
            // A grab whose length does not match the reported size is dropped. For example, 640 x
            // 480 needs 640 * 3 * 480 = 921600 bytes.
            if (grabbed.size() != row * s.height) continue;
            flipped.resize(grabbed.size());
            // Source row y goes to row height - 1 - y, making the frame bottom-up. With height
            // 480, top row 0 lands at row 479.
            for (int y = 0; y < s.height; y++)
                std::memcpy(flipped.data() + row * (s.height - 1 - y), grabbed.data() + row * y, row);
            std::lock_guard<std::mutex> lock(frame_mutex);
            // Swapping instead of copying keeps the lock short. flipped then holds the previous
            // buffer, which is resized and reused for the next frame.
            newest.swap(flipped);
            newest_size = s;
            newest_number++;
            frame_arrived.notify_all();
        }
    }

    // Sets the stop flag, joins any thread (also one that already ended on GONE), then clears the
    // flag so a later thread does not stop at once. It must be called without frame_mutex held,
    // because run takes that lock.
    void join_thread() {
        {
            std::lock_guard<std::mutex> lock(frame_mutex);
            stop_requested = true;
        }
        if (thread.joinable()) thread.join();
        std::lock_guard<std::mutex> lock(frame_mutex);
        stop_requested = false;
    }

    bool is_live() {
        std::lock_guard<std::mutex> lock(frame_mutex);
        return live;
    }

    // Switching on returns 1 at once if already live. Otherwise it reaps the old thread, restarts
    // the source and sets live before the thread starts, so is_live is true as soon as 1 is
    // returned. If thread creation throws, the source is stopped and live is cleared. Switching
    // off returns 1 whenever a source exists.
    int set_live(bool on) {
        if (!source) return 0;
        if (on) {
            if (is_live()) return 1;
            // A thread that ended with its device is still joinable. Assigning a new std::thread
            // over a joinable one terminates the program, so it must be joined here first.
            join_thread(); // a thread that ended with its device
            source->stop();
            if (!source->start()) return 0;
            {
                std::lock_guard<std::mutex> lock(frame_mutex);
                live = true;
            }
            try {
                thread = std::thread([this] { run(); });
            } catch (const std::system_error &) {
                source->stop();
                std::lock_guard<std::mutex> lock(frame_mutex);
                live = false;
                return 0;
            }
            return 1;
        }
        join_thread();
        source->stop();
        std::lock_guard<std::mutex> lock(frame_mutex);
        live = false;
        return 1;
    }

    // imVideoCaptureFrame and imVideoCaptureGetImageSize read size under frame_mutex, so it is
    // written under the same lock.
    void set_size(FrameSize s) {
        std::lock_guard<std::mutex> lock(frame_mutex);
        size = s;
    }

    // Drops any frame of an old size or old device, so the next frame delivered is a fresh one
    // from the current source.
    void forget_frames() {
        std::lock_guard<std::mutex> lock(frame_mutex);
        newest.clear();
        newest_size = {};
        newest_number = delivered_number = 0;
    }

    // Order matters: the thread is stopped and joined before source.reset, so run never uses a
    // released source.
    void disconnect() {
        if (!source) return;
        set_live(false);
        source.reset();
        device = -1;
        set_size({});
        forget_frames();
    }
};

// Devices are listed afresh on every call. A non-null result means at least one device existed at
// that moment.
imVideoCapture *imVideoCaptureCreate(void) {
    {
        std::lock_guard<std::mutex> lock(devices_mutex);
        list_devices_locked();
        if (devices.empty()) return nullptr;
    }
    return new imVideoCapture;
}

void imVideoCaptureDestroy(imVideoCapture *vc) {
    if (!vc) return;
    vc->disconnect();
    delete vc;
}

int imVideoCaptureDeviceCount(void) {
    std::lock_guard<std::mutex> lock(devices_mutex);
    if (!devices_listed) list_devices_locked();
    return (int)devices.size();
}

const char *imVideoCaptureDeviceDesc(int device) {
    std::lock_guard<std::mutex> lock(devices_mutex);
    if (!devices_listed) list_devices_locked();
    if (device < 0 || device >= (int)descriptions.size()) return nullptr;
    return descriptions[device];
}

// With a null vc, a query gives -1 and a connect gives 0. Reconnecting the current device keeps
// its state and returns 1. Any other index first disconnects, so a failed connect leaves vc
// disconnected with device -1.
int imVideoCaptureConnect(imVideoCapture *vc, int device) {
    if (!vc) return device == -1 ? -1 : 0;
    if (device == -1) return vc->device;
    if (vc->source && device == vc->device) return 1;
    vc->disconnect();
    // The function is copied so that opening the device runs without holding devices_mutex.
    std::function<std::unique_ptr<CaptureSource>()> connect;
    {
        std::lock_guard<std::mutex> lock(devices_mutex);
        if (device < 0 || device >= (int)devices.size()) return 0;
        connect = devices[device].connect;
    }
    std::unique_ptr<CaptureSource> source = connect ? connect() : nullptr;
    if (!source) return 0;
    vc->set_size(source->size());
    vc->source = std::move(source);
    vc->device = device;
    return 1;
}

void imVideoCaptureDisconnect(imVideoCapture *vc) {
    if (vc) vc->disconnect();
}

int imVideoCaptureLive(imVideoCapture *vc, int live) {
    if (!vc) return 0;
    if (live == -1) return vc->is_live() ? 1 : 0;
    return vc->set_live(live != 0);
}

int imVideoCaptureFrame(imVideoCapture *vc, unsigned char *data, int color_mode, int timeout) {
    if (!vc || !data || color_mode != (IM_RGB | IM_PACKED)) return 0;
    std::unique_lock<std::mutex> lock(vc->frame_mutex);
    auto fresh = [vc] { return vc->newest_number > vc->delivered_number; };
    // Waits only when timeout is positive and nothing new is there. It ends on a new frame, on
    // live ending, or on the timeout; a timeout of 0 or less returns at once.
    if (timeout > 0 && !fresh())
        vc->frame_arrived.wait_for(lock, std::chrono::milliseconds(timeout),
                                   [&] { return fresh() || !vc->live; });
    // Only a frame of the current size fits the caller's buffer.
    if (!fresh() || !(vc->newest_size == vc->size)) return 0;
    // Because newest_size equals size, newest holds width * height * 3 bytes; for example, 320 x
    // 240 copies 230400 bytes.
    std::memcpy(data, vc->newest.data(), vc->newest.size());
    // The same frame then gives 0 on the next call until the capture thread keeps another.
    vc->delivered_number = vc->newest_number;
    return 1;
}

void imVideoCaptureGetImageSize(imVideoCapture *vc, int *width, int *height) {
    FrameSize s;
    if (vc) {
        std::lock_guard<std::mutex> lock(vc->frame_mutex);
        s = vc->size;
    }
    if (width) *width = s.width;
    if (height) *height = s.height;
}

// A connected device has exactly one dialog, the frame-size choice; without a source there is
// none.
int imVideoCaptureDialogCount(imVideoCapture *vc) { return vc && vc->source ? 1 : 0; }

const char *imVideoCaptureDialogDesc(imVideoCapture *vc, int dialog) {
    if (!vc || !vc->source || dialog != 0) return nullptr;
    return FORMAT_DIALOG;
}

// Live capture is off while the dialog is up and is switched back on afterwards, whatever the
// outcome.
int imVideoCaptureShowDialog(imVideoCapture *vc, int dialog, void *parent) {
    if (!vc || !vc->source || dialog != 0) return 0;
    const bool was_live = vc->is_live();
    if (was_live) vc->set_live(false);

    std::vector<FrameSize> sizes = vc->source->sizes();
    // A source that reports no sizes still gets a one-entry list holding its current size.
    if (sizes.empty()) sizes.push_back(vc->size);
    std::vector<std::string> choices;
    int current = 0;
    for (size_t i = 0; i < sizes.size(); i++) {
        choices.push_back(std::to_string(sizes[i].width) + " x " + std::to_string(sizes[i].height));
        // Preselects the entry matching the current size, else entry 0. For example, sizes 640x480
        // and 320x240 with size 320x240 give current 1.
        if (sizes[i] == vc->size) current = (int)i;
    }
    int chosen = choice_dialog(FORMAT_DIALOG, choices, current, parent);
    int result = 1;
    // -2 (no window could be shown) and an index past the list give 0. Cancel (-1) or picking the
    // current size keeps the settings and gives 1.
    if (chosen == -2 || chosen >= (int)sizes.size()) {
        result = 0;
    } else if (chosen >= 0 && !(sizes[chosen] == vc->size)) {
        if (vc->source->set_size(sizes[chosen])) {
            // Takes the size the source reports rather than the requested one. The old frames are
            // dropped because they no longer fit a caller's buffer.
            vc->set_size(vc->source->size());
            vc->forget_frames();
        } else {
            result = 0;
        }
    }
    if (was_live) vc->set_live(true);
    return result;
}
