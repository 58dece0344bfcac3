// The engine's one shared dense linear system and its solvers.
#pragma once

// Largest system the shared matrix holds.
constexpr int LINSYS_SIZE = 137;

// A caller loads its n x n system into the top-left block and the first n
// entries, solves, and copies the solution out before anything else solves.
extern double linsys_matrix[LINSYS_SIZE][LINSYS_SIZE];
extern double linsys_rhs[LINSYS_SIZE];

// Gaussian elimination with scaled partial pivoting, in place. Returns 1 with
// the solution in rhs[0..n-1], or 0 for a singular or badly scaled system (or
// n outside 1..137). The matrix block is destroyed either way.
int solve_linear(int n, double matrix[][LINSYS_SIZE], double rhs[]);

// Least squares over m rows of five coefficients (only the first n of 1..5
// are read) through the normal equations in the shared system. Returns 1
// with the solution in rhs[0..n-1]; returns 0 and leaves rhs untouched when
// the solve fails or the sizes are out of range.
int least_squares(int m, int n, const double rows[][5], double rhs[]);
