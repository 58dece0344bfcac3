/*
 * Calibrates a camera from world-image point pairs: a DLT fit supplies the starting eye and a
 * ground target, then damped-Newton steps move eye X, Y, Z and target X, Y to lower the summed
 * squared residual. Each error evaluation builds the look-at direction, writes two equations per
 * pair into a table and fits s0, s1 by a 2 x 2 solve. Every solve goes through the shared
 * linsys_matrix and linsys_rhs, so a result must be read from linsys_rhs before the next
 * evaluation. The refinement keeps its derivatives, errors and damping in module globals between
 * steps.
 */
#include "engine/lookat_calibration.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/calibration.h"
#include "engine/damped_newton.h"
#include "engine/linear_solver.h"
#include "engine/matching.h"
#include "engine/projection_matrix.h"

// Derivatives at the accepted point, error of the latest trial, lowest error so far, and the
// damping REFINE_RESUME restarts from.
double lookat_hessian[25];
double lookat_gradient[5];
double lookat_error_now;
double lookat_error_best;
double lookat_damping_saved;

namespace {

constexpr int kParams = 5;

using namespace damped_newton;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Viewing direction d and the factors of the prediction.
struct LookAt {
    double dx, dy, dz;
    double a1, a2, a3, a4, a5;

    LookAt(ModelPoint E, ModelPoint T)
    {
        double d[3] = {T.X - E.X, T.Y - E.Y, T.Z - E.Z};
        vec3_normalize(d);
        dx = d[0];
        dy = d[1];
        dz = d[2];
        const double k = 1 / dz;
        // a1 to a5 are the terms that multiply s0 and s1 once h and h x d are expanded: h . v = s0
        // (vx - vz a4) + s1 (vy - vz a5). k divides by dz.
        a1 = dy * dy * k + dz;
        a2 = dx * dy * k;
        a3 = dx * dx * k + dz;
        a4 = dx * k;
        a5 = dy * k;
    }
};

// Rows of the linear fit of s0 and s1: the x equations of the pairs, then the y equations.
struct CoefficientTable {
    std::array<std::array<double, 2>, 2 * LOOKAT_MAX_PAIRS> A;
    std::array<double, 2 * LOOKAT_MAX_PAIRS> b;
    int rows = 0;
};

// Fills the table and solves for (s0, s1), which it leaves in linsys_rhs[0] and [1] (not
// numbers when the fit fails). Returns the solve's result.
int fit_coefficients(const LookAt& c, ModelPoint E, int n, const ModelPoint* world,
                     const ImagePoint* image, CoefficientTable& t)
{
    t.rows = 2 * n;
    for (int i = 0; i < n; ++i) {
        const double vx = world[i].X - E.X, vy = world[i].Y - E.Y, vz = world[i].Z - E.Z;
        // w is the perspective division 1 / (d . v), so row i predicts x = s0 A[i][0] + s1
        // A[i][1], and row n + i predicts y the same way.
        const double w = 1 / (c.dx * vx + c.dy * vy + c.dz * vz);
        t.A[i] = {(vx - vz * c.a4) * w, (vy - vz * c.a5) * w};
        t.b[i] = image[i].x;
        t.A[n + i] = {(vx * c.a2 - vy * c.a3 + c.dy * vz) * w,
                      (vx * c.a1 - vy * c.a2 - c.dx * vz) * w};
        t.b[n + i] = image[i].y;
    }
    // The 2 x 2 normal equations are formed here because least_squares takes rows five wide; with
    // n = 0 every sum is 0 and the solve rejects the system.
    for (int j = 0; j < 2; ++j) {
        double r = 0.0;
        for (int l = 0; l < 2; ++l) {
            double s = 0.0;
            for (int k = 0; k < t.rows; ++k)
                s += t.A[k][l] * t.A[k][j];
            linsys_matrix[j][l] = s;
        }
        for (int k = 0; k < t.rows; ++k)
            r += t.A[k][j] * t.b[k];
        linsys_rhs[j] = r;
    }
    const int solved = solve_linear(2, linsys_matrix, linsys_rhs);
    if (!solved) {
        linsys_rhs[0] = kNaN;
        linsys_rhs[1] = kNaN;
    }
    return solved;
}

bool pairs_fit(int n)
{
    return n >= 0 && n <= LOOKAT_MAX_PAIRS;
}

// Parameter vector (E.X, E.Y, E.Z, T.X, T.Y); T.Z is carried along unchanged.
using Params = std::array<double, kParams>;

Params params_of(ModelPoint E, ModelPoint T)
{
    return {E.X, E.Y, E.Z, T.X, T.Y};
}

double error_at(const Params& p, double tz, int n, const ModelPoint* world, const ImagePoint* image)
{
    return lookat_error({p[0], p[1], p[2]}, {p[3], p[4], tz}, n, world, image);
}

}  // namespace

