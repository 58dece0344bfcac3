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
    // The program takes no arguments, but GLUT would act on options such as -display in them, so
    // it gets a list of its own that holds only the program's name.
    int glut_argc = 1;
    char glut_name[] = "ormandel";
    char *glut_argv[] = {glut_name, nullptr};
    glutInit(&glut_argc, glut_argv);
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
