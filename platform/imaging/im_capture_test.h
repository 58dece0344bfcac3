// Test backend of the capture functions: devices that serve generated frames through the same
// capture thread and locking as the real ones. Tests install it; the program never does.
//
// While installed, the device list holds only the test devices ("<i> - Test Camera <i+1>"),
// each offering the frame sizes 640x480, 320x240 and 160x120 (640x480 at connection). Install
// before creating capture objects; uninstall after destroying them.
#pragma once

// Fills one frame of width * height packed RGB, top row first (as a camera delivers it).
// frame_number counts the frames of the device since connection, from 0. Runs on the capture
// thread.
typedef void (*imCaptureTestFrameFunc)(int device, int frame_number, int width, int height,
                                       unsigned char *rgb, void *user);

// Installs device_count test devices (0 to 50; with 0 no capture object can be created, as on a
// machine without a camera). generator may be null: the default frame is a
// grey level (frame_number % 256) everywhere, with a white top-left pixel. A new frame is made
// every interval_ms milliseconds (at least 1).
void imVideoCaptureTestInstall(int device_count, imCaptureTestFrameFunc generator, void *user,
                               int interval_ms);

// Goes back to the real devices.
void imVideoCaptureTestUninstall(void);

// Makes a test device disappear, as an unplugged camera does: live capture ends and connecting
// it fails until it is installed again.
void imVideoCaptureTestUnplug(int device);

// Answers the capture layer's own configuration dialogs without a window. The responder gets the
// dialog's title, its choices and the current choice, and gives the chosen index or -1 for
// cancel. Null shows the real dialogs again.
typedef int (*imCaptureDialogResponder)(const char *title, int count, const char *const *choices,
                                        int current, void *user);
void imVideoCaptureSetDialogResponder(imCaptureDialogResponder responder, void *user);
