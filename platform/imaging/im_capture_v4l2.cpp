// V4L2 capture nodes through libv4l2, which converts the common camera formats to RGB.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/imaging/im_capture_internal.h"
#include "platform/imaging/im_internal.h"

namespace imaging {
namespace {

// Retries a call interrupted by a signal, so EINTR never reaches callers as a failure.
int xioctl(int fd, unsigned long request, void *arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
}

// Errors taken to mean the node itself is gone, as opposed to a passing read failure.
bool device_gone(int error) { return error == ENODEV || error == ENXIO || error == EIO || error == EBADF; }

// Owns one descriptor that open_device closes and reopens, so each size change, start and stop
// goes through a fresh handle; size_, stride_ and image_bytes_ describe the format set on the
// current one.
class V4l2Source : public CaptureSource {
public:
    explicit V4l2Source(std::string path) : path_(std::move(path)) {}
    ~V4l2Source() override { close_device(); }

    // Opens the node and asks for RGB at the device's current size.
    bool open_device(FrameSize wanted = {}) {
        // Starting from a closed handle means any failure below leaves fd_ at -1.
        close_device();
        fd_ = v4l2_open(path_.c_str(), O_RDWR | O_NONBLOCK);
        if (fd_ < 0) return false;
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (xioctl(fd_, VIDIOC_G_FMT, &fmt) < 0) return fail();
        // A zero width keeps the device's current size; only the pixel format is forced.
        if (wanted.width > 0) {
            fmt.fmt.pix.width = (unsigned)wanted.width;
            fmt.fmt.pix.height = (unsigned)wanted.height;
        }
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) return fail();
        // Anything but RGB24 is refused, since grab copies three bytes per pixel.
        if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) return fail();
        if (!size_ok(fmt.fmt.pix.width, fmt.fmt.pix.height)) return fail();
        size_ = {(int)fmt.fmt.pix.width, (int)fmt.fmt.pix.height};
        // Rows may be padded: with width 640 and bytesperline 2048, each 2048-byte row holds 1920
        // bytes of pixels.
        stride_ = std::max<size_t>(fmt.fmt.pix.bytesperline, (size_t)size_.width * 3);
        image_bytes_ = std::max<size_t>(fmt.fmt.pix.sizeimage, stride_ * size_.height);
        return true;
    }

    FrameSize size() const override { return size_; }

