#include "engine/homography.h"

#include <algorithm>
#include <array>

#include "engine/linear_solver.h"

double homography[9];

int fit_homography(double H[9], int k, const ModelPoint* world, const ImagePoint* image)
{
    const int q = std::clamp(k, 0, HOMOGRAPHY_MAX_PAIRS);

    // Design table: all x equations in pair order, then all y equations.
    std::array<std::array<double, 9>, 2 * HOMOGRAPHY_MAX_PAIRS> D{};
    double sum_x = 0.0, sum_y = 0.0;
    for (int i = 0; i < q; ++i) {
        const double X = world[i].X, Y = world[i].Y;
        const double x = image[i].x, y = image[i].y;
        D[i] = {X, Y, 1.0, 0.0, 0.0, 0.0, -x * X, -x * Y, -x};
        D[q + i] = {0.0, 0.0, 0.0, X, Y, 1.0, -y * X, -y * Y, -y};
        sum_x += X;
        sum_y += Y;
    }

    // The scale is fixed by d = 1 at the centroid of the fitted points.
    std::array<double, 9> c{};
    c[6] = q > 0 ? sum_x / q : 0.0;
    c[7] = q > 0 ? sum_y / q : 0.0;
    c[8] = 1.0;

    // [D^T D c; c^T 0] [h; mu] = [0; 1], mu being the Lagrange multiplier.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            linsys_matrix[i][j] = 0.0;
    for (int r = 0; r < 2 * q; ++r)
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                linsys_matrix[i][j] += D[r][j] * D[r][i];
    for (int i = 0; i < 9; ++i) {
        linsys_matrix[i][9] = c[i];
        linsys_matrix[9][i] = c[i];
        linsys_rhs[i] = 0.0;
    }
    linsys_matrix[9][9] = 0.0;
    linsys_rhs[9] = 1.0;

    const int status = solve_linear(10, linsys_matrix, linsys_rhs);
    for (int i = 0; i < 9; ++i)
        H[i] = linsys_rhs[i];
    return status;
}

void homography_grid(double x0, double y0, double x1, double y1, const double H[9],
                     int nx, int ny, ModelPoint* world, ImagePoint* image)
{
    // A single column (row) sits at x0 (y0); its step is never used.
    const double dx = nx > 1 ? (x1 - x0) / (nx - 1) : 0.0;
    const double dy = ny > 1 ? (y1 - y0) / (ny - 1) : 0.0;
    int index = 0;
    double X = x0;
    for (int i = 0; i < nx; ++i) {
        double Y = y0;
        for (int j = 0; j < ny; ++j) {
            world[index].X = X;
            world[index].Y = Y;
            const double w = 1.0 / (H[6] * X + H[7] * Y + H[8]);
            image[index].x = (H[0] * X + H[1] * Y + H[2]) * w;
            image[index].y = (H[3] * X + H[4] * Y + H[5]) * w;
            ++index;
            Y += dy;
        }
        X += dx;
    }
}
