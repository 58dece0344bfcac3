// The video sources (a video file or a capture device), their frame buffers and the control states.
#include "app/app.h"

#include <cstring>

namespace {

// Room of the device and configuration-dialog choice lists; longer lists show their first entries.
constexpr int CHOICE_ROOM = 50;
// The same size as the file-name buffer in saving.cpp; the last byte is kept for a forced
// terminator.
constexpr int NAME_ROOM = 1024;

AppData *record_of(Ihandle *self) { return (AppData *)IupGetAttribute(self, "APP_DATA"); }

// Passing -1 asks for the index of the connected device without connecting; -1 comes back when no
// device is connected.
bool connected(const AppData *app) {
    return app->capture && imVideoCaptureConnect(app->capture, -1) != -1;
}

// Passing -1 queries the live state without changing it.
bool live(const AppData *app) { return app->capture && imVideoCaptureLive(app->capture, -1) != 0; }

// The source is running when the device is live, or when a file is open and its playback has not
// been stopped (frame_index other than -1).
bool running(const AppData *app) {
    return live(app) || (app->video_file && app->frame_index != -1);
}

// A file-name buffer as the file dialog expects it: folder ".\" and filter "*.*".
void reset_file_name(char (&name)[NAME_ROOM]) {
    std::memset(name, 0, sizeof name);
    std::strcpy(name, ".\\*.*");
}

}  // namespace

// Run after every source change. The run controls become active when a file is open or a device is
// connected, and the configure controls only when a device is connected. The idle action is
// registered only while the source is running, so the pump is not called while stopped.
void app_update_controls(AppData *app) {
    if (app->video_file || connected(app)) {
        IupSetAttribute(app->run_toggle, "ACTIVE", "YES");
        IupSetAttribute(app->run_item, "ACTIVE", "YES");
        const char *configurable = connected(app) ? "YES" : "NO";
        IupSetAttribute(app->configure_button, "ACTIVE", configurable);
        IupSetAttribute(app->configure_item, "ACTIVE", configurable);
        if (running(app)) {
            IupSetFunction("IDLE_ACTION", app_callback(app_idle_cb));
            IupSetAttribute(app->run_toggle, "VALUE", "ON");
        } else {
            IupSetFunction("IDLE_ACTION", NULL);
            IupSetAttribute(app->run_toggle, "VALUE", "OFF");
        }
    } else {
        // The idle registration is left alone: a pump that is still registered finds no frame.
        IupSetAttribute(app->configure_button, "ACTIVE", "NO");
        IupSetAttribute(app->run_toggle, "ACTIVE", "NO");
        IupSetAttribute(app->configure_item, "ACTIVE", "NO");
        IupSetAttribute(app->run_item, "ACTIVE", "NO");
    }
}

// The frame size is taken from the file's first image, or else from the device. If neither gives a
// positive size, a message is shown and the old buffers are kept.
void app_prepare_buffers(AppData *app) {
    int width = 0, height = 0;
    if (app->video_file)
        imFileReadImageInfo(app->video_file, 0, &width, &height, NULL, NULL);
    else if (app->capture)
        imVideoCaptureGetImageSize(app->capture, &width, &height);

    if (width <= 0 || height <= 0) {
        IupMessage("Error!", "Invalid image size.");
        return;
    }

    // rgb and image are always replaced together, because the pump takes the frame size from image
    // and assumes that rgb holds width * height * 3 bytes.
    delete[] app->rgb;
    // Cleared: a first image that cannot be read shows this buffer.
    app->rgb = new unsigned char[(size_t)width * (size_t)height * 3]();
    if (app->image) imImageDestroy(app->image);
    app->image = imImageCreate(width, height, IM_GRAY, IM_BYTE);

    app_image_hook(app->image, app->options, app->hook_params[0], app->hook_params[1],
                   app->hook_params[2], app->hook_params[3]);

    // A colour recording cannot change its frame size midway.
    if (app->left_video && app->left_video_used) app_close_video(&app->left_video, &app->left_video_used);
}

// Starts or stops the current source. For a file, frame_index -1 becomes 0 (play) and any other
// value becomes -1 (stop). For a device, the live state is flipped.
int app_capture_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (!app) return IUP_DEFAULT;
    bool stopped = false;

    if (app->video_file) {
        // Playback always starts again at the first image.
        if (app->frame_index == -1) {
            app->frame_index = 0;
        } else {
            app->frame_index = -1;
            stopped = true;
        }
    } else if (connected(app)) {
        // on is the opposite of the current live state: 0 stops the device and 1 starts it.
        int on = live(app) ? 0 : 1;
        if (!imVideoCaptureLive(app->capture, on)) IupMessage("Error!", "Could not change live state!");
        stopped = (on == 0);
    }

    // Only a stop closes recordings, and only those that already hold frames, so each recording
    // covers one run; an open but empty recording is kept.
    if (stopped) {
        if (app->right_video && app->right_video_used) app_close_video(&app->right_video, &app->right_video_used);
        if (app->left_video && app->left_video_used) app_close_video(&app->left_video, &app->left_video_used);
    }

    app_update_controls(app);
    return IUP_DEFAULT;
}

