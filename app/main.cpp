// Ormandel: augmented reality on a known planar line pattern.
#include "app/app.h"

#include "engine/pattern_model.h"
#include "icons/icon_lib.h"

#include <GL/freeglut.h>

int main(int argc, char **argv) {
    IupOpen(&argc, &argv);
    IupControlsOpen();
    IupGLCanvasOpen();
    // The overlay's teapot comes from GLUT, which must be initialised once before its first use.
    glutInit(&argc, argv);
    icon_lib_load_all();
    pattern_init();
    // Before any other imaging call, so that "AVI" heads the format list.
    imFormatRegisterAVI();
    app_create_dialog();
    IupMainLoop();
    pattern_free();
    IupControlsClose();
    IupClose();
    return 0;
}
