// The calibrated camera and what is derived from it: projection, camera
// centre and the OpenGL matrices of the overlay.
#pragma once

#include "engine/types.h"

// The current camera. focal_length is left zero or negative by the
// calibration (the pattern lies at negative camera z); R is row-major.
extern double focal_length;
extern double camera_rotation[9];
extern double camera_translation[3];
// Camera centre in pattern coordinates, -R^T T.
extern double pobs[3];

// Image point (centred pixels) of a pattern point.
void project_point(double f, const double T[3], const double R[9], ModelPoint P, double out[2]);
// X and Y of the point at height out->Z whose image is p; out->Z is kept.
void back_project_point(double f, const double T[3], const double R[9], ImagePoint p,
                        ModelPoint* out);
// The camera centre -R^T T.
void camera_position(const double T[3], const double R[9], double out[3]);
// [R T; 0 0 0 1], column-major.
void modelview_matrix(const double T[3], const double R[9], double out[16]);
// Symmetric perspective frustum (column-major) for a w x h image seen at
// focal length fp.
void frustum_matrix(double fp, double near, double far, int w, int h, double out[16]);
