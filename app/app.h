// The capture application: its record, its shared state and every action the toolkit calls.
#pragma once

#include "engine/types.h"
#include "platform/gui/iup.h"
#include "platform/imaging/im.h"

#include <cstddef>

// The toolkit calls each callback with its own argument list; it stores them all as Icallback.
template <class Function>
inline Icallback app_callback(Function function) {
    return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(function));
}

// Packed RGB bytes, rows bottom-up: the colour mode of the frame buffer.
constexpr int APP_PACKED_RGB = static_cast<int>(IM_RGB) | static_cast<int>(IM_PACKED);

// The one application record; owned by the dialog from its creation to the exit action.
struct AppData {
    imFile *video_file;          // input video file, or none
    imVideoCapture *capture;     // capture object, or none when no device was found at start-up
    int frame_count;             // images in video_file
    int frame_index;             // next image to read; -1 while playback is stopped
    imImage *image;              // grey image of the frame size (width and height are the frame size)
    unsigned char *rgb;          // packed RGB frame, width * height * 3, rows bottom-up
    imFile *right_video;         // recording of the right view, or none
    imFile *left_video;          // recording of the left view, or none
    int right_video_used;        // 1 once the right recording holds a frame
    int left_video_used;         // 1 once the left recording holds a frame
    Ihandle *left_canvas;
    Ihandle *right_canvas;
    Ihandle *status_label;
    Ihandle *configure_button;
    Ihandle *configure_item;
    Ihandle *run_toggle;         // never created: attribute changes on it have no effect
    Ihandle *run_item;
    int options[3];
    int hook_params[4];
};

// Shell state, written by the slider and the detection toggle.
extern int detect_threshold;
extern int detect_enabled;

// Frame pump state.
extern int pose_valid;
extern double overlay_modelview[16];
extern double overlay_projection[16];
extern int fps_frame_count;
extern int fps_last_clock;

// Milliseconds since the program started; the frame rate is measured with it. Replaceable so that
// the frame-rate arithmetic can be checked against a known clock.
extern long (*app_clock)(void);
long app_clock_ms(void);

// Name of the file that every slider callback appends the threshold to.
extern const char *const APP_THRESHOLD_FILE;

// Shell.
void app_create_dialog(void);
Ihandle *app_create_toolbar(AppData *app);
int adjust_threshold_cb(Ihandle *self, double value);
// The toolkit passes the toggle's new state, which the flag does not need.
int app_detect_cb(Ihandle *self, int state = 0);
int app_option1_cb(Ihandle *self);
int app_option2_cb(Ihandle *self);
int app_option3_cb(Ihandle *self);

// Sources.
void app_update_controls(AppData *app);
void app_prepare_buffers(AppData *app);
int app_capture_cb(Ihandle *self);
int app_connect_cb(Ihandle *self);
int app_configure_cb(Ihandle *self);
int app_open_cb(Ihandle *self);

// Frame pump.
int app_idle_cb(void);
int app_detect_lines(int height, int width, unsigned char *red, unsigned char *green,
                     unsigned char *blue, Segment *segments, int threshold);
void app_expand_palette(unsigned char *data, int count, int step, const long *palette,
                        int palette_count);
void app_make_grey(int width, int height, unsigned char *red, unsigned char *green,
                   unsigned char *blue);
void app_rgb_to_grey(const unsigned char *rgb, imImage *image);
void app_image_hook(imImage *image, int *options, int p1, int p2, int p3, int p4);
void app_frame_hook(unsigned char *rgb, imImage *image, int *options, int p1, int p2, int p3,
                    int p4);

// Display.
int app_resize_cb(Ihandle *canvas, int width, int height);
void app_setup_view(int width, int height);
// The toolkit passes the canvas's scroll position, which the repaint does not use.
int app_left_repaint_cb(Ihandle *canvas, float posx = 0, float posy = 0);
int app_right_repaint_cb(Ihandle *canvas, float posx = 0, float posy = 0);
int app_repaint(Ihandle *canvas, int left);
void app_setup_lighting(void);
void app_draw_overlay(int left, int *options, int p1, int p2, int p3, int p4,
                      const double *modelview, const double *projection, int valid);

// Menu and its actions.
void app_create_menu(AppData *app);
int app_leftimage_cb(Ihandle *self);
int app_rightimage_cb(Ihandle *self);
void app_save_image(imImage *image, const unsigned char *rgb);
int app_leftvideo_cb(Ihandle *self);
int app_rightvideo_cb(Ihandle *self);
int app_toggle_video(imFile **slot, int *used);
void app_close_video(imFile **slot, int *used);
void app_write_video_frame(imFile **slot, int *used, int width, int height, int color_mode,
                           const void *data);
int app_about_cb(Ihandle *self);
int app_exit_cb(Ihandle *self);
void app_exit_hook(void);
