// Shared pieces of the imaging layer's modules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/im.h"

namespace imaging {

// Largest image the layer reads or writes: keeps buffers of width * height * 3 bytes sane.
constexpr int MAX_SIDE = 32768;
constexpr long long MAX_PIXELS = 1LL << 26; // 8192 x 8192

inline bool size_ok(long long width, long long height) {
    return width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE &&
           width * height <= MAX_PIXELS;
}

// One decoded image, rows top-down: one byte per pixel for palette, grey and black-and-white
// images (black-and-white as 0 and 1), three (R, G, B) for RGB.
struct Picture {
    int width = 0;
    int height = 0;
    int color_space = IM_RGB;
    std::vector<uint8_t> pixels;
    std::vector<long> palette; // 0x00RRGGBB, at most 256

    int bytes_per_pixel() const { return color_space == IM_RGB ? 3 : 1; }
};

std::vector<long> grey_palette();
std::vector<long> binary_palette();

// A file being read: a fixed number of images, each decoded on request.
class Reader {
public:
    virtual ~Reader() = default;
    virtual int count() const = 0;
    virtual std::string format() const = 0;
    virtual std::string compression() const = 0;
    // Decodes image `index` (0 <= index < count()). When its data does not decode
    // (IM_ERR_COMPRESS), out may still hold the image's size, without pixels.
    virtual int read(int index, Picture &out) = 0;
};

// A file being written: images appended one at a time.
class Writer {
public:
    virtual ~Writer() = default;
    // Whether the next image may have this size and colour space (an error code).
    virtual int accepts(int width, int height, int color_space) const = 0;
    virtual int write(const Picture &picture) = 0;
    // Finishes the file so that it plays (trailer, last page).
    virtual int finish() = 0;
    virtual int count() const = 0;
    virtual std::string compression() const = 0;
};

// Readers: empty with *error set when the file is not theirs or is broken.
std::unique_ptr<Reader> open_tiff(const std::string &name, int *error);
std::unique_ptr<Reader> open_ffmpeg(const std::string &name, int *error);
bool looks_like_tiff(const std::string &name);

// Writers for the format names of the format list.
std::unique_ptr<Writer> new_tiff(const std::string &name, int *error);
std::unique_ptr<Writer> new_ffmpeg(const std::string &name, const std::string &format, int *error);

} // namespace imaging
