// Imaging layer: image and video files, images, palette colours and video capture.
//
// Files are sequences of numbered images. Reading goes through FFmpeg (AVI, MP4, MKV, MOV,
// animated GIF, and single images such as PNG, JPEG, BMP, PNM and TGA, each a one-image file);
// TIFF, with its pages, goes through libtiff. Rows are delivered bottom-up. Palette, grey and
// black-and-white images arrive as one index byte per pixel together with their palette; every
// other colour space arrives as RGB.
//
// Capture reaches the V4L2 capture nodes (/dev/video*) through libv4l2, which turns the common
// camera formats into RGB. A capture thread keeps the newest frame; imVideoCaptureFrame copies it
// under a lock without waiting.
//
// All functions report errors through the codes below (IM_ERR_NONE is 0) or an empty result;
// none of them crashes or reads outside a buffer on bad input.
#pragma once

// Colour modes: a colour space in the low byte, or-ed with flags. One enumeration, so that
// IM_RGB | IM_PACKED is a plain int.
enum imColorMode {
    IM_RGB = 0,    // red, green, blue
    IM_MAP = 1,    // palette indices
    IM_GRAY = 2,   // grey levels, 0 black to 255 white
    IM_BINARY = 3, // black (0) and white (1)

    IM_PACKED = 0x200, // RGB samples interleaved (R G B R G B ...); without it: three planes
};

// Sample types. Only bytes are read and written.
enum imDataType {
    IM_BYTE = 0,
};

// Error codes.
enum imErrorCodes {
    IM_ERR_NONE = 0,  // no error
    IM_ERR_OPEN,      // the file could not be opened or created
    IM_ERR_ACCESS,    // reading or writing failed (truncated file, disk full, ...)
    IM_ERR_FORMAT,    // not a file of a known format
    IM_ERR_DATA,      // the image (size, colour mode, index) cannot be read or held by the format
    IM_ERR_COMPRESS,  // the compression could not be decoded or encoded
    IM_ERR_MEM,       // not enough memory
};

struct imFile; // an open file, for reading or for writing

// An image in memory: planes of width * height samples, bottom row first. An RGB image has
// three planes (data[0] red, data[1] green, data[2] blue) in one block; the other colour spaces
// have one. Palette and grey images carry a palette of 0x00RRGGBB entries.
struct imImage {
    int width;
    int height;
    int color_space;   // IM_RGB, IM_MAP, IM_GRAY or IM_BINARY
    int data_type;     // IM_BYTE
    int has_alpha;     // always 0
    int depth;         // number of planes
    int line_size;     // bytes per row of a plane
    int plane_size;    // bytes per plane
    int size;          // bytes of all planes
    int count;         // pixels per plane
    void **data;       // depth plane pointers into one block
    long *palette;     // 256 entries
    int palette_count; // entries in use
};

// ---- Reading ----

// Opens a file for reading; empty (and *error set) when it cannot be opened or is of no known
// format. error may be null.
imFile *imFileOpen(const char *file_name, int *error);

// Closes a file opened for reading or writing; a written file is finished so that it plays.
// Accepts null.
void imFileClose(imFile *ifile);

// The file's format name (room for 10 bytes), its compression (room for 20 bytes) and its image
// count. Every pointer may be null.
void imFileGetInfo(imFile *ifile, char *format, char *compression, int *image_count);

// Makes image `index` the current image and gives its size, colour mode (colour space, or-ed
// with nothing) and data type. Any pointer may be null; outputs are left unchanged on failure.
// A video frame whose data does not decode still gives the stream's frame size; reading its
// data then fails with IM_ERR_COMPRESS.
int imFileReadImageInfo(imFile *ifile, int index, int *width, int *height, int *file_color_mode,
                        int *file_data_type);

// Reads the current image into data, rows bottom-up. With convert2bitmap and color_mode_flags
// IM_RGB | IM_PACKED: palette, grey and black-and-white images give one index byte per pixel
// (width * height bytes); all others give packed RGB (width * height * 3 bytes). Without
// IM_PACKED, RGB arrives as three planes.
int imFileReadImageData(imFile *ifile, void *data, int convert2bitmap, int color_mode_flags);

