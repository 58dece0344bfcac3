// The image-RGB context: a canvas over three caller-owned byte planes, with no window.
#include <cstddef>

#include "platform/draw2d/cd.h"
#include "platform/draw2d/cd_context.h"

namespace {

// Refuses data with a missing plane or a width or height below 1, so cdCreateCanvas gives null.
// The state is a copy of the record, and kill deletes it.
int image_rgb_create(void* data, int* width, int* height, void** state) {
    const auto* d = static_cast<const cdImageRGBData*>(data);
    if (!d || !d->red || !d->green || !d->blue || d->width < 1 || d->height < 1) return 0;
    *width = d->width;
    *height = d->height;
    *state = new cdImageRGBData(*d); // the caller's record may go away; its planes may not
    return 1;
}

// Interleaves the planes into the packed raster: plane element i becomes bytes 3i, 3i+1 and 3i+2.
// Both layouts put the bottom row first, so no rows are flipped.
void image_rgb_load(void* state, unsigned char* rgb, int width, int height) {
    const auto* d = static_cast<const cdImageRGBData*>(state);
    const size_t n = static_cast<size_t>(width) * height;
    const unsigned char* __restrict r = d->red;
    const unsigned char* __restrict g = d->green;
    const unsigned char* __restrict b = d->blue;
    unsigned char* __restrict out = rgb;
    for (size_t i = 0; i < n; ++i) {
        out[3 * i] = r[i];
        out[3 * i + 1] = g[i];
        out[3 * i + 2] = b[i];
    }
}

// A null raster means the canvas never opened, so the planes keep their contents and only the
// state is freed.
void image_rgb_kill(void* state, const unsigned char* rgb, int width, int height) {
    auto* d = static_cast<cdImageRGBData*>(state);
    if (rgb) {
        const size_t n = static_cast<size_t>(width) * height;
        unsigned char* __restrict r = d->red;
        unsigned char* __restrict g = d->green;
        unsigned char* __restrict b = d->blue;
        const unsigned char* __restrict in = rgb;
        for (size_t i = 0; i < n; ++i) {
            r[i] = in[3 * i];
            g[i] = in[3 * i + 1];
            b[i] = in[3 * i + 2];
        }
    }
    delete d;
}

// The initialiser order follows cdContext's fields: create, load, kill.
cdContext image_rgb_context = {image_rgb_create, image_rgb_load, image_rgb_kill};

} // namespace

cdContext* cdContextImageRGB() { return &image_rgb_context; }
