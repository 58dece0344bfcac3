// Plane homography from point pairs, and synthetic pairs from a homography.
#pragma once

#include "engine/types.h"

// The last fitted homography h0..h8 (row by row): pattern plane (X, Y) to
// centred image point, x = (h0 X + h1 Y + h2) / d, y = (h3 X + h4 Y + h5) / d,
// d = h6 X + h7 Y + h8.
extern double homography[9];

// Most pairs that enter one fit.
constexpr int HOMOGRAPHY_MAX_PAIRS = 200;

// Least-squares homography of the first k pairs (at most 200), scaled so
// that d = 1 at the centroid of their pattern points. Returns the solve's
// result; H is written either way (nine zeros when no pair enters).
// Overwrites the shared linear system.
int fit_homography(double H[9], int k, const ModelPoint* world, const ImagePoint* image);

// A grid of nx by ny points over the rectangle (x0, y0)-(x1, y1), each mapped
// through H; entry i * ny + j is column i, point j. Writes only X, Y of world
// and x, y of image.
void homography_grid(double x0, double y0, double x1, double y1, const double H[9],
                     int nx, int ny, ModelPoint* world, ImagePoint* image);
