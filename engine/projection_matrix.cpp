/*
 * Fits and uses a 3 x 4 camera matrix. fit_projection_dlt builds the DLT normal equations from
 * point pairs, and the back-projection helpers each set up a small system. Every solve goes
 * through the shared linsys_matrix and linsys_rhs, so each call overwrites what an earlier one
 * left there. backproject_plane reads linsys_rhs straight after its solve, and backproject_height,
 * backproject_above and vertical_fov keep earlier results in locals before the next solve.
 */
#include "engine/projection_matrix.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/linear_solver.h"
#include "engine/matching.h"

namespace {

constexpr int kUnknowns = 12;
constexpr double kPi = 3.141592653589793;

using DltTable = std::array<std::array<double, kUnknowns>, 2 * DLT_MAX_PAIRS>;

// Rows start at offsets 0, 4 and 8.
double row_dot(const double P[12], int r, double X, double Y, double Z)
{
    const double* row = P + 4 * r;
    return row[0] * X + row[1] * Y + row[2] * Z + row[3];
}

}  // namespace

int fit_projection_dlt(int n, const ModelPoint* world, const ImagePoint* image, double P[12])
{
    // The table holds 2 x 128 rows.
    if (n < DLT_MIN_PAIRS || n > DLT_MAX_PAIRS)
        return 0;

    // Each row states u - x w = 0 (or v - y w = 0) in the twelve entries of P.
    DltTable A{};
    double Xc = 0.0, Yc = 0.0, Zc = 0.0;
    for (int i = 0; i < n; ++i) {
        const double X = world[i].X, Y = world[i].Y, Z = world[i].Z;
        const double x = image[i].x, y = image[i].y;
        // Pair i fills row i with the x equation and row n + i with the y equation, so rows
        // 0..2n-1 are used.
        A[i] = {X, Y, Z, 1, 0, 0, 0, 0, -x * X, -x * Y, -x * Z, -x};
        A[n + i] = {0, 0, 0, 0, X, Y, Z, 1, -y * X, -y * Y, -y * Z, -y};
        Xc += X;
        Yc += Y;
        Zc += Z;
    }
    Xc /= n;
    Yc /= n;
    Zc /= n;
    // c·P is row 2 applied to the centroid. The constraint c·P = 1 fixes the scale that the
    // homogeneous equations leave free.
    const double c[kUnknowns] = {0, 0, 0, 0, 0, 0, 0, 0, Xc, Yc, Zc, 1};

    // Normal equations bordered by the constraint; its Lagrange multiplier is the 13th unknown.
    for (int i = 0; i <= kUnknowns; ++i)
        for (int j = 0; j <= kUnknowns; ++j)
            linsys_matrix[i][j] = 0.0;
    // Entry (i, j) is column i dotted with column j of A over the 2n used rows, which is AᵀA. With
    // a zero right side and last right-hand value 1, this minimises |A P|² under c·P = 1.
    for (int i = 0; i < kUnknowns; ++i) {
        for (int j = 0; j < kUnknowns; ++j) {
            double s = 0.0;
            for (int k = 0; k < 2 * n; ++k)
                s += A[k][j] * A[k][i];
            linsys_matrix[i][j] = s;
        }
        linsys_matrix[i][kUnknowns] = c[i];
        linsys_matrix[kUnknowns][i] = c[i];
        linsys_rhs[i] = 0.0;
    }
    linsys_rhs[kUnknowns] = 1.0;

    const int solved = solve_linear(kUnknowns + 1, linsys_matrix, linsys_rhs);
    for (int i = 0; i < kUnknowns; ++i)
        P[i] = linsys_rhs[i];
    return solved;
}

void project_point_3x4(const double P[12], ModelPoint W, double out[2])
{
    const double u = row_dot(P, 0, W.X, W.Y, W.Z);
    const double v = row_dot(P, 1, W.X, W.Y, W.Z);
    const double w = row_dot(P, 2, W.X, W.Y, W.Z);
    out[0] = u / w;
    out[1] = v / w;
}

// The unknowns are X, Y and w. Because Z = 0 drops column 2, each row r reads P[r][0] X + P[r][1]
// Y − last[r] w = −P[r][3].
int backproject_solve(const double P[12], ImagePoint p, double out[3])
{
    const double last[3] = {p.x, p.y, 1.0};
    for (int r = 0; r < 3; ++r) {
        linsys_matrix[r][0] = P[4 * r];
        linsys_matrix[r][1] = P[4 * r + 1];
        linsys_matrix[r][2] = -last[r];
        out[r] = -P[4 * r + 3];
    }
    return solve_linear(3, linsys_matrix, out);
}

