#include "engine/calibration.h"

#include <cmath>

#include "engine/damped_newton.h"
#include "engine/linear_solver.h"

double calib_u[5];

double refine_error;
double refine_best_error;
double refine_lambda;
double refine_hessian[4];
double refine_gradient[2];

namespace {

// A ratio below this counts as zero when choosing the Ty formula.
constexpr double kSmallRatio = 1e-8;

using namespace damped_newton;
// A view square to the pattern leaves f and Tz inseparable: the error valley is flat and the
// loop would creep along it for seconds while the frame pump waits. Ordinary frames settle in a
// few dozen steps.
constexpr int kMaxRefineSteps = 1000;

// Row table in the layout least_squares takes.
struct LsqTable {
    double rows[CALIB_MAX_ROWS][5];
    double rhs[CALIB_MAX_ROWS];

    void set(int r, double rhs_value, double a, double b = 0.0, double c = 0.0,
             double d = 0.0, double e = 0.0)
    {
        rows[r][0] = a;
        rows[r][1] = b;
        rows[r][2] = c;
        rows[r][3] = d;
        rows[r][4] = e;
        rhs[r] = rhs_value;
    }
};

bool pairs_fit(int n, int per_pair)
{
    return n >= 1 && n <= CALIB_MAX_ROWS / per_pair;
}

bool small(double v)
{
    return std::fabs(v) < kSmallRatio;
}

// Rounding can push a radicand of an exact zero slightly below it.
double root_of_nonnegative(double v)
{
    return v < 0.0 ? 0.0 : std::sqrt(v);
}

int solve_table(int m, int n, LsqTable& t)
{
    return least_squares(m, n, t.rows, t.rhs);
}

// Negates r3, r6, r7 and r8: the mirror camera that explains planar points
// equally well with f and Tz of the opposite sign.
void mirror_rotation(double R[9])
{
    R[2] = -R[2];
    R[5] = -R[5];
    R[6] = -R[6];
    R[7] = -R[7];
}

// Calls put(i, x, y, w, a, b) for every pair, with the image point (x, y),
// w = r7 X + r8 Y and the camera coordinates a = xc and b = yc.
template <class Put>
void for_each_pair(int n, const ModelPoint* world, const ImagePoint* image, const double T[3],
                   const double R[9], Put put)
{
    for (int i = 0; i < n; ++i) {
        const double X = world[i].X, Y = world[i].Y;
        put(i, image[i].x, image[i].y, R[6] * X + R[7] * Y, R[0] * X + R[1] * Y + T[0],
            R[3] * X + R[4] * Y + T[1]);
    }
}

double error_at(double f, const double T[3], double tz, int n, const ModelPoint* world,
                const ImagePoint* image, const double R[9])
{
    const double Tt[3] = {T[0], T[1], tz};
    return reprojection_error(f, Tt, n, world, image, R);
}

}  // namespace

int calib_solve_u(int n, const ModelPoint* world, const ImagePoint* image)
{
    if (!pairs_fit(n, 1))
        return 0;
    LsqTable t;
    for (int i = 0; i < n; ++i) {
        const double X = world[i].X, Y = world[i].Y;
        const double x = image[i].x, y = image[i].y;
        t.set(i, x, y * X, y * Y, y, -x * X, -x * Y);
    }
    if (!solve_table(n, 5, t))
        return 0;
    for (int i = 0; i < 5; ++i)
        calib_u[i] = t.rhs[i];
    return 1;
}

void calib_compute_t(int n, const ModelPoint* world, const ImagePoint* image, double T[3])
{
    if (n < 1)
        return;
    const double U1 = calib_u[0], U2 = calib_u[1], U3 = calib_u[2];
    const double U4 = calib_u[3], U5 = calib_u[4];

    double ty2;
    if (small(U1) && small(U2)) {
        ty2 = 1.0 / (U4 * U4 + U5 * U5);
    } else if (small(U4) && small(U5)) {
        ty2 = 1.0 / (U1 * U1 + U2 * U2);
    } else if (small(U1) && small(U4)) {
        ty2 = 1.0 / (U2 * U2 + U5 * U5);
    } else if (small(U2) && small(U5)) {
        ty2 = 1.0 / (U1 * U1 + U4 * U4);
    } else {
        const double Sr = U1 * U1 + U2 * U2 + U4 * U4 + U5 * U5;
        const double D = U1 * U5 - U4 * U2;
        ty2 = (Sr - root_of_nonnegative(Sr * Sr - 4 * D * D)) / (2 * D * D);
    }
    double Ty = std::sqrt(ty2);

    // The image point farthest from the centre fixes the sign of Ty.
    int k = 0;
    double best = 0.0;
    for (int i = 0; i < n; ++i) {
        const double d = image[i].x * image[i].x + image[i].y * image[i].y;
        if (d > best) {
            best = d;
            k = i;
        }
    }
    const double r1 = U1 * Ty, r2 = U2 * Ty, Tx = U3 * Ty, r4 = U4 * Ty, r5 = U5 * Ty;
    const double xc = r1 * world[k].X + r2 * world[k].Y + Tx;
    const double yc = r4 * world[k].X + r5 * world[k].Y + Ty;
    if ((xc > 0) != (image[k].x > 0))
        Ty = -Ty;
    else if ((yc > 0) != (image[k].y > 0))
        Ty = -Ty;

    T[0] = U3 * Ty;
    T[1] = Ty;
}