    std::vector<FrameSize> sizes() override {
        std::vector<FrameSize> list;
        if (fd_ < 0) return list;
        v4l2_frmsizeenum e{};
        e.pixel_format = V4L2_PIX_FMT_RGB24;
        // At most 64 entries, asked on the open handle; a closed source lists nothing.
        for (e.index = 0; e.index < 64 && xioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &e) == 0; e.index++) {
            if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                list.push_back({(int)e.discrete.width, (int)e.discrete.height});
                continue;
            }
            // A range: offer the common sizes inside it.
            static const FrameSize common[] = {{160, 120}, {320, 240}, {640, 480}, {800, 600},
                                               {1024, 768}, {1280, 720}, {1280, 960}, {1920, 1080}};
            // A non-discrete entry ends the enumeration once the common sizes inside its minimum
            // and maximum are taken; the step size is not checked.
            for (FrameSize s : common)
                if (s.width >= (int)e.stepwise.min_width && s.width <= (int)e.stepwise.max_width &&
                    s.height >= (int)e.stepwise.min_height && s.height <= (int)e.stepwise.max_height)
                    list.push_back(s);
            break;
        }
        // Drops sizes that size_ok rejects and repeats, keeping first-seen order.
        std::vector<FrameSize> unique;
        for (FrameSize s : list)
            if (size_ok(s.width, s.height) && std::find(unique.begin(), unique.end(), s) == unique.end())
                unique.push_back(s);
        return unique;
    }

    bool set_size(FrameSize s) override {
        FrameSize old = size_;
        if (open_device(s)) return true;
        // If reopening at the old size also fails, fd_ stays -1 and later grabs answer GONE.
        open_device(old); // keep the device usable at its old size
        return false;
    }

    bool start() override {
        // A fresh handle, so that the stream starts at the chosen format.
        if (!open_device(size_)) return false;
        // Holds one whole read, padding included.
        buffer_.resize(image_bytes_);
        errors_ = 0;
        return true;
    }

    void stop() override {
        // Closing ends the stream that reading started; reopen for the next start and queries.
        if (fd_ >= 0) open_device(size_);
    }

    Grab grab(std::vector<unsigned char> &rgb) override {
        if (fd_ < 0) return Grab::GONE;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd_, &set);
        // At most 100 ms, so the capture thread regains control often enough to notice a stop.
        timeval tv{0, 100000};
        int r = select(fd_ + 1, &set, nullptr, nullptr, &tv);
        if (r < 0) return errno == EINTR ? Grab::NONE : Grab::GONE;
        if (r == 0) return Grab::NONE;
        ssize_t n = v4l2_read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return Grab::NONE;
            // A node that went away, or one that keeps failing, ends live capture.
            if (device_gone(errno) || ++errors_ > 100) return Grab::GONE;
            return Grab::NONE;
        }
        errors_ = 0;
        const size_t row = (size_t)size_.width * 3;
        // The last row needs only width * 3 bytes: 640x480 with a 2048-byte stride needs 2048 *
        // 479 + 1920 bytes.
        if ((size_t)n < stride_ * (size_.height - 1) + row) return Grab::NONE; // a short frame
        rgb.resize(row * size_.height);
        // Copied row by row to drop the padding, giving packed rows.
        for (int y = 0; y < size_.height; y++)
            std::memcpy(rgb.data() + row * y, buffer_.data() + stride_ * y, row);
        return Grab::FRAME;
    }

private:
    bool fail() {
        close_device();
        return false;
    }
    void close_device() {
        if (fd_ >= 0) v4l2_close(fd_);
        fd_ = -1;
    }

    std::string path_;
    int fd_ = -1;
    FrameSize size_;
    size_t stride_ = 0, image_bytes_ = 0;
    std::vector<unsigned char> buffer_;
    int errors_ = 0;
};

// The card name of a node that can capture video, or empty.
std::string capture_card(const std::string &path) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return {};
    v4l2_capability cap{};
    std::string name;
    if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
        // Per-node capabilities, when reported, describe this node instead of the whole device.
        unsigned caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & (V4L2_CAP_READWRITE | V4L2_CAP_STREAMING))) {
            // card is a fixed array that need not end in a NUL, hence strnlen; an empty card name
            // falls back to the path.
            name.assign(reinterpret_cast<const char *>(cap.card), strnlen(reinterpret_cast<const char *>(cap.card), sizeof cap.card));
            if (name.empty()) name = path;
        }
    }
    close(fd);
    return name;
}

} // namespace

std::vector<CaptureDevice> v4l2_devices() {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/dev", ec)) {
        std::string file = entry.path().filename().string();
        // Accepts "video" followed by one to three digits, video0 to video999.
        if (file.rfind("video", 0) != 0 || file.size() <= 5 || file.size() > 8) continue;
        if (!std::all_of(file.begin() + 5, file.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        nodes.emplace_back(std::stoi(file.substr(5)), entry.path().string());
    }
    // Sorted by node number, so video10 comes after video2 whatever the directory order.
    std::sort(nodes.begin(), nodes.end());
    std::vector<CaptureDevice> list;
    for (const auto &[number, path] : nodes) {
        std::string card = capture_card(path);
        if (card.empty()) continue;
        std::string p = path;
        // Each connect opens the node afresh at its current format and yields an empty pointer
        // when that fails.
        list.push_back({card, [p]() -> std::unique_ptr<CaptureSource> {
                            auto source = std::make_unique<V4l2Source>(p);
                            if (!source->open_device()) return nullptr;
                            return source;
                        }});
    }
    return list;
}

} // namespace imaging
