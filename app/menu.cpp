// The menu bar, the about box and the exit action.
#include "app/app.h"

#include <GL/gl.h>

// Each item names its action as a string, and the toolkit resolves that name when the item is
// chosen. The open, connect and configure names are registered by the toolbar, so these items work
// only because they use the same names as the toolbar buttons.
void app_create_menu(AppData *app) {
    Ihandle *file = IupMenu(IupItem("Save Left Video...", "app_leftvideo_cb"),
                            IupItem("Save Right Video...", "app_rightvideo_cb"),
                            IupSeparator(),
                            IupItem("Save Left Image...", "app_leftimage_cb"),
                            IupItem("Save Right Image...", "app_rightimage_cb"),
                            IupSeparator(),
                            IupItem("Exit", "app_exit_cb"), NULL);

    // Both items are kept in the record so that app_update_controls can switch them on and off as
    // sources come and go.
    app->configure_item = IupItem("Configure Device...", "app_configure_cb");
    app->run_item = IupItem("Start/Stop", "app_capture_cb");
    Ihandle *capture = IupMenu(IupItem("Open Input Video File...", "app_open_cb"),
                               IupSeparator(),
                               IupItem("Connect Input Device...", "app_connect_cb"),
                               app->configure_item,
                               IupSeparator(),
                               app->run_item, NULL);

    // The Process menu is created with no items.
    Ihandle *process = IupMenu(NULL);
    Ihandle *help = IupMenu(IupItem("About...", "app_about_cb"), NULL);

    Ihandle *bar = IupMenu(IupSubmenu("File", file), IupSubmenu("Capture", capture),
                           IupSubmenu("Process", process), IupSubmenu("Help", help), NULL);

    // Activated by the control-state update once a source is present.
    IupSetAttribute(app->configure_item, "ACTIVE", "NO");
    IupSetAttribute(app->run_item, "ACTIVE", "NO");

    // This handle name must match the "MENU" attribute that app_create_dialog sets on the dialog.
    IupSetHandle("app_menu", bar);

    // The exit action is also named by the dialog's CLOSE_CB, so the Exit item and closing the
    // window both run the same release code.
    IupSetFunction("app_exit_cb", app_callback(app_exit_cb));
    IupSetFunction("app_about_cb", app_callback(app_about_cb));
    IupSetFunction("app_leftvideo_cb", app_callback(app_leftvideo_cb));
    IupSetFunction("app_rightvideo_cb", app_callback(app_rightvideo_cb));
    IupSetFunction("app_leftimage_cb", app_callback(app_leftimage_cb));
    IupSetFunction("app_rightimage_cb", app_callback(app_rightimage_cb));
    IupSetFunction("app_capture_cb", app_callback(app_capture_cb));
}

// Returns the driver's string for the given query, or "unknown" in its place.
static const char *gl_text(GLenum name) {
    // No current context gives no string.
    const GLubyte *text = glGetString(name);
    return text ? (const char *)text : "unknown";
}

// The GL strings come from whichever context is current, which is the canvas that a repaint or
// resize last made current.
int app_about_cb(Ihandle *) {
    const char *version = gl_text(GL_VERSION);
    const char *renderer = gl_text(GL_RENDERER);
    const char *vendor = gl_text(GL_VENDOR);
    IupMessagef("About",
                "Ormandel\n\nIUP %s\nIM %s\n\nOpenGL vendor: %s\nOpenGL renderer: %s\nOpenGL version: %s",
                "2.5.0", "3.1.0", vendor, renderer, version);
    return IUP_DEFAULT;
}

void app_exit_hook(void) {}

// The record is read from the element that called the action. If no record is found, the dialog
// still closes and nothing is released.
int app_exit_cb(Ihandle *self) {
    AppData *app = (AppData *)IupGetAttribute(self, "APP_DATA");
    app_exit_hook();
    if (!app) return IUP_CLOSE;

    // Recordings are closed without a message at exit.
    if (app->right_video) imFileClose(app->right_video);
    if (app->left_video) imFileClose(app->left_video);
    if (app->video_file) imFileClose(app->video_file);
    if (app->capture) imVideoCaptureDestroy(app->capture);
    if (app->image) imImageDestroy(app->image);
    // rgb came from new[] in app_prepare_buffers; delete[] on a null pointer does nothing.
    delete[] app->rgb;

    // Nothing may find the record once it is gone, the frame pump least of all.
    IupSetFunction("IDLE_ACTION", NULL);
    IupSetGlobal("APP_DATA", NULL);
    Ihandle *dialog = IupGetHandle("app_dialog");
    if (dialog) IupSetAttribute(dialog, "APP_DATA", NULL);
    // This matches the new in app_create_dialog, and it happens only after every path to the
    // record has been cleared above.
    delete app;
    return IUP_CLOSE;
}