double lookat_error(ModelPoint eye, ModelPoint target, int n, const ModelPoint* world,
                    const ImagePoint* image)
{
    if (!pairs_fit(n))
        return kNaN;
    const LookAt c(eye, target);
    CoefficientTable t;
    if (!fit_coefficients(c, eye, n, world, image, t))
        return kNaN;
    const double s0 = linsys_rhs[0], s1 = linsys_rhs[1];
    double total = 0.0;
    for (int k = 0; k < t.rows; ++k) {
        const double r = s0 * t.A[k][0] + s1 * t.A[k][1] - t.b[k];
        total += r * r;
    }
    return total;
}

void lookat_derivatives(ModelPoint eye, ModelPoint target, double H[25], double g[5], int n,
                        const ModelPoint* world, const ImagePoint* image, double e0)
{
    const Params p0 = params_of(eye, target);
    const double tz = target.Z;
    const double h = kStep;
    // Error at p0 + a h e_i + b h e_j.
    auto E = [&](int i, double a, int j = 0, double b = 0.0) {
        Params p = p0;
        p[i] += a * h;
        p[j] += b * h;
        return error_at(p, tz, n, world, image);
    };

    // This costs 60 error evaluations, each with its own 2 x 2 solve: 10 for the gradient, 10 for
    // the diagonal and 4 for each of the 10 pairs.
    for (int i = 0; i < kParams; ++i) {
        const double plus = E(i, 1);
        g[i] = (plus - E(i, -1)) * kDiff;
    }
    for (int i = 0; i < kParams; ++i) {
        // The diagonal is probed at plus and minus 2h, so its stencil spans 2h per axis like the
        // mixed terms and one factor kDiff2 scales both; e0 must be the unperturbed error.
        const double plus = E(i, 2);
        H[i * kParams + i] = (E(i, -2) + (plus - 2 * e0)) * kDiff2;
    }
    for (int i = 0; i < kParams; ++i) {
        for (int j = i + 1; j < kParams; ++j) {
            const double pp = E(i, 1, j, 1);
            const double pm = E(i, 1, j, -1);
            const double mp = E(i, -1, j, 1);
            const double mm = E(i, -1, j, -1);
            H[i * kParams + j] = H[j * kParams + i] = ((pp - pm) - (mp - mm)) * kDiff2;
        }
    }
}

double lookat_refine_step(ModelPoint* eye, ModelPoint* target, double* lambda, int n,
                          const ModelPoint* world, const ImagePoint* image)
{
    // Both start codes re-evaluate the error and derivatives at the given point, then go on to
    // take a step; they differ only in the starting damping.
    if (*lambda == REFINE_START || *lambda == REFINE_RESUME) {
        *lambda = *lambda == REFINE_START ? kLambdaStart : lookat_damping_saved;
        lookat_error_now = lookat_error(*eye, *target, n, world, image);
        lookat_error_best = lookat_error_now;
        lookat_derivatives(*eye, *target, lookat_hessian, lookat_gradient, n, world, image,
                           lookat_error_now);
    } else if (*lambda == REFINE_QUERY) {
        return lookat_error_now;
    }
    const double lam = *lambda;

    // Marquardt's damping on the diagonal of the full Hessian.
    for (int i = 0; i < kParams; ++i) {
        for (int j = 0; j < kParams; ++j)
            linsys_matrix[i][j] = lookat_hessian[i * kParams + j];
        // The system solved is (H + lam diag H) delta = g, and delta is then subtracted from the
        // parameters.
        linsys_matrix[i][i] *= 1 + lam;
        linsys_rhs[i] = lookat_gradient[i];
    }
    const bool solved = solve_linear(kParams, linsys_matrix, linsys_rhs) == 1;

    // A failed solve gives no step; a trial error that is not a number is no improvement.
    // Either way the trial is rejected.
    bool accepted = false;
    ModelPoint E1 = *eye, T1 = *target;
    if (solved) {
        // The step is read out of linsys_rhs before lookat_error runs, because that call
        // overwrites the shared system.
        E1 = {eye->X - linsys_rhs[0], eye->Y - linsys_rhs[1], eye->Z - linsys_rhs[2]};
        T1 = {target->X - linsys_rhs[3], target->Y - linsys_rhs[4], target->Z};
        lookat_error_now = lookat_error(E1, T1, n, world, image);
        // If the starting error is not a number, the best error stays not a number and no trial is
        // accepted, so lambda only grows.
        accepted = lookat_error_now < lookat_error_best;
    }

    if (accepted) {
        *lambda = lam * 0.1;
        lookat_error_best = lookat_error_now;
        *eye = E1;
        *target = T1;
        lookat_derivatives(E1, T1, lookat_hessian, lookat_gradient, n, world, image,
                           lookat_error_now);
    } else {
        *lambda = lam * 10;
        lookat_error_now = lookat_error_best;
    }
    lookat_damping_saved = *lambda;
    return lookat_error_now;
}