// Solves M O = −(fourth column), where M is the left 3 x 3 block.
int projection_centre(const double P[12], double out[3])
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            linsys_matrix[r][c] = P[4 * r + c];
        out[r] = -P[4 * r + 3];
    }
    return solve_linear(3, linsys_matrix, out);
}

void backproject_plane(const double P[12], ImagePoint p, ModelPoint* out)
{
    // The solve's return value is not checked; the result is read from linsys_rhs.
    backproject_solve(P, p, linsys_rhs);
    *out = {linsys_rhs[0], linsys_rhs[1], 0.0};
}

void backproject_height(const double P[12], ImagePoint p, double z, ModelPoint* out)
{
    double O[3];
    projection_centre(P, O);
    ModelPoint Q;
    backproject_plane(P, p, &Q);
    // Where the ray from Q to the camera centre crosses Z = z.
    out->X = (O[0] - Q.X) * z / O[2] + Q.X;
    out->Y = (O[1] - Q.Y) * z / O[2] + Q.Y;
    out->Z = z;
}

void backproject_above(const double P[12], ImagePoint p, ImagePoint foot, ModelPoint* out)
{
    double O[3];
    projection_centre(P, O);
    ModelPoint Q1, Q2;
    backproject_plane(P, p, &Q1);
    backproject_plane(P, foot, &Q2);

    // Height Z above the foot's ground point whose image is p: P (X2, Y2, Z, 1) = w (x, y, 1).
    const double last[3] = {p.x, p.y, 1.0};
    // There are two unknowns per row, Z and w: P[r][2] Z − last[r] w = −(row r applied to (X2, Y2,
    // 0, 1)). Three rows give an overdetermined system, hence least squares; only the first 2 of
    // the 5 columns are filled.
    double rows[3][5] = {};
    double rhs[3];
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = P[4 * r + 2];
        rows[r][1] = -last[r];
        rhs[r] = -(P[4 * r] * Q2.X + P[4 * r + 1] * Q2.Y + P[4 * r + 3]);
    }
    least_squares(3, 2, rows, rhs);
    // R is the point on the vertical through the foot's ground point at the height found.
    const double R[3] = {Q2.X, Q2.Y, rhs[0]};

    // Nearest point to R on the viewing ray through p.
    double u[3] = {Q1.X - O[0], Q1.Y - O[1], Q1.Z - O[2]};
    vec3_normalize(u);
    // t is the projection of R − O on the unit ray direction, so O + t u is the ray's point
    // nearest R.
    const double t = (R[0] - O[0]) * u[0] + (R[1] - O[1]) * u[1] + (R[2] - O[2]) * u[2];
    *out = {O[0] + t * u[0], O[1] + t * u[1], O[2] + t * u[2]};
}

double vertical_fov(int h, const double P[12], ModelPoint eye, const double dir[3])
{
    // Halved in double, so that no integer height overflows when negated.
    const double half = static_cast<double>(h) * 0.5;
    double rays[2][3];
    // The image points (0, −h/2) and (0, h/2) are back-projected onto Z = 0.
    const double ys[2] = {-half, half};
    for (int k = 0; k < 2; ++k) {
        backproject_solve(P, ImagePoint{0.0, ys[k], 0}, linsys_rhs);
        double* r = rays[k];
        r[0] = linsys_rhs[0] - eye.X;
        r[1] = linsys_rhs[1] - eye.Y;
        r[2] = 0.0 - eye.Z;
        // A ground point behind the eye gives a ray against dir. Flipping it keeps the angle
        // between forward rays.
        if (r[0] * dir[0] + r[1] * dir[1] + r[2] * dir[2] < 0) {
            r[0] = -r[0];
            r[1] = -r[1];
            r[2] = -r[2];
        }
    }
    vec3_normalize(rays[0]);
    vec3_normalize(rays[1]);
    const double c = rays[0][0] * rays[1][0] + rays[0][1] * rays[1][1] + rays[0][2] * rays[1][2];
    // Rounding can push the cosine of two unit rays just past 1.
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180 / kPi;
}
