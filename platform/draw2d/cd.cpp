// The canvas core: every canvas draws into an off-screen Cairo image surface (RGB24). Cairo's
// user space is flipped so that y runs up from the bottom row, and the pixel (x, y) of CD is the
// unit square with its centre at (x + 0.5, y + 0.5).
#include "platform/draw2d/cd.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/draw2d/cd_context.h"

struct cdCanvas {
    const cdContext* context = nullptr;
    void* state = nullptr;
    int width = 0;
    int height = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    long foreground = CD_BLACK;
    int line_width = 1;
};

namespace {

constexpr int kMaxSide = 32767; // Cairo's limit for image surfaces
constexpr int kMarkHalfSize = 5;  // the default mark: a star of size 10

cdCanvas* active_canvas = nullptr;

// The surface row that holds CD row y (Cairo keeps the top row first).
uint32_t* surface_row(cdCanvas* canvas, int y) {
    unsigned char* data = cairo_image_surface_get_data(canvas->surface);
    const int stride = cairo_image_surface_get_stride(canvas->surface);
    return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(canvas->height - 1 - y) * stride);
}

// Packed RGB, bottom row first, from the surface (or into it).
void surface_to_rgb(cdCanvas* canvas, unsigned char* rgb) {
    cairo_surface_flush(canvas->surface);
    const size_t w = static_cast<size_t>(canvas->width);
    for (int y = 0; y < canvas->height; ++y) {
        const uint32_t* __restrict row = surface_row(canvas, y);
        unsigned char* __restrict out = rgb + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            out[3 * x] = static_cast<unsigned char>(p >> 16);
            out[3 * x + 1] = static_cast<unsigned char>(p >> 8);
            out[3 * x + 2] = static_cast<unsigned char>(p);
        }
    }
}

void rgb_to_surface(cdCanvas* canvas, const unsigned char* rgb) {
    cairo_surface_flush(canvas->surface);
    const size_t w = static_cast<size_t>(canvas->width);
    for (int y = 0; y < canvas->height; ++y) {
        uint32_t* __restrict row = surface_row(canvas, y);
        const unsigned char* __restrict in = rgb + y * w * 3;
        for (size_t x = 0; x < w; ++x) {
            row[x] = (uint32_t{in[3 * x]} << 16) | (uint32_t{in[3 * x + 1]} << 8) | in[3 * x + 2];
        }
    }
    cairo_surface_mark_dirty(canvas->surface);
}

// A packed RGB buffer for one canvas, left uninitialised: it is always filled whole.
std::unique_ptr<unsigned char[]> rgb_buffer(const cdCanvas* canvas) {
    return std::unique_ptr<unsigned char[]>(
        new unsigned char[static_cast<size_t>(canvas->width) * canvas->height * 3]);
}

void set_source(cdCanvas* canvas) {
    const long c = canvas->foreground;
    cairo_set_source_rgb(canvas->cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         (c & 0xFF) / 255.0);
}

// Cuts the segment a-b to the box [lo, hi] x [lo_y, hi_y] (Liang-Barsky); false when nothing
// of it lies inside. Keeps Cairo's fixed-point coordinates far from overflow.
bool clip_segment(double& ax, double& ay, double& bx, double& by, double lo_x, double hi_x,
                  double lo_y, double hi_y) {
    const double dx = bx - ax, dy = by - ay;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - lo_x, hi_x - ax, ay - lo_y, hi_y - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double sx = ax, sy = ay;
    ax = sx + t0 * dx, ay = sy + t0 * dy;
    bx = sx + t1 * dx, by = sy + t1 * dy;
    return true;
}