// The current image's palette: up to 256 entries of 0x00RRGGBB. A grey image has the grey ramp,
// a black-and-white image black and white; an RGB image has none (count 0).
void imFileGetPalette(imFile *ifile, long *palette, int *palette_count);

// ---- Writing ----

// Creates (or overwrites) a file in the given format, whatever the name's extension; empty (and
// *error set) when the format is unknown or the file cannot be created.
imFile *imFileNew(const char *file_name, const char *format, int *error);

// Declares the next image to write. Refused with IM_ERR_DATA when the format cannot hold the
// colour mode or size, or when a one-image format already holds its image.
int imFileWriteImageInfo(imFile *ifile, int width, int height, int user_color_mode,
                         int user_data_type);

// Writes the declared image from data (the layout imFileReadImageData gives for that colour
// mode; palette images use the grey ramp unless written through imFileSaveImage).
int imFileWriteImageData(imFile *ifile, void *data);

// Declares and writes a whole image, with its palette.
int imFileSaveImage(imFile *ifile, const imImage *image);

// The names of the formats that can be written ("AVI" first once registered). format_list needs
// room for 50 pointers to static texts.
void imFormatList(char **format_list, int *format_count);

// Adds "AVI" to the head of the format list. Calling it again changes nothing.
void imFormatRegisterAVI(void);

// ---- Images and colours ----

// A zeroed image with its planes; empty for sizes below 1 or unsupported colour spaces or types.
imImage *imImageCreate(int width, int height, int color_space, int data_type);

// Releases an image; accepts null.
void imImageDestroy(imImage *image);

// Splits a 0x00RRGGBB colour into its bytes.
void imColorDecode(unsigned char *red, unsigned char *green, unsigned char *blue, long color);

// ---- Video capture ----

struct imVideoCapture; // one capture object; connects one device at a time

// A capture object; empty when no capture device exists.
imVideoCapture *imVideoCaptureCreate(void);

// Disconnects and releases; accepts null.
void imVideoCaptureDestroy(imVideoCapture *vc);

// The number of devices found (the device list is made when the first capture object is created
// or when this is first called).
int imVideoCaptureDeviceCount(void);

// "<index> - <device name>", kept by the layer; empty for an index out of range.
const char *imVideoCaptureDeviceDesc(int device);

// Connects device `device`: 1 on success (also when it already was connected; another connected
// device is disconnected first), 0 on failure. With -1: the connected device's index, or -1.
int imVideoCaptureConnect(imVideoCapture *vc, int device);

// Stops live capture and disconnects the current device.
void imVideoCaptureDisconnect(imVideoCapture *vc);

// Switches live capture on (1) or off (0): 1 on success, 0 on failure (also when no device is
// connected). With -1: 1 while live, else 0. A device that disappears while live ends live
// capture; its last frame stays.
int imVideoCaptureLive(imVideoCapture *vc, int live);

// Copies the newest frame, rows bottom-up, as packed RGB (color_mode IM_RGB | IM_PACKED) into
// data (width * height * 3 bytes of the current image size). 1 when a frame that had not been
// copied before was copied; 0 otherwise, with data untouched. timeout: 0 does not wait; a
// positive value waits up to that many milliseconds for a new frame.
int imVideoCaptureFrame(imVideoCapture *vc, unsigned char *data, int color_mode, int timeout);

// The connected device's frame size; 0, 0 when there is none.
void imVideoCaptureGetImageSize(imVideoCapture *vc, int *width, int *height);

// The connected device's configuration dialogs: their number and titles (empty out of range).
int imVideoCaptureDialogCount(imVideoCapture *vc);
const char *imVideoCaptureDialogDesc(imVideoCapture *vc, int dialog);

// Shows configuration dialog `dialog` modally over the native parent window (the toolkit's
// window handle, or null): 1 when it was shown (also when the user kept the settings), 0 when it
// could not be shown or the device refused the new settings. Call it with live capture off.
int imVideoCaptureShowDialog(imVideoCapture *vc, int dialog, void *parent);
