// Video capture: skeleton.
#include "platform/imaging/im_internal.h"
#include "platform/imaging/im_capture_test.h"

struct imVideoCapture {};

imVideoCapture *imVideoCaptureCreate(void) { return nullptr; }
void imVideoCaptureDestroy(imVideoCapture *vc) { delete vc; }
int imVideoCaptureDeviceCount(void) { return 0; }
const char *imVideoCaptureDeviceDesc(int) { return nullptr; }
int imVideoCaptureConnect(imVideoCapture *, int device) { return device == -1 ? -1 : 0; }
void imVideoCaptureDisconnect(imVideoCapture *) {}
int imVideoCaptureLive(imVideoCapture *, int) { return 0; }
int imVideoCaptureFrame(imVideoCapture *, unsigned char *, int, int) { return 0; }
void imVideoCaptureGetImageSize(imVideoCapture *, int *width, int *height) {
    if (width) *width = 0;
    if (height) *height = 0;
}
int imVideoCaptureDialogCount(imVideoCapture *) { return 0; }
const char *imVideoCaptureDialogDesc(imVideoCapture *, int) { return nullptr; }
int imVideoCaptureShowDialog(imVideoCapture *, int, void *) { return 0; }

void imVideoCaptureTestInstall(int, imCaptureTestFrameFunc, void *, int) {}
void imVideoCaptureTestUninstall(void) {}
void imVideoCaptureTestUnplug(int) {}
void imVideoCaptureSetDialogResponder(imCaptureDialogResponder, void *) {}
