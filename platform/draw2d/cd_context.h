// How a layer adds a kind of canvas to the drawing layer. A context is a static table of hooks;
// the drawing layer keeps the pixels and does all the drawing, the context only says how big a
// canvas on its data is, what it starts with, and where the finished picture goes.
//
// Rasters passed to the hooks are packed RGB, three bytes per pixel, bottom row first, with no
// row padding: width * height * 3 bytes (what glDrawPixels takes as GL_RGB with an unpack
// alignment of 1).
#pragma once

struct cdContext {
    // Opens a canvas on the data given to cdCreateCanvas: sets *width and *height and the
    // per-canvas *state. Returns 0 to refuse the data (cdCreateCanvas then gives null and no
    // other hook is called). Sizes below 1 or above 32767 are refused by the drawing layer,
    // which then calls kill with a null raster so that the state is released.
    int (*create)(void* data, int* width, int* height, void** state);

    // Fills the initial picture of a new canvas; may be null, then the canvas starts white.
    void (*load)(void* state, unsigned char* rgb, int width, int height);

    // Called once, from cdKillCanvas, with the finished picture (or a null raster when the
    // canvas never opened); the context then releases its state.
    void (*kill)(void* state, const unsigned char* rgb, int width, int height);
};