void lookat_camera(ModelPoint eye, ModelPoint target, int n, const ModelPoint* world,
                   const ImagePoint* image, double camera[12], double up[3])
{
    if (!pairs_fit(n))
        return;
    const LookAt c(eye, target);
    CoefficientTable t;
    fit_coefficients(c, eye, n, world, image, t);
    const double s0 = linsys_rhs[0], s1 = linsys_rhs[1];

    // Rows h, h x d and d.
    camera[0] = s0;
    camera[1] = s1;
    // camera[2] makes h perpendicular to d, since s0 dx + s1 dy + camera[2] dz = 0.
    camera[2] = -(c.dx * s0 + c.dy * s1) / c.dz;
    camera[4] = c.dz * camera[1] - c.dy * camera[2];
    camera[5] = c.dx * camera[2] - c.dz * camera[0];
    camera[6] = c.dy * camera[0] - c.dx * camera[1];
    camera[8] = c.dx;
    camera[9] = c.dy;
    camera[10] = c.dz;
    up[0] = camera[4];
    up[1] = camera[5];
    up[2] = camera[6];
    vec3_normalize(up);
    for (int r = 0; r < 3; ++r) {
        double* row = camera + 4 * r;
        // With a fourth column of -row . E, a row applied to homogeneous W gives row . (W - E) =
        // row . v.
        row[3] = -(eye.X * row[0] + eye.Y * row[1] + eye.Z * row[2]);
    }
}

int calibrate_3d(int n, const ModelPoint* world, const ImagePoint* image, double dlt[12],
                 double camera[12], ModelPoint* eye, ModelPoint* target, double up[3])
{
    if (n < DLT_MIN_PAIRS || n > LOOKAT_MAX_PAIRS)
        return 0;
    if (!fit_projection_dlt(n, world, image, dlt))
        return 0;

    // Unit viewing row; points in front of the camera get a negative third coordinate.
    const double s = std::sqrt(dlt[8] * dlt[8] + dlt[9] * dlt[9] + dlt[10] * dlt[10]);
    for (int i = 0; i < 12; ++i)
        dlt[i] /= -s;

    double O[3];
    if (!projection_centre(dlt, O))
        return 0;
    *eye = {O[0], O[1], O[2]};
    // The X and Y left in linsys_rhs are copied into the target at once, before the refinement's
    // solves reuse the shared system.
    backproject_solve(dlt, ImagePoint{0.0, 0.0, 0}, linsys_rhs);
    *target = {linsys_rhs[0], linsys_rhs[1], 0.0};

    double lambda = REFINE_START;
    double e = lookat_refine_step(eye, target, &lambda, n, world, image);
    double lambda_prev, diff;
    // A rejected step returns the previous error (diff 0) and multiplies lambda by ten, so lambda
    // >= lambda_prev keeps the loop going through rejections; for example, lambda 0.01 becomes
    // 0.1.
    do {
        lambda_prev = lambda;
        const double e_prev = e;
        e = lookat_refine_step(eye, target, &lambda, n, world, image);
        diff = std::fabs(e_prev - e);
        // Stop after an accepted step that barely changed the error, or when the damping
        // leaves its range.
    } while ((diff >= kMinChange || lambda >= lambda_prev) && lambda >= kMinLambda
             && lambda <= kMaxLambda);

    lookat_camera(*eye, *target, n, world, image, camera, up);
    return 1;
}
