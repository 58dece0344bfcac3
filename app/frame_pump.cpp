// The frame pump: one frame per idle pass, from the file or the device, through the engine to the
// display, and the status text about once a second.
#include "app/app.h"

#include "engine/camera.h"
#include "engine/line_detection.h"
#include "engine/pose.h"
#include "platform/draw2d/cd.h"
#include "platform/gui/cdiup.h"

#include <chrono>
#include <vector>

int pose_valid = 0;
double overlay_modelview[16] = {};
double overlay_projection[16] = {};
int fps_frame_count = 1;
int fps_last_clock = 0;

namespace {

constexpr int SEGMENT_ROOM = 100;
constexpr int IMAGE_POINT_ROOM = 12;
constexpr int PALETTE_ROOM = 256;

const auto program_start = std::chrono::steady_clock::now();

// Obtains the next frame into app->rgb. False when there is none to process on this pass.
bool obtain_frame(AppData *app, int width, int height) {
    if (app->video_file) {
        if (app->frame_index < 0) return false;  // playback stopped
        int file_width = 0, file_height = 0, color_mode = 0;
        int error = imFileReadImageInfo(app->video_file, app->frame_index, &file_width, &file_height,
                                        &color_mode, NULL);
        // An image of another size stays unread: playback stops on it. An image that cannot be
        // read is passed over and leaves the previous picture in rgb, which is processed again.
        if (error == IM_ERR_NONE && (file_width != width || file_height != height)) return false;

        if (error == IM_ERR_NONE) error = imFileReadImageData(app->video_file, app->rgb, 1, APP_PACKED_RGB);
        app->frame_index += 1;
        int space = color_mode & 0xFF;
        if (error == IM_ERR_NONE && (space == IM_MAP || space == IM_GRAY || space == IM_BINARY)) {
            long palette[PALETTE_ROOM] = {};
            int palette_count = 0;
            imFileGetPalette(app->video_file, palette, &palette_count);
            app_expand_palette(app->rgb, width * height, 3, palette, palette_count);
        }
        if (app->frame_index >= app->frame_count) app->frame_index = 0;
        return true;
    }
    if (app->capture && imVideoCaptureLive(app->capture, -1)) {
        // A device frame of another size would not fit the buffers.
        int device_width = 0, device_height = 0;
        imVideoCaptureGetImageSize(app->capture, &device_width, &device_height);
        if (device_width != width || device_height != height) return false;
        // No new frame leaves the previous one in rgb, which is processed again.
        imVideoCaptureFrame(app->capture, app->rgb, APP_PACKED_RGB, 0);
        return true;
    }
    return false;
}

// Appends the frame to each open recording: the colour frame to the left, the grey image to the right.
void record_frame(AppData *app, int width, int height) {
    if (app->left_video)
        app_write_video_frame(&app->left_video, &app->left_video_used, width, height,
                              APP_PACKED_RGB, app->rgb);
    if (app->right_video)
        app_write_video_frame(&app->right_video, &app->right_video_used, width, height, IM_GRAY,
                              app->image->data[0]);
}

void update_status(AppData *app) {
    int now = (int)app_clock();
    if (now - fps_last_clock > 1000) {
        double fps = (double)(fps_frame_count * 1000) / (double)(now - fps_last_clock);
        IupSetfAttribute(app->status_label, "TITLE",
                         "fps: %3.2f\n\n focal length -> %lf \n\n pobs %lf %lf %lf\n\n %lf %lf %lf\n  %lf %lf %lf\n %lf %lf %lf\n\n %lf %lf %lf \n\n",
                         fps, -focal_length, pobs[0], pobs[1], pobs[2],
                         camera_rotation[0], camera_rotation[1], camera_rotation[2],
                         camera_rotation[3], camera_rotation[4], camera_rotation[5],
                         camera_rotation[6], camera_rotation[7], camera_rotation[8],
                         camera_translation[0], camera_translation[1], camera_translation[2]);
        fps_frame_count = 1;
        fps_last_clock = now;
    }
    fps_frame_count += 1;
}

}  // namespace