// Adds a wide line from pixel (x1, y1) to pixel (x2, y2) to the path as a
// rectangle with butt ends half a pixel beyond both end pixels' centres, so that both end
// pixels are drawn and nothing more. An even width cannot be centred on a pixel row; it is
// shifted half a pixel up (or right, for a steep line) so that its edges meet pixel edges.
void add_line(cdCanvas* canvas, int x1, int y1, int x2, int y2, int width) {
    double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
    const double dx = bx - ax, dy = by - ay;
    const double len = std::hypot(dx, dy);
    const bool steep = std::fabs(dy) > std::fabs(dx);
    if (width % 2 == 0) {
        const double sx = steep ? 0.5 : 0.0, sy = steep ? 0.0 : 0.5;
        ax += sx, bx += sx, ay += sy, by += sy;
    }
    const double half = width / 2.0;
    if (len == 0.0) {
        if (ax < -half || ay < -half || ax > canvas->width + half || ay > canvas->height + half) return;
        cairo_rectangle(canvas->cr, ax - half, ay - half, width, width);
        return;
    }
    const double ux = dx / len, uy = dy / len; // along the line
    const double nx = -uy * half, ny = ux * half; // across it, half the width
    ax -= ux * 0.5, ay -= uy * 0.5, bx += ux * 0.5, by += uy * 0.5;
    const double margin = width + 2.0;
    if (!clip_segment(ax, ay, bx, by, -margin, canvas->width + margin, -margin,
                      canvas->height + margin)) {
        return;
    }
    cairo_move_to(canvas->cr, ax + nx, ay + ny);
    cairo_line_to(canvas->cr, bx + nx, by + ny);
    cairo_line_to(canvas->cr, bx - nx, by - ny);
    cairo_line_to(canvas->cr, ax - nx, ay - ny);
    cairo_close_path(canvas->cr);
}

// floor(a / b) for b > 0.
__int128 floor_div(__int128 a, __int128 b) {
    const __int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// A line one pixel wide: one pixel per column (or per row, for a steep line) on the nearest
// pixel to the exact line, ties going up (right), both ends included, whatever the order of the
// ends. Only the part on the canvas is walked, so far-off ends cost nothing.
void thin_line(cdCanvas* canvas, long x1, long y1, long x2, long y2) {
    const bool steep = std::labs(y2 - y1) > std::labs(x2 - x1);
    if (steep) std::swap(x1, y1), std::swap(x2, y2);
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const long major_size = steep ? canvas->height : canvas->width;
    const long minor_size = steep ? canvas->width : canvas->height;
    const __int128 dx = x2 - x1, dy = y2 - y1;
    const uint32_t colour = static_cast<uint32_t>(canvas->foreground);
    cairo_surface_flush(canvas->surface);
    for (long u = std::max(x1, 0L); u <= std::min(x2, major_size - 1); ++u) {
        const long v = dx == 0 ? y1 : static_cast<long>(y1 + floor_div(2 * (u - x1) * dy + dx, 2 * dx));
        if (v < 0 || v >= minor_size) continue;
        const int px = static_cast<int>(steep ? v : u), py = static_cast<int>(steep ? u : v);
        surface_row(canvas, py)[px] = colour;
    }
    cairo_surface_mark_dirty(canvas->surface);
}

void fill_path(cdCanvas* canvas) {
    set_source(canvas);
    cairo_fill(canvas->cr);
}

void release(cdCanvas* canvas) {
    if (canvas->cr) cairo_destroy(canvas->cr);
    if (canvas->surface) cairo_surface_destroy(canvas->surface);
    delete canvas;
}

} // namespace

cdCanvas* cdCreateCanvas(cdContext* context, void* data) {
    if (!context || !context->create || !context->kill) return nullptr;
    auto* canvas = new cdCanvas;
    canvas->context = context;
    if (!context->create(data, &canvas->width, &canvas->height, &canvas->state)) {
        delete canvas;
        return nullptr;
    }
    const bool size_ok = canvas->width >= 1 && canvas->height >= 1 && canvas->width <= kMaxSide &&
                         canvas->height <= kMaxSide;
    if (size_ok) {
        canvas->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvas->width, canvas->height);
    }
    if (!size_ok || cairo_surface_status(canvas->surface) != CAIRO_STATUS_SUCCESS) {
        context->kill(canvas->state, nullptr, 0, 0);
        release(canvas);
        return nullptr;
    }
    if (context->load) {
        const auto rgb = rgb_buffer(canvas);
        context->load(canvas->state, rgb.get(), canvas->width, canvas->height);
        rgb_to_surface(canvas, rgb.get());
    } else {
        cairo_surface_flush(canvas->surface);
        std::memset(cairo_image_surface_get_data(canvas->surface), 0xFF,
                    static_cast<size_t>(cairo_image_surface_get_stride(canvas->surface)) * canvas->height);
        cairo_surface_mark_dirty(canvas->surface);
    }

    canvas->cr = cairo_create(canvas->surface);
    cairo_translate(canvas->cr, 0, canvas->height);
    cairo_scale(canvas->cr, 1, -1);
    cairo_set_antialias(canvas->cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(canvas->cr, CAIRO_FILL_RULE_WINDING);
    return canvas;
}

int cdActivate(cdCanvas* canvas) {
    active_canvas = canvas;
    return canvas ? CD_OK : CD_ERROR;
}

