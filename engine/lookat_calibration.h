// General camera calibration from non-coplanar point pairs: a DLT fit gives a first camera, which
// is then described as a look-at camera (eye, target on the ground, two linear coefficients for
// focal length and roll) and refined by damped Newton over eye X, Y, Z and target X, Y.
//
// Look-at camera: d = unit(T - E); h = s0 (1, 0, -dx/dz) + s1 (0, 1, -dy/dz); a world point W,
// v = W - E, is seen at x = (h . v) / (d . v), y = ((h x d) . v) / (d . v). The coefficients s0,
// s1 are fitted linearly at every evaluation, so the search has five parameters.
#pragma once

#include "engine/types.h"

// Most pairs a look-at fit takes: its table holds two rows per pair.
constexpr int LOOKAT_MAX_PAIRS = 128;

// Refinement state, kept between steps (one refinement at a time).
extern double lookat_hessian[25];
extern double lookat_gradient[5];
extern double lookat_error_now;
extern double lookat_error_best;
extern double lookat_damping_saved;

// Fit, refinement and camera output. Returns 1 when the refinement ran, 0 when the DLT fit or
// its camera-centre solve failed; n outside 6..128 is refused with 0 before anything is touched.
int calibrate_3d(int n, const ModelPoint* world, const ImagePoint* image, double dlt[12],
                 double camera[12], ModelPoint* eye, ModelPoint* target, double up[3]);

// Sum of squared residuals after the linear fit of s0, s1, which are left in linsys_rhs[0] and
// [1]. Not a number when the coefficients cannot be fitted (singular 2 x 2 system, n outside
// 0..128); then s0 and s1 are not numbers either.
double lookat_error(ModelPoint eye, ModelPoint target, int n, const ModelPoint* world,
                    const ImagePoint* image);

// Central-difference gradient g and Hessian H (row-major) of the error in (E.X, E.Y, E.Z, T.X,
// T.Y); e0 is the error at (eye, target).
void lookat_derivatives(ModelPoint eye, ModelPoint target, double H[25], double g[5], int n,
                        const ModelPoint* world, const ImagePoint* image, double e0);

// One damped-Newton step with the shared step protocol (*lambda: REFINE_START, REFINE_RESUME,
// REFINE_QUERY or the damping). Returns the lowest error so far.
double lookat_refine_step(ModelPoint* eye, ModelPoint* target, double* lambda, int n,
                          const ModelPoint* world, const ImagePoint* image);

// The look-at camera as a 3 x 4 matrix (rows h, h x d, d) and its up vector unit(h x d).
void lookat_camera(ModelPoint eye, ModelPoint target, int n, const ModelPoint* world,
                   const ImagePoint* image, double camera[12], double up[3]);