void calib_compute_r(const double T[3], double R[9])
{
    const double Ty = T[1];
    const double r1 = calib_u[0] * Ty, r2 = calib_u[1] * Ty;
    const double r3 = root_of_nonnegative((1 - r1 * r1) - r2 * r2);
    const double r4 = calib_u[3] * Ty, r5 = calib_u[4] * Ty;
    double r6 = root_of_nonnegative((1 - r4 * r4) - r5 * r5);
    if (r1 * r4 + r2 * r5 > 0)
        r6 = -r6;
    R[0] = r1;
    R[1] = r2;
    R[2] = r3;
    R[3] = r4;
    R[4] = r5;
    R[5] = r6;
    R[6] = r2 * r6 - r3 * r5;
    R[7] = r3 * r4 - r1 * r6;
    R[8] = r1 * r5 - r2 * r4;
}

int calib_approx_f_tz(int n, const ModelPoint* world, const ImagePoint* image,
                      double* f, double T[3], const double R[9])
{
    if (!pairs_fit(n, 2))
        return 0;
    // x (w + Tz) = f xc and y (w + Tz) = f yc, unknowns f and Tz.
    LsqTable t;
    for_each_pair(n, world, image, T, R, [&](int i, double x, double y, double w, double a, double b) {
        t.set(i, w * x, a, -x);
        t.set(n + i, w * y, b, -y);
    });
    if (!solve_table(2 * n, 2, t))
        return 0;
    *f = t.rhs[0];
    T[2] = t.rhs[1];
    return 1;
}

namespace {

// U, then Tx and Ty, then the rotation.
int first_stages(int n, const ModelPoint* world, const ImagePoint* image, double T[3], double R[9])
{
    if (!calib_solve_u(n, world, image))
        return 0;
    calib_compute_t(n, world, image, T);
    calib_compute_r(T, R);
    return 1;
}

}  // namespace

int calibrate_coplanar(int n, const ModelPoint* world, const ImagePoint* image,
                       double* f, double T[3], double R[9])
{
    if (!pairs_fit(n, 2) || !first_stages(n, world, image, T, R))
        return 0;
    if (!calib_approx_f_tz(n, world, image, f, T, R))
        return 0;
    // Keep the camera that looks along its negative z axis.
    if (*f > 0) {
        mirror_rotation(R);
        calib_approx_f_tz(n, world, image, f, T, R);
    }
    return calib_refine(n, world, image, f, T, R);
}

int calibrate_coplanar_known_f(int n, const ModelPoint* world, const ImagePoint* image,
                               double f, double T[3], double R[9])
{
    if (!pairs_fit(n, 2) || !first_stages(n, world, image, T, R))
        return 0;
    double fa = 0.0;
    if (!calib_approx_f_tz(n, world, image, &fa, T, R))
        return 0;
    if (fa < 0)
        mirror_rotation(R);
    return calib_tz_known_f(n, world, image, f, T, R);
}

int calib_tz_known_f(int n, const ModelPoint* world, const ImagePoint* image,
                     double f, double T[3], const double R[9])
{
    if (!pairs_fit(n, 2))
        return 0;
    LsqTable t;
    for_each_pair(n, world, image, T, R, [&](int i, double x, double y, double w, double a, double b) {
        t.set(i, w * x - f * a, -x);
        t.set(n + i, w * y - f * b, -y);
    });
    if (!solve_table(2 * n, 1, t))
        return 0;
    T[2] = t.rhs[0];
    return 1;
}

