// The main dialog, its toolbar and the shell's own actions (threshold slider, detection toggle).
#include "app/app.h"

#include <cmath>
#include <cstdio>

// Starts at 10, the same floor that adjust_threshold_cb enforces.
int detect_threshold = 10;
// Detection stays off until the toggle is first pressed.
int detect_enabled = 0;

// The name ends with a blank, as the threshold file always has.
const char *const APP_THRESHOLD_FILE = "./teste.txt ";

void app_create_dialog(void) {
    // Value-initialised, so every pointer starts null, every flag starts at 0, and frame_index
    // starts at 0 until a file is opened.
    AppData *app = new AppData{};

    // capture stays null when no device is available, and every later use of it checks for that
    // first.
    app->capture = imVideoCaptureCreate();
    if (!app->capture) IupMessage("Error!", "No Capture Device available!");

    // The toolbar and the menu both store their switchable controls in the record, so both must be
    // built before app_update_controls runs.
    Ihandle *toolbar = app_create_toolbar(app);
    // The dialog attaches the menu named by "MENU" when it is mapped, so it must exist first.
    app_create_menu(app);

    // The two canvases share one resize action; each has its own repaint name so that app_repaint
    // knows which view it is drawing.
    Ihandle *left = IupGLCanvas("app_left_repaint_cb");
    IupSetAttribute(left, "BORDER", "NO");
    IupSetAttribute(left, "BUFFER", "DOUBLE");
    IupSetAttribute(left, "RESIZE_CB", "app_resize_cb");
    app->left_canvas = left;

    Ihandle *right = IupGLCanvas("app_right_repaint_cb");
    IupSetAttribute(right, "BORDER", "NO");
    IupSetAttribute(right, "BUFFER", "DOUBLE");
    IupSetAttribute(right, "RESIZE_CB", "app_resize_cb");
    app->right_canvas = right;

    IupSetFunction("app_resize_cb", app_callback(app_resize_cb));
    IupSetFunction("app_left_repaint_cb", app_callback(app_left_repaint_cb));
    IupSetFunction("app_right_repaint_cb", app_callback(app_right_repaint_cb));

    Ihandle *label = IupLabel("status");
    IupSetAttribute(label, "EXPAND", "HORIZONTAL");
    // A fixed-width font keeps the space-aligned columns of numbers in the status text lined up.
    IupSetAttribute(label, "FONT", "COURIER_NORMAL_10");
    app->status_label = label;
    Ihandle *statusbar = IupHbox(IupFrame(IupVbox(label, NULL)), NULL);
    IupSetAttributes(statusbar, "MARGIN=5x5");

    Ihandle *canvases = IupHbox(left, right, NULL);
    IupSetAttributes(canvases, "GAP=5");

    Ihandle *dialog = IupDialog(IupVbox(toolbar, canvases, statusbar, NULL));
    IupSetAttribute(dialog, "MENU", "app_menu");
    // Closing the window runs app_exit_cb, which frees the record.
    IupSetAttribute(dialog, "CLOSE_CB", "app_exit_cb");
    IupSetAttribute(dialog, "TITLE", "Ormandel");
    IupSetAttribute(dialog, "RASTERSIZE", "960x520");
    IupSetAttribute(dialog, "SHRINK", "YES");

    // app_exit_cb and app_configure_cb find the dialog under this name.
    IupSetHandle("app_dialog", dialog);
    // Makes the named dialog the parent of the toolkit's pop-up dialogs (file, list and message).
    IupSetGlobal("PARENTDIALOG", "app_dialog");

    // The record is stored twice: on the dialog for the actions that receive an element, and as a
    // global for the idle action, which receives none.
    IupSetAttribute(dialog, "APP_DATA", (char *)app);
    IupSetGlobal("APP_DATA", (char *)app);

    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
}

Ihandle *app_create_toolbar(AppData *app) {
    Ihandle *open = IupButton("", "app_open_cb");
    IupSetAttribute(open, "TIP", "Opens an input video file.");
    IupSetAttribute(open, "IMAGE", "icon_lib_open");
    IupSetFunction("app_open_cb", app_callback(app_open_cb));

    Ihandle *connect = IupButton("", "app_connect_cb");
    IupSetAttribute(connect, "TIP", "Connects to a capture device.");
    IupSetAttribute(connect, "IMAGE", "icon_lib_connect");
    IupSetFunction("app_connect_cb", app_callback(app_connect_cb));

    // Inactive until a device is connected.
    Ihandle *configure = IupButton("", "app_configure_cb");
    IupSetAttribute(configure, "TIP", "Edit device parameters.");
    IupSetAttribute(configure, "IMAGE", "icon_lib_configure");
    IupSetAttribute(configure, "IMINACTIVE", "icon_lib_configure_inactive");
    IupSetAttribute(configure, "ACTIVE", "NO");
    IupSetFunction("app_configure_cb", app_callback(app_configure_cb));
    app->configure_button = configure;

    Ihandle *detect = IupToggle("", "app_detect_cb");
    IupSetAttribute(detect, "TIP", "Detect lines of image.");
    IupSetAttribute(detect, "IMAGE", "icon_lib_detect");
    IupSetFunction("app_detect_cb", app_callback(app_detect_cb));

    // The slider maps to threshold = floor(value * 125), clamped below at 10. For example, 0.5
    // gives 62, while 0.05 gives 6, which is raised to 10; the top of the range gives 125.
    Ihandle *slider = IupVal("HORIZONTAL");
    // This fires on every move while dragging, so each move appends one more line to the threshold
    // file.
    IupSetAttribute(slider, "MOUSEMOVE_CB", "adjust_threshold_cb");
    IupSetFunction("adjust_threshold_cb", app_callback(adjust_threshold_cb));

    Ihandle *toolbar = IupHbox(open, connect, configure, detect, IupFill(), slider, IupFill(), NULL);
    IupSetAttribute(toolbar, "ALIGNMENT", "ACENTER");
    IupSetAttribute(toolbar, "MARGIN", "2x2");
    return toolbar;
}

// The new threshold takes effect on the next frame, because app_idle_cb reads detect_threshold on
// each pass.
int adjust_threshold_cb(Ihandle *, double value) {
    // The threshold is set even when the file cannot be written.
    FILE *file = std::fopen(APP_THRESHOLD_FILE, "a");
    detect_threshold = (int)std::floor(value * 125.0);
    if (detect_threshold < 10) detect_threshold = 10;
    if (file) {
        // Each value is written on its own line, in the order the moves arrived.
        std::fprintf(file, "%d \n", detect_threshold);
        std::fclose(file);
    }
    return IUP_DEFAULT;
}

int app_detect_cb(Ihandle *, int) {
    // The flag is flipped on every call and the toggle's state is ignored, so flag and toggle stay
    // in step only while every press reaches this action.
    detect_enabled = detect_enabled ? 0 : 1;
    return IUP_DEFAULT;
}

// Flips options[which] between 0 and 1. The three wrappers below pass indices 0, 1 and 2, which
// are the only valid slots.
static int app_flip_option(Ihandle *self, int which) {
    AppData *app = (AppData *)IupGetAttribute(self, "APP_DATA");
    if (app) app->options[which] = app->options[which] ? 0 : 1;
    return IUP_DEFAULT;
}

int app_option1_cb(Ihandle *self) { return app_flip_option(self, 0); }
int app_option2_cb(Ihandle *self) { return app_flip_option(self, 1); }
int app_option3_cb(Ihandle *self) { return app_flip_option(self, 2); }
