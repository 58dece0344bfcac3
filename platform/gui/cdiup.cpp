// The drawing layer's context on GL canvases: the picture is read from the canvas's window when
// the canvas opens and drawn back into it, as one raster, when the canvas is killed.
#include "platform/gui/cdiup.h"

#include <FL/Fl_Gl_Window.H>
#include <GL/gl.h>

#include "platform/draw2d/cd_context.h"
#include "platform/gui/iup_fltk.h"
#include "platform/gui/iup_internal.h"

namespace {

struct WindowCanvas {
    Ihandle* canvas;
};

Fl_Gl_Window* window_of(Ihandle* canvas) {
    if (!iupIsLive(canvas)) return nullptr;
    Fl_Gl_Window* gl = iupFltkGlWindow(canvas);
    return gl && gl->shown() ? gl : nullptr;
}

int open_canvas(void* data, int* width, int* height, void** state) {
    auto* canvas = static_cast<Ihandle*>(data);
    Fl_Gl_Window* gl = window_of(canvas);
    if (!gl) return 0;
    *width = gl->w();
    *height = gl->h();
    *state = new WindowCanvas{canvas};
    return 1;
}

// A canvas starts with what its window shows.
void load_canvas(void* state, unsigned char* rgb, int width, int height) {
    Fl_Gl_Window* gl = window_of(static_cast<WindowCanvas*>(state)->canvas);
    if (!gl || gl->w() != width || gl->h() != height) return;
    gl->make_current();
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPopClientAttrib();
    glPopAttrib();
    iupFltkRestoreCurrentGl();
}

// Shows the finished picture in the window, leaving the canvas's own GL state as it was.
void kill_canvas(void* state, const unsigned char* rgb, int width, int height) {
    auto* canvas = static_cast<WindowCanvas*>(state);
    Fl_Gl_Window* gl = rgb ? window_of(canvas->canvas) : nullptr;
    delete canvas;
    if (!gl) return;
    gl->make_current();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, gl->w(), gl->h());
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelZoom(1.0f, 1.0f);
    bool doubled = (gl->mode() & FL_DOUBLE) != 0;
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