double reprojection_error(double f, const double T[3], int n, const ModelPoint* world,
                          const ImagePoint* image, const double R[9])
{
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        const double X = world[i].X, Y = world[i].Y;
        const double xc = R[0] * X + R[1] * Y + T[0];
        const double yc = R[3] * X + R[4] * Y + T[1];
        const double zc = R[6] * X + R[7] * Y + T[2];
        const double ex = f * xc / zc - image[i].x;
        const double ey = f * yc / zc - image[i].y;
        total += ex * ex + ey * ey;
    }
    return total;
}

double error_derivatives(double f, const double T[3], double H[4], double g[2], int n,
                         const ModelPoint* world, const ImagePoint* image, const double R[9],
                         double E0)
{
    const double h = kStep;
    const double tz = T[2];
    auto E = [&](double ff, double tt) { return error_at(ff, T, tt, n, world, image, R); };

    const double gf = (E(f + h, tz) - E(f - h, tz)) * kDiff;
    const double gt = (E(f, tz + h) - E(f, tz - h)) * kDiff;
    const double hff = (E(f + 2 * h, tz) - 2 * E0 + E(f - 2 * h, tz)) * kDiff2;
    const double htt = (E(f, tz + 2 * h) - 2 * E0 + E(f, tz - 2 * h)) * kDiff2;
    const double hft = ((E(f + h, tz + h) - E(f + h, tz - h)) - (E(f - h, tz + h) - E(f - h, tz - h)))
                       * kDiff2;
    H[0] = hff;
    H[1] = hft;
    H[2] = hft;
    H[3] = htt;
    g[0] = gf;
    g[1] = gt;
    return E0;
}

double calib_refine_step(double* f, double T[3], double* lambda, int n,
                         const ModelPoint* world, const ImagePoint* image, const double R[9])
{
    if (*lambda == REFINE_START || *lambda == REFINE_RESUME) {
        *lambda = *lambda == REFINE_START ? kLambdaStart : refine_lambda;
        refine_error = reprojection_error(*f, T, n, world, image, R);
        refine_best_error = refine_error;
        error_derivatives(*f, T, refine_hessian, refine_gradient, n, world, image, R,
                          refine_error);
    } else if (*lambda == REFINE_QUERY) {
        return refine_error;
    }
    const double lam = *lambda;

    // Marquardt's damping on the diagonal of the Hessian.
    linsys_matrix[0][0] = refine_hessian[0] * (1 + lam);
    linsys_matrix[0][1] = refine_hessian[1];
    linsys_matrix[1][0] = refine_hessian[2];
    linsys_matrix[1][1] = refine_hessian[3] * (1 + lam);
    linsys_rhs[0] = refine_gradient[0];
    linsys_rhs[1] = refine_gradient[1];
    const bool solved = solve_linear(2, linsys_matrix, linsys_rhs) == 1;

    // A failed solve gives no step; a trial error that is not a number is
    // no improvement. Either way the trial is rejected.
    bool accepted = false;
    double f_trial = *f, tz_trial = T[2];
    if (solved) {
        f_trial = *f - linsys_rhs[0];
        tz_trial = T[2] - linsys_rhs[1];
        refine_error = error_at(f_trial, T, tz_trial, n, world, image, R);
        // A focal length carried above zero puts the pattern behind the camera; such a trial
        // counts as no improvement, however small its error.
        const bool crosses = *f <= 0 && f_trial > 0;
        accepted = !crosses && refine_error < refine_best_error;
    }

    if (accepted) {
        *lambda = lam * 0.1;
        refine_best_error = refine_error;
        *f = f_trial;
        T[2] = tz_trial;
        error_derivatives(*f, T, refine_hessian, refine_gradient, n, world, image, R,
                          refine_error);
    } else {
        *lambda = lam * 10;
        refine_error = refine_best_error;
    }
    refine_lambda = *lambda;
    return refine_error;
}

int refine_steps = 0;

int calib_refine(int n, const ModelPoint* world, const ImagePoint* image,
                 double* f, double T[3], const double R[9])
{
    double lambda = REFINE_START;
    double e = calib_refine_step(f, T, &lambda, n, world, image, R);
    double lambda_prev, d;
    refine_steps = 1;
    do {
        lambda_prev = lambda;
        ++refine_steps;
        const double e_prev = e;
        e = calib_refine_step(f, T, &lambda, n, world, image, R);
        d = std::fabs(e_prev - e);
        // Stop after an accepted step that barely changed the error, or when
        // the damping leaves its range.
    } while ((d >= kMinChange || lambda >= lambda_prev) && lambda >= kMinLambda
             && !(lambda > kMaxLambda) && refine_steps < kMaxRefineSteps);
    return 1;
}
