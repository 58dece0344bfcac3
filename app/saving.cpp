// Saving the colour frame or the grey image, and the recording files of the two views.
#include "app/app.h"

#include <cstring>

namespace {

constexpr int NAME_ROOM = 1024;
constexpr int FORMAT_ROOM = 50;

// Returns null when the calling element carries no record; every caller checks for that before
// going on.
AppData *record_of(Ihandle *self) { return (AppData *)IupGetAttribute(self, "APP_DATA"); }

// Asks for a file name, starting in the current folder with every file shown.
bool ask_file_name(char (&name)[NAME_ROOM]) {
    // The buffer is zeroed and then given the starting folder and filter; the file dialog writes
    // the chosen name over them.
    std::memset(name, 0, sizeof name);
    std::strcpy(name, ".\\*.*");
    // -1 means the dialog was cancelled. Every other result, whether the file is new or already
    // exists, is accepted.
    if (IupGetFile(name) == -1) return false;
    // The name is forced to end inside the buffer whatever the dialog wrote.
    name[NAME_ROOM - 1] = '\0';
    return true;
}

}  // namespace

int app_leftimage_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (app) app_save_image(app->image, app->rgb);
    return IUP_DEFAULT;
}

int app_rightimage_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (app) app_save_image(app->image, NULL);
    return IUP_DEFAULT;
}

// A non-null rgb saves the colour frame as packed RGB bytes; a null rgb saves the grey image. The
// left and right image actions differ only in this argument.
void app_save_image(imImage *image, const unsigned char *rgb) {
    if (!image) {
        IupMessage("Error", "Image not initialized.");
        return;
    }

    char name[NAME_ROOM];
    if (!ask_file_name(name)) return;

    char *formats[FORMAT_ROOM] = {};
    int format_count = 0;
    imFormatList(formats, &format_count);
    // The count is capped so that the list dialog reads only slots of the array.
    if (format_count > FORMAT_ROOM) format_count = FORMAT_ROOM;
    int chosen = IupListDialog(1, "Format Selection", format_count, formats, 1, 20, 10, NULL);
    // A cancelled list gives a negative index, which ends the save without creating a file.
    if (chosen < 0 || chosen >= format_count) return;

    int error = 0;
    imFile *file = imFileNew(name, formats[chosen], &error);
    if (!file) {
        IupMessage("Error", "Error creating image file.");
        return;
    }

    if (rgb) {
        error = imFileWriteImageInfo(file, image->width, image->height, APP_PACKED_RGB, IM_BYTE);
        if (error == IM_ERR_NONE) error = imFileWriteImageData(file, (void *)rgb);
    } else {
        error = imFileSaveImage(file, image);
    }
    // One message covers a failure of either the header or the data, and the file is closed on
    // both paths.
    if (error != IM_ERR_NONE) IupMessage("Error", "Error writing image file.");

    imFileClose(file);
}

int app_leftvideo_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (!app) return IUP_DEFAULT;
    return app_toggle_video(&app->left_video, &app->left_video_used);
}

int app_rightvideo_cb(Ihandle *self) {
    AppData *app = record_of(self);
    if (!app) return IUP_DEFAULT;
    return app_toggle_video(&app->right_video, &app->right_video_used);
}

// Works as a toggle. An open recording is closed. Otherwise the user picks a name and a format,
// and the slot stays null if either step is cancelled. Frames are then appended by the frame pump
// through app_write_video_frame.
int app_toggle_video(imFile **slot, int *used) {
    if (*slot) {
        app_close_video(slot, used);
        return IUP_DEFAULT;
    }

    char name[NAME_ROOM];
    if (!ask_file_name(name)) return IUP_DEFAULT;

    const char *formats[3] = {"TIFF", "GIF", "AVI"};
    int chosen = IupListDialog(1, "Format Selection", 3, formats, 1, 20, 10, NULL);
    if (chosen < 0 || chosen >= 3) return IUP_DEFAULT;

    int error = 0;
    *slot = imFileNew(name, formats[chosen], &error);
    if (!*slot) IupMessage("Error", "Error creating video file.");
    return IUP_DEFAULT;
}

// Clearing used together with the slot keeps the checks in app_prepare_buffers and app_capture_cb
// from closing this recording a second time.
void app_close_video(imFile **slot, int *used) {
    if (*slot) imFileClose(*slot);
    IupMessage("Message", "Video file closed.");
    *slot = NULL;
    *used = 0;
}

void app_write_video_frame(imFile **slot, int *used, int width, int height, int color_mode,
                           const void *data) {
    if (!*slot) return;
    // Each call adds one more image to the file, first its header and then its pixels.
    int error = imFileWriteImageInfo(*slot, width, height, color_mode, IM_BYTE);
    if (error == IM_ERR_NONE) {
        imFileWriteImageData(*slot, (void *)data);
        *used = 1;
    } else {
        // A failed header ends the recording, so the pump stops writing to it on the next frame.
        IupMessage("Error", "Error writing video frame.");
        app_close_video(slot, used);
    }
}