void cdKillCanvas(cdCanvas* canvas) {
    if (!canvas) return;
    if (canvas == active_canvas) active_canvas = nullptr;
    const auto rgb = rgb_buffer(canvas);
    surface_to_rgb(canvas, rgb.get());
    canvas->context->kill(canvas->state, rgb.get(), canvas->width, canvas->height);
    release(canvas);
}

void cdPutImageRectRGB(int iw, int ih, const unsigned char* r, const unsigned char* g,
                       const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                       int ymin, int ymax) {
    cdCanvas* canvas = active_canvas;
    if (!canvas || !r || !g || !b || iw <= 0 || ih <= 0) return;
    if (xmax == 0) xmax = iw - 1;
    if (ymax == 0) ymax = ih - 1;
    if (xmin < 0 || ymin < 0 || xmax >= iw || ymax >= ih || xmin > xmax || ymin > ymax) return;
    const long sw = long{xmax} - xmin + 1, sh = long{ymax} - ymin + 1;
    if (w == 0) w = static_cast<int>(sw);
    if (h == 0) h = static_cast<int>(sh);
    if (w < 0 || h < 0) return;

    // Target pixels that lie on the canvas; each takes the source pixel under its centre.
    const long tx0 = std::max<long>(0, x), tx1 = std::min<long>(canvas->width, long{x} + w);
    const long ty0 = std::max<long>(0, y), ty1 = std::min<long>(canvas->height, long{y} + h);
    if (tx0 >= tx1 || ty0 >= ty1) return;
    cairo_surface_flush(canvas->surface);
    if (w == sw && h == sh) { // unscaled: whole rows straight across
        for (long ty = ty0; ty < ty1; ++ty) {
            const size_t i = static_cast<size_t>(ymin + ty - y) * iw + (xmin + tx0 - x);
            const unsigned char* __restrict rr = r + i;
            const unsigned char* __restrict gg = g + i;
            const unsigned char* __restrict bb = b + i;
            uint32_t* __restrict row = surface_row(canvas, static_cast<int>(ty)) + tx0;
            for (long j = 0; j < tx1 - tx0; ++j) {
                row[j] = (uint32_t{rr[j]} << 16) | (uint32_t{gg[j]} << 8) | bb[j];
            }
        }
    } else {
        std::vector<long> column(static_cast<size_t>(tx1 - tx0));
        for (long tx = tx0; tx < tx1; ++tx) column[tx - tx0] = xmin + ((tx - x) * 2 + 1) * sw / (2L * w);
        for (long ty = ty0; ty < ty1; ++ty) {
            const long sy = ymin + ((ty - y) * 2 + 1) * sh / (2L * h);
            const size_t base = static_cast<size_t>(sy) * iw;
            uint32_t* row = surface_row(canvas, static_cast<int>(ty));
            for (long tx = tx0; tx < tx1; ++tx) {
                const size_t i = base + column[tx - tx0];
                row[tx] = (uint32_t{r[i]} << 16) | (uint32_t{g[i]} << 8) | b[i];
            }
        }
    }
    cairo_surface_mark_dirty(canvas->surface);
}

long cdForeground(long color) {
    cdCanvas* canvas = active_canvas;
    if (!canvas) return CD_BLACK;
    const long old = canvas->foreground;
    if (color != CD_QUERY) canvas->foreground = color & 0xFFFFFF;
    return old;
}

int cdLineWidth(int width) {
    cdCanvas* canvas = active_canvas;
    if (!canvas) return 1;
    const int old = canvas->line_width;
    if (width != CD_QUERY) canvas->line_width = std::clamp(width, 1, kMaxSide);
    return old;
}

void cdLine(int x1, int y1, int x2, int y2) {
    cdCanvas* canvas = active_canvas;
    if (!canvas) return;
    if (canvas->line_width == 1) {
        thin_line(canvas, x1, y1, x2, y2);
        return;
    }
    add_line(canvas, x1, y1, x2, y2, canvas->line_width);
    fill_path(canvas);
}

void cdMark(int x, int y) {
    cdCanvas* canvas = active_canvas;
    if (!canvas) return;
    const int s = kMarkHalfSize;
    // A mark wholly off the canvas draws nothing (and keeps x +- s in range).
    if (x < -s || y < -s || x > canvas->width + s || y > canvas->height + s) return;
    thin_line(canvas, x - s, y, x + s, y);
    thin_line(canvas, x, y - s, x, y + s);
    thin_line(canvas, x - s, y - s, x + s, y + s);
    thin_line(canvas, x - s, y + s, x + s, y - s);
}