// Connects a device, closes any open file, sizes the buffers and then calls the start/stop action,
// which starts a device that is not yet live.
int app_connect_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (!app) return IUP_DEFAULT;
    int device = 0;

    int count = imVideoCaptureDeviceCount();
    // With one device or none, index 0 is used without asking.
    if (count > 1) {
        const char *list[CHOICE_ROOM] = {};
        // At most CHOICE_ROOM devices are listed; with 60 devices, only the first 50 can be
        // chosen.
        int shown = count < CHOICE_ROOM ? count : CHOICE_ROOM;
        for (int i = 0; i < shown; i++) list[i] = imVideoCaptureDeviceDesc(i);
        int chosen = IupListDialog(1, "Capture Device Selection", shown, list, 1, 40, 10, NULL);
        if (chosen < 0 || chosen >= shown) return IUP_DEFAULT;
        device = chosen;
    }

    if (!app->capture || !imVideoCaptureConnect(app->capture, device)) {
        IupMessage("Error!", "Could not connect to the capture device.");
        app_update_controls(app);
        return IUP_DEFAULT;
    }

    // obtain_frame prefers an open file over the device, so the file must be closed for device
    // frames to reach the pump.
    if (app->video_file) {
        imFileClose(app->video_file);
        app->video_file = NULL;
    }

    app_prepare_buffers(app);
    return app_capture_cb(self);
}

// Lets the user pick one of the device's configuration dialogs (asking only when there is more
// than one) and shows it, with the device paused while the dialog is open.
int app_configure_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (!app || !app->capture) return IUP_DEFAULT;
    int dialog = 0;

    int count = imVideoCaptureDialogCount(app->capture);
    if (count > 1) {
        const char *list[CHOICE_ROOM] = {};
        int shown = count < CHOICE_ROOM ? count : CHOICE_ROOM;
        for (int i = 0; i < shown; i++) list[i] = imVideoCaptureDialogDesc(app->capture, i);
        int chosen = IupListDialog(1, "Configuration Dialog Selection", shown, list, 1, 20, 10, NULL);
        if (chosen < 0 || chosen >= shown) return IUP_DEFAULT;
        dialog = chosen;
    }

    // The live state is saved here so that it can be restored once the dialog has been applied and
    // the buffers resized.
    int was_live = imVideoCaptureLive(app->capture, -1);
    if (was_live) imVideoCaptureLive(app->capture, 0);

    // WID is the dialog's native window handle, which the device dialog uses as its parent.
    void *parent = IupGetAttribute(IupGetHandle("app_dialog"), "WID");
    if (!imVideoCaptureShowDialog(app->capture, dialog, parent)) {
        IupMessage("Error!", "Could not set configuration.");
        app_update_controls(app);
        return IUP_DEFAULT;
    }

    // A format dialog may have changed the frame size.
    app_prepare_buffers(app);
    if (was_live) imVideoCaptureLive(app->capture, 1);
    app_update_controls(app);
    return IUP_DEFAULT;
}

// Opens a video file as the source. Any current file is closed before the dialog is shown, so
// cancelling the dialog leaves no file open.
int app_open_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (!app) return IUP_DEFAULT;
    char name[NAME_ROOM];
    reset_file_name(name);

    if (app->video_file) {
        imFileClose(app->video_file);
        app->video_file = NULL;
    }

    if (IupGetFile(name) == -1) return IUP_DEFAULT;
    name[NAME_ROOM - 1] = '\0';

    int error = 0;
    app->video_file = imFileOpen(name, &error);
    if (!app->video_file) {
        IupMessage("Error", "Error reading video file.");
        app_update_controls(app);
        return IUP_DEFAULT;
    }

    // frame_count is the number of images in the file; obtain_frame wraps frame_index back to 0
    // when it reaches this count.
    imFileGetInfo(app->video_file, NULL, NULL, &app->frame_count);
    // Set to stopped so that the app_capture_cb call below flips it to 0 and playback starts at
    // the first image.
    app->frame_index = -1;

    // Once the device is disconnected, connected() is false, and both the controls and the
    // start/stop action treat the file as the only source.
    if (app->capture) imVideoCaptureDisconnect(app->capture);

    app_prepare_buffers(app);
    return app_capture_cb(self);
}
