// Coplanar camera calibration (Tsai) and the damped-Newton refinement of the
// focal length and Tz.
//
// Camera: for a pattern point (X, Y, 0), xc = r1 X + r2 Y + Tx,
// yc = r4 X + r5 Y + Ty, zc = r7 X + r8 Y + Tz and the image point is
// (f xc / zc, f yc / zc), centred pixels. R is row-major r1..r9.
#pragma once

#include "engine/types.h"

// Most pairs the stages' tables hold.
constexpr int CALIB_MAX_PAIRS = 250;
constexpr int CALIB_MAX_ROWS = 500;

// First-stage solution: r1/Ty, r2/Ty, Tx/Ty, r4/Ty, r5/Ty.
extern double calib_u[5];

// Full calibration of n pairs (1..250); the focal length it leaves is zero or
// negative. Returns 0 when a least-squares stage fails (or n is out of range,
// then nothing is touched).
int calibrate_coplanar(int n, const ModelPoint* world, const ImagePoint* image,
                       double* f, double T[3], double R[9]);
int calib_solve_u(int n, const ModelPoint* world, const ImagePoint* image);
void calib_compute_t(int n, const ModelPoint* world, const ImagePoint* image, double T[3]);
void calib_compute_r(const double T[3], double R[9]);
int calib_approx_f_tz(int n, const ModelPoint* world, const ImagePoint* image,
                      double* f, double T[3], const double R[9]);

// Calibration for a focal length that is already known; no refinement.
int calibrate_coplanar_known_f(int n, const ModelPoint* world, const ImagePoint* image,
                               double f, double T[3], double R[9]);
int calib_tz_known_f(int n, const ModelPoint* world, const ImagePoint* image,
                     double f, double T[3], const double R[9]);

// Refinement state, kept between steps.
extern double refine_error;
extern double refine_best_error;
extern double refine_lambda;
extern double refine_hessian[4];
extern double refine_gradient[2];
// Steps the last calib_refine took (it stops at 1000).
extern int refine_steps;

// Damping codes of a refinement step.
constexpr double REFINE_START = -2.0;
constexpr double REFINE_RESUME = -1.0;
constexpr double REFINE_QUERY = 0.0;

// Refines f and Tz in place with R, Tx and Ty fixed; a focal length that starts at zero or
// below stays there. Always returns 1.
int calib_refine(int n, const ModelPoint* world, const ImagePoint* image,
                 double* f, double T[3], const double R[9]);
// One damped-Newton step; returns the best error after it.
double calib_refine_step(double* f, double T[3], double* lambda, int n,
                         const ModelPoint* world, const ImagePoint* image, const double R[9]);
// Sum of squared reprojection residuals, pixels squared.
double reprojection_error(double f, const double T[3], int n, const ModelPoint* world,
                          const ImagePoint* image, const double R[9]);
// Central-difference gradient and Hessian of the error in (f, Tz); E0 is the
// error at (f, T) and is returned.
double error_derivatives(double f, const double T[3], double H[4], double g[2], int n,
                         const ModelPoint* world, const ImagePoint* image, const double R[9],
                         double E0);
