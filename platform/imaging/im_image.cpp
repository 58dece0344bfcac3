// Images in memory and palette colours.
#include <algorithm>
#include <new>

#include "platform/imaging/im_internal.h"

namespace imaging {

std::vector<long> grey_palette() {
    std::vector<long> palette(256);
    // Entry i repeats i in red, green and blue, so entry 128 is 0x808080, in the 0x00RRGGBB form
    // that imColorDecode splits.
    for (long i = 0; i < 256; i++) palette[i] = (i << 16) | (i << 8) | i;
    return palette;
}

std::vector<long> binary_palette() { return {0x000000L, 0xFFFFFFL}; }

} // namespace imaging

namespace {

// The image and its buffers in one owner, so that imImageDestroy frees them together.
struct ImageBlock : imImage {
    // Never resized after creation, since planes holds pointers into it.
    std::vector<unsigned char> pixels;
    // imImage::data points into this vector, so a block must not be copied or moved once created.
    std::vector<void *> planes;
    std::vector<long> palette;
};

} // namespace

// Returns null for a bad size, a non-byte type, an unknown colour space, or when memory runs out.
imImage *imImageCreate(int width, int height, int color_space, int data_type) {
    if (!imaging::size_ok(width, height) || data_type != IM_BYTE) return nullptr;
    if (color_space < IM_RGB || color_space > IM_BINARY) return nullptr;

    auto *block = new (std::nothrow) ImageBlock{};
    if (!block) return nullptr;
    try {
        // RGB gets three planes of width * height bytes back to back: for 4 x 2 that is 24 bytes,
        // with data[1] at offset 8 and data[2] at 16.
        int depth = color_space == IM_RGB ? 3 : 1;
        size_t plane = (size_t)width * (size_t)height;
        block->pixels.assign(plane * depth, 0);
        block->planes.resize(depth);
        for (int i = 0; i < depth; i++) block->planes[i] = block->pixels.data() + plane * i;
        // Always 256 entries, all black at first; palette_count tells how many matter: 256 for
        // grey and map, 2 (black, white) for binary, 0 for RGB.
        block->palette.assign(256, 0);
        int palette_count = 0;
        if (color_space == IM_GRAY || color_space == IM_MAP) {
            auto grey = imaging::grey_palette();
            std::copy(grey.begin(), grey.end(), block->palette.begin());
            palette_count = 256;
        } else if (color_space == IM_BINARY) {
            block->palette[1] = 0xFFFFFF;
            palette_count = 2;
        }

        imImage &im = *block;
        im.width = width;
        im.height = height;
        im.color_space = color_space;
        im.data_type = data_type;
        im.has_alpha = 0;
        im.depth = depth;
        im.line_size = width;
        im.plane_size = (int)plane;
        im.size = (int)(plane * depth);
        im.count = (int)plane;
        im.data = block->planes.data();
        im.palette = block->palette.data();
        im.palette_count = palette_count;
    } catch (const std::bad_alloc &) {
        // The vectors are freed along with the block.
        delete block;
        return nullptr;
    }
    return block;
}

void imImageDestroy(imImage *image) {
    // Every image comes from imImageCreate.
    delete static_cast<ImageBlock *>(image);
}

// Each output is optional; for 0x123456, red gets 0x12, green 0x34 and blue 0x56.
void imColorDecode(unsigned char *red, unsigned char *green, unsigned char *blue, long color) {
    if (red) *red = (unsigned char)((color >> 16) & 0xFF);
    if (green) *green = (unsigned char)((color >> 8) & 0xFF);
    if (blue) *blue = (unsigned char)(color & 0xFF);
}
