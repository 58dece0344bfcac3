/*
 * Solves dense square systems by Gaussian elimination and least-squares problems through their
 * normal equations, both in the shared matrix and right-hand side defined here. least_squares
 * writes the n x n product of the row table's transpose with itself into linsys_matrix and the
 * transposed table times rhs into linsys_rhs, then hands both to solve_linear, so any system a
 * caller had left in the shared arrays is lost.
 */
#include "engine/linear_solver.h"

#include <cmath>

double linsys_matrix[LINSYS_SIZE][LINSYS_SIZE];
double linsys_rhs[LINSYS_SIZE];

namespace {
// Smallest usable row scale and pivot.
constexpr double kTiny = 1e-10;
}  // namespace

int solve_linear(int n, double A[][LINSYS_SIZE], double b[])
{
    if (n < 1 || n > LINSYS_SIZE)
        return 0;

    for (int i = 0; i < n - 1; ++i) {
        // Scaled partial pivoting: the row whose entry is largest relative to
        // the rest of the row wins; ties keep the lower row.
        double best = 0.0;
        int p = i;
        bool found = false;
        for (int k = i; k < n; ++k) {
            double s = 0.0;
            for (int l = i; l < n; ++l) {
                const double a = std::fabs(A[k][l]);
                if (a > s)
                    s = a;
            }
            if (s < kTiny)
                return 0;
            const double a = std::fabs(A[k][i]);
            // The pivot is the row with the largest entry relative to its own row maximum: rows
            // (1, 100) and (0.5, 1) give ratios 0.01 and 0.5, so the second row is chosen though
            // its entry is smaller.
            if (best * s < a && a >= kTiny) {
                best = a / s;
                p = k;
                found = true;
            }
        }
        if (!found)
            return 0;

        if (p != i) {
            for (int l = i; l < n; ++l) {
                const double t = A[p][l];
                A[p][l] = A[i][l];
                A[i][l] = t;
            }
            const double t = b[p];
            b[p] = b[i];
            b[i] = t;
        }

        // Only columns right of i are updated; column i below the pivot keeps stale values because
        // neither later elimination steps nor the back substitution read it.
        for (int k = i + 1; k < n; ++k) {
            const double m = A[k][i] / A[i][i];
            for (int l = i + 1; l < n; ++l)
                A[k][l] = A[k][l] - m * A[i][l];
            b[k] = b[k] - m * b[i];
        }
    }

    // The last pivot must strictly exceed the limit; a value that is not a
    // number fails here too.
    if (!(std::fabs(A[n - 1][n - 1]) > kTiny))
        return 0;

    b[n - 1] = b[n - 1] / A[n - 1][n - 1];
    for (int k = n - 2; k >= 0; --k) {
        for (int l = k + 1; l < n; ++l)
            b[k] = b[k] - A[k][l] * b[l];
        b[k] = b[k] / A[k][k];
    }
    return 1;
}

int least_squares(int m, int n, const double rows[][5], double rhs[])
{
    if (m < 1 || n < 1 || n > 5)
        return 0;

    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = rows[0][j] * rows[0][i];
            for (int k = 1; k < m; ++k)
                sum += rows[k][j] * rows[k][i];
            linsys_matrix[i][j] = sum;
        }
        double sum = rows[0][i] * rhs[0];
        for (int k = 1; k < m; ++k)
            sum += rows[k][i] * rhs[k];
        linsys_rhs[i] = sum;
    }

    if (!solve_linear(n, linsys_matrix, linsys_rhs))
        return 0;
    for (int i = 0; i < n; ++i)
        rhs[i] = linsys_rhs[i];
    return 1;
}
