// The two OpenGL canvases: their view, their repaint and the augmented-reality overlay.
#include "app/app.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

// The overlay's copy of the pattern, in pattern units before its shift.
constexpr float FIELD[4][2] = {{0, 0}, {180, 0}, {180, 100}, {0, 100}};
constexpr float LINES[14][2] = {{0, 0},    {180, 0},  {180, 0}, {180, 100}, {180, 100},
                                {0, 100},  {0, 100},  {0, 0},   {150, 100}, {150, 30},
                                {150, 30}, {0, 30},   {90, 100}, {90, 0}};

bool all_finite(const double *matrix) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(matrix[i])) return false;
    return true;
}

}  // namespace

int app_resize_cb(Ihandle *canvas, int width, int height) {
    IupGLMakeCurrent(canvas);
    app_setup_view(width, height);
    return IUP_DEFAULT;
}

void app_setup_view(int width, int height) {
    glClearColor(0, 0, 0, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The overlay's projection is made for a 640 by 480 image, whatever the canvas size.
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, (double)width, 0, (double)height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

int app_left_repaint_cb(Ihandle *canvas, float, float) { return app_repaint(canvas, 1); }

int app_right_repaint_cb(Ihandle *canvas, float, float) { return app_repaint(canvas, 0); }

int app_repaint(Ihandle *canvas, int left) {
    AppData *app = (AppData *)IupGetAttribute(canvas, "APP_DATA");
    IupGLMakeCurrent(canvas);
    glClear(GL_COLOR_BUFFER_BIT);
    if (app && app->image) {
        glRasterPos2f(0, 0);
        int w = app->image->width, h = app->image->height;
        if (left) {
            if (app->rgb) glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, app->rgb);
        } else {
            glDrawPixels(w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, app->image->data[0]);
        }
        app_draw_overlay(left, app->options, app->hook_params[0], app->hook_params[1],
                         app->hook_params[2], app->hook_params[3], overlay_modelview,
                         overlay_projection, pose_valid);
    }
    IupGLSwapBuffers(canvas);
    return IUP_DEFAULT;
}

void app_setup_lighting(void) {
    const GLfloat specular[] = {1, 1, 1, 1};
    const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1};
    const GLfloat diffuse[] = {0.7f, 0.7f, 0.7f, 1};
    const GLfloat position[] = {400, 400, 300, 1};
    glShadeModel(GL_SMOOTH);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMateriali(GL_FRONT, GL_SHININESS, 60);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void app_draw_overlay(int, int *, int, int, int, int, const double *modelview,
                      const double *projection, int valid) {
    // Before the first calibration the matrices are not finite and there is no camera to draw with.
    if (!valid || !all_finite(modelview) || !all_finite(projection)) return;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glLoadMatrixd(modelview);

    // The light is placed in pattern coordinates, before the overlay's own shift.
    app_setup_lighting();
    glTranslatef(57.5f, 57.5f, 0);

    glColor3f(0.6f, 0.7f, 0.0f);
    glBegin(GL_POLYGON);
    for (const auto &corner : FIELD) glVertex3f(corner[0], corner[1], 0);
    glEnd();

    glLineWidth(4);
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    for (const auto &end : LINES) glVertex3f(end[0], end[1], 0);
    glEnd();

    // Drawn last and without depth test, the teapot covers the field and lines where they meet.
    glColor3f(0, 0.5f, 1);
    glPushMatrix();
    glTranslatef(40, 30, 0);
    glRotatef(90, 1, 0, 0);
    glutSolidTeapot(40.0);
    glPopMatrix();

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}
