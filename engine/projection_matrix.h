// A general pinhole camera as a 3 x 4 projection matrix (12 doubles, row-major): fit from
// non-coplanar point pairs, projection, back-projection into the world and vertical field of view.
//
// A world point (X, Y, Z) maps to (row 0 / row 2, row 1 / row 2), each row applied to
// (X, Y, Z, 1), in centred pixels. All solves go through the shared linear system.
#pragma once

#include "engine/types.h"

// Most pairs a fit takes: its table holds two rows per pair.
constexpr int DLT_MAX_PAIRS = 128;
// Fewest pairs that can fix the eleven degrees of freedom of a camera matrix.
constexpr int DLT_MIN_PAIRS = 6;

// Direct linear transform with the constraint that the world centroid gets third homogeneous
// coordinate 1. Returns the result of the 13 x 13 solve and writes P in both cases; n outside
// 6..128 is refused with 0 and P is left untouched (below six pairs the rounding of a singular
// system could pass the solver's pivot test and report a made-up camera).
int fit_projection_dlt(int n, const ModelPoint* world, const ImagePoint* image, double P[12]);

// out = (u / w, v / w); w is not tested.
void project_point_3x4(const double P[12], ModelPoint W, double out[2]);

// The point (X, Y, 0) seen at p: out = (X, Y, w) with P (X, Y, 0, 1) = w (x, y, 1).
// Returns the result of the 3 x 3 solve.
int backproject_solve(const double P[12], ImagePoint p, double out[3]);

// Camera centre O with P (O, 1) = 0, into out. Returns the result of the 3 x 3 solve.
int projection_centre(const double P[12], double out[3]);

// Ground point (X, Y, 0) seen at p.
void backproject_plane(const double P[12], ImagePoint p, ModelPoint* out);
// Point of the plane Z = z seen at p.
void backproject_height(const double P[12], ImagePoint p, double z, ModelPoint* out);
// Point seen at p that stands above the ground point seen at foot (the point of the viewing ray
// through p nearest to the vertical through that ground point).
void backproject_above(const double P[12], ImagePoint p, ImagePoint foot, ModelPoint* out);

// Angle in degrees between the rays from eye through the middles of the bottom and top edges of
// an image h pixels high, both turned to point along dir.
double vertical_fov(int h, const double P[12], ModelPoint eye, const double dir[3]);
