// The drawing layer's context on GL canvases: the picture is read from the canvas's window when
// the canvas opens and drawn back into it, as one raster, when the canvas is killed.
#include "platform/gui/cdiup.h"

#include <FL/Fl_Gl_Window.H>
#include <FL/x.H>
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/draw2d/cd_context.h"
#include "platform/gui/iup_fltk.h"
#include "platform/gui/iup_internal.h"

namespace {

// The per-canvas state holds only the element. Each hook looks up its window again through
// window_of, because the element or window may be gone by kill time.
struct WindowCanvas {
    Ihandle* canvas;
};

// Gives null unless the element is still live and its GL window is shown.
Fl_Gl_Window* window_of(Ihandle* canvas) {
    if (!iupIsLive(canvas)) return nullptr;
    Fl_Gl_Window* gl = iupFltkGlWindow(canvas);
    return gl && gl->shown() ? gl : nullptr;
}

// Refuses an element without a shown GL window. The canvas takes the window's size at this moment.
int open_canvas(void* data, int* width, int* height, void** state) {
    auto* canvas = static_cast<Ihandle*>(data);
    Fl_Gl_Window* gl = window_of(canvas);
    if (!gl) return 0;
    *width = gl->w();
    *height = gl->h();
    *state = new WindowCanvas{canvas};
    return 1;
}

// Counts a mask's trailing zero bits: 0xFF00 gives 8, and a zero mask gives 0.
int shift_of(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// A canvas starts with what its window shows (black where that cannot be read).
void load_canvas(void* state, unsigned char* rgb, int width, int height) {
    std::memset(rgb, 0, static_cast<size_t>(width) * height * 3);
    Fl_Gl_Window* gl = window_of(static_cast<WindowCanvas*>(state)->canvas);
    // If the window was resized after the canvas opened, the sizes disagree and the raster stays
    // black.
    if (!gl || gl->w() != width || gl->h() != height) return;
    // Waits for pending GL rendering and X requests, so the read sees what was last drawn.
    glFinish();
    XSync(fl_display, False);
    // Only the part of the window that is on the screen can be read.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(fl_display, fl_xid(gl), &attributes) ||
        attributes.map_state != IsViewable)
        return;
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(gl), attributes.root, 0, 0, &root_x, &root_y, &child);
    // Clips to the screen. Example: a 100-wide window at root x -30 on a 1920-wide screen gives x0
    // = 30 and x1 = min(100, 1950) = 100.
    int x0 = std::max(0, -root_x), y0 = std::max(0, -root_y);
    int x1 = std::min(width, DisplayWidth(fl_display, fl_screen) - root_x);
    int y1 = std::min(height, DisplayHeight(fl_display, fl_screen) - root_y);
    if (x1 <= x0 || y1 <= y0) return;
    XImage* image = XGetImage(fl_display, fl_xid(gl), x0, y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (!image) return;
    // Each channel is shifted down and scaled to 0..255. With mask 0xF800, rs = 11 and rm = 31, so
    // 31 maps to 255 and 16 maps to 131.
    int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask),
        bs = shift_of(image->blue_mask);
    unsigned long rm = image->red_mask >> rs, gm = image->green_mask >> gs,
                  bm = image->blue_mask >> bs;
    auto scale = [](unsigned long v, unsigned long max) {
        return static_cast<unsigned char>(max ? v * 255 / max : 0);
    };
    for (int y = y0; y < y1; ++y) {
        // Window row y is counted from the top, so it goes to raster row height - 1 - y.
        unsigned char* row = rgb + static_cast<size_t>(height - 1 - y) * width * 3; // bottom-up
        for (int x = x0; x < x1; ++x) {
            unsigned long p = XGetPixel(image, x - x0, y - y0);
            row[3 * x] = scale((p >> rs) & rm, rm);
            row[3 * x + 1] = scale((p >> gs) & gm, gm);
            row[3 * x + 2] = scale((p >> bs) & bm, bm);
        }
    }
    XDestroyImage(image);
}

// Shows the finished picture in the window, leaving the canvas's own GL state as it was.
void kill_canvas(void* state, const unsigned char* rgb, int width, int height) {
    auto* canvas = static_cast<WindowCanvas*>(state);
    // The state is freed before any early return, so every path releases it. Nothing is drawn for
    // a null raster or a window that has gone.
    Fl_Gl_Window* gl = rgb ? window_of(canvas->canvas) : nullptr;
    delete canvas;
    if (!gl) return;
    gl->make_current();
    // Saves every server and client attribute so the pops below restore the canvas's own settings.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // With identity matrices, raster position (-1, -1) is the viewport's bottom-left pixel, which
    // matches the raster's bottom row first.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, gl->w(), gl->h());
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    // These unpack settings match the packed raster: byte-aligned rows with no padding or offsets.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelZoom(1.0f, 1.0f);
    bool doubled = (gl->mode() & FL_DOUBLE) != 0;
    // A double-buffered window is drawn in its back buffer and then swapped; a single-buffered one
    // is drawn in front and flushed.
    glDrawBuffer(doubled ? GL_BACK : GL_FRONT);
    glRasterPos2f(-1.0f, -1.0f);
    glDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (doubled) gl->swap_buffers();
    else glFlush();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    iupFltkRestoreCurrentGl();
}

cdContext iup_context{open_canvas, load_canvas, kill_canvas};

} // namespace

cdContext* cdContextIup() { return &iup_context; }