long app_clock_ms(void) {
    return (long)std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - program_start)
        .count();
}

long (*app_clock)(void) = app_clock_ms;

int app_idle_cb(void) {
    AppData *app = (AppData *)IupGetGlobal("APP_DATA");
    if (!app || !app->image || !app->rgb) return IUP_DEFAULT;

    int w = app->image->width, h = app->image->height;
    if (!obtain_frame(app, w, h)) return IUP_DEFAULT;
    record_frame(app, w, h);

    app_frame_hook(app->rgb, app->image, app->options, app->hook_params[0], app->hook_params[1],
                   app->hook_params[2], app->hook_params[3]);

    size_t pixels = (size_t)w * (size_t)h;
    std::vector<unsigned char> red(pixels), green(pixels), blue(pixels);
    std::vector<Segment> segments(SEGMENT_ROOM);
    std::vector<ImagePoint> image_points(IMAGE_POINT_ROOM);

    for (size_t i = 0; i < pixels; i++) {
        red[i] = app->rgb[3 * i];
        green[i] = app->rgb[3 * i + 1];
        blue[i] = app->rgb[3 * i + 2];
    }
    app_make_grey(w, h, red.data(), green.data(), blue.data());

    // The engine draws on the active canvas, which goes to the right canvas's window.
    cdCanvas *canvas = cdCreateCanvas(cdContextIup(), app->right_canvas);
    cdActivate(canvas);

    if (detect_enabled) {
        int n = app_detect_lines(h, w, red.data(), green.data(), blue.data(), segments.data(),
                                 detect_threshold);
        locate_pattern(n, segments.data(), image_points.data(), h, w, red.data(), green.data(),
                       blue.data(), overlay_modelview, overlay_projection);
        pose_valid = 1;
    }

    app_left_repaint_cb(app->left_canvas);

    if (canvas) cdKillCanvas(canvas);

    update_status(app);
    return IUP_DEFAULT;
}

int app_detect_lines(int height, int width, unsigned char *, unsigned char *green, unsigned char *,
                     Segment *segments, int threshold) {
    std::vector<unsigned char> edges((size_t)width * (size_t)height);
    linedet_setup(width, height, 10, 10);
    linedet_edge_filter(green, threshold, edges.data());
    int n = detect_segments(edges.data(), 20.0, segments, 1.0, 0, NULL, SEGMENT_ROOM);
    linedet_free();
    return n;
}

void app_expand_palette(unsigned char *data, int count, int step, const long *palette,
                        int palette_count) {
    // Indices at or beyond the palette's count expand to black.
    unsigned char red[PALETTE_ROOM] = {}, green[PALETTE_ROOM] = {}, blue[PALETTE_ROOM] = {};
    if (palette_count > PALETTE_ROOM) palette_count = PALETTE_ROOM;
    for (int i = 0; i < palette_count; i++) imColorDecode(&red[i], &green[i], &blue[i], palette[i]);

    // Backwards, so that the expansion can happen in place.
    for (long i = (long)count - 1; i >= 0; i--) {
        unsigned char index = data[i];
        unsigned char *target = data + (long)step * i;
        target[0] = red[index];
        target[1] = green[index];
        target[2] = blue[index];
    }
}

void app_make_grey(int width, int height, unsigned char *red, unsigned char *green,
                   unsigned char *blue) {
    size_t pixels = (size_t)width * (size_t)height;
    for (size_t i = 0; i < pixels; i++) {
        int v = (int)(green[i] * 0.587);
        blue[i] = (unsigned char)(255 - v);
        green[i] = blue[i];
        red[i] = green[i];
    }
}

void app_rgb_to_grey(const unsigned char *rgb, imImage *image) {
    unsigned char *grey = (unsigned char *)image->data[0];
    size_t pixels = (size_t)image->width * (size_t)image->height;
    for (size_t i = 0; i < pixels; i++)
        grey[i] = (unsigned char)(0.2999 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2]);
}

void app_image_hook(imImage *, int *, int, int, int, int) {}

void app_frame_hook(unsigned char *, imImage *, int *, int, int, int, int) {}
