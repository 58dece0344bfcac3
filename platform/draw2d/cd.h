// 2D drawing on canvases: CD's coordinates (origin at the bottom-left pixel, y up), colours
// 0x00RRGGBB, no antialiasing. All drawing goes to the active canvas; with none active it is
// a no-op.
#pragma once

struct cdCanvas;
struct cdContext; // defined in platform/draw2d/cd_context.h, for layers that add a context

constexpr int CD_OK = 0;
constexpr int CD_ERROR = -1;
constexpr int CD_QUERY = -1; // cdForeground / cdLineWidth: report the value, change nothing

constexpr long CD_BLACK = 0x000000;
constexpr long CD_WHITE = 0xFFFFFF;

// Data for a cdContextImageRGB canvas: three caller-owned byte planes of width * height,
// bottom row first (the pixel at column x, row y is element y * width + x). The canvas starts
// with the planes' contents; what was drawn is in the planes once the canvas is killed.
struct cdImageRGBData {
    int width;
    int height;
    unsigned char* red;
    unsigned char* green;
    unsigned char* blue;
};

// A context that draws into a cdImageRGBData raster, with no window.
cdContext* cdContextImageRGB();

// A new canvas of the given context on its data; null when the context refuses the data.
// A new canvas has foreground black and line width 1; it is not active.
cdCanvas* cdCreateCanvas(cdContext* context, void* data);

// Makes the canvas the target of drawing. Null deactivates and gives CD_ERROR.
int cdActivate(cdCanvas* canvas);

// Finishes the canvas: its context receives the pixels, then the canvas is released.
// Killing the active canvas leaves none active. Null is ignored.
void cdKillCanvas(cdCanvas* canvas);

// Draws the part xmin..xmax, ymin..ymax (inclusive; an xmax or ymax of 0 is the last column or
// row) of an iw x ih RGB image, bottom row first, into the rectangle of w x h pixels whose
// bottom-left corner is (x, y), scaled by nearest neighbour. A w or h of 0 is the part's own
// size. Parts that lie off the image or the canvas are left out.
void cdPutImageRectRGB(int iw, int ih, const unsigned char* r, const unsigned char* g,
                       const unsigned char* b, int x, int y, int w, int h, int xmin, int xmax,
                       int ymin, int ymax);

// Sets the colour of lines and marks (0x00RRGGBB; the top byte is ignored) and returns the one
// before; CD_QUERY only returns it.
long cdForeground(long color);

// Sets the line width in pixels (at least 1) and returns the one before; CD_QUERY only returns it.
int cdLineWidth(int width);

// A line from (x1, y1) to (x2, y2), both end pixels included. One pixel wide, it has one pixel
// per column (per row when steep), the one nearest the exact line; a wider line covers the
// pixels within half the width of it (an even width reaches one pixel further up, or right).
void cdLine(int x1, int y1, int x2, int y2);

// The mark at (x, y): a star of size 10 (a plus and a cross through the pixel, 5 pixels each
// way), drawn 1 pixel wide in the foreground colour whatever the line width.
void cdMark(int x, int y);
