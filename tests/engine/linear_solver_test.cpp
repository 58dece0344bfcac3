/*
 * Tests solve_linear and least_squares, which hand their solution back in the right-hand side:
 * solve_linear works on the shared linsys_matrix and linsys_rhs, and least_squares on a caller
 * table of five columns. The solve_linear cases pin down its scaled row exchange and its tie rule.
 * They also fix when it gives up (a zero row, a last pivot not above the limit, NaN, sizes outside
 * 1..LINSYS_SIZE) and what it leaves in the arrays then. The least_squares cases check an exact
 * square solve, an overdetermined fit that reads only the first columns, and refusals that keep
 * the caller's right-hand side.
 */
#include "engine/linear_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Loads a small system into the shared matrix and vector.
void load(const std::vector<std::vector<double>>& A, const std::vector<double>& b)
{
    // A.size() bounds both loops, so A must be square and b at least as long; entries of the
    // shared arrays beyond that size keep whatever earlier tests wrote.
    for (size_t r = 0; r < A.size(); ++r) {
        for (size_t c = 0; c < A.size(); ++c)
            linsys_matrix[r][c] = A[r][c];
        linsys_rhs[r] = b[r];
    }
}

TEST(SolveLinear, ScaledPivotingExchangesRowsTheLargestEntryWouldKeep)
{
    // Scaled values 1/100 and 0.5/0.5: the second row wins although |1| > |0.5|.
    load({{1, 100}, {0.5, 0.1}}, {101, 0.6});
    // Both unknowns are 1 (1 + 100 = 101, 0.5 + 0.1 = 0.6); after the exchange, row 0 of the
    // matrix holds the second row's values unchanged, as the next two checks show.
    ASSERT_EQ(solve_linear(2, linsys_matrix, linsys_rhs), 1);
    EXPECT_EQ(linsys_matrix[0][0], 0.5);
    EXPECT_EQ(linsys_matrix[0][1], 0.1);
    EXPECT_NEAR(linsys_rhs[0], 1.0, 1e-12);
    EXPECT_NEAR(linsys_rhs[1], 1.0, 1e-12);
}

TEST(SolveLinear, EqualScaledValuesKeepTheLowerRow)
{
    // Scaled values tie, 1/2 from the first row and 0.5/1 from the second, so the first row stays
    // the pivot row; x = (1, 1) solves 1 + 2 = 3 and 0.5 - 1 = -0.5.
    load({{1, 2}, {0.5, -1}}, {3, -0.5});
    ASSERT_EQ(solve_linear(2, linsys_matrix, linsys_rhs), 1);
    EXPECT_EQ(linsys_matrix[0][0], 1.0);
    EXPECT_EQ(linsys_matrix[0][1], 2.0);
    // The eliminated entry is left as it was.
    EXPECT_EQ(linsys_matrix[1][0], 0.5);
    EXPECT_NEAR(linsys_rhs[0], 1.0, 1e-12);
    EXPECT_NEAR(linsys_rhs[1], 1.0, 1e-12);
}

TEST(SolveLinear, ZeroRowFailsBeforeAnyElimination)
{
    // The third row is all zero; matrix[1][1] and the right-hand side staying as loaded show the
    // failure is found before any row is changed.
    load({{2, 1, 0}, {1, 3, 1}, {0, 0, 0}}, {1, 2, 3});
    EXPECT_EQ(solve_linear(3, linsys_matrix, linsys_rhs), 0);
    EXPECT_EQ(linsys_matrix[1][1], 3.0);
    EXPECT_EQ(linsys_rhs[0], 1.0);
    EXPECT_EQ(linsys_rhs[1], 2.0);
    EXPECT_EQ(linsys_rhs[2], 3.0);
}

TEST(SolveLinear, FailedLastPivotLeavesTheEliminatedRightHandSide)
{
    // Second row is twice the first: elimination runs, the last pivot is 0.
    load({{1, 2}, {2, 4}}, {1, 5});
    EXPECT_EQ(solve_linear(2, linsys_matrix, linsys_rhs), 0);
    // Equal scaled values: no exchange; b[1] = 5 - 2 * 1.
    EXPECT_EQ(linsys_rhs[0], 1.0);
    EXPECT_EQ(linsys_rhs[1], 3.0);
}

// One pivot-limit case: the system, the expected return and, on success, the expected first
// unknown.
struct PivotLimitCase {
    std::vector<std::vector<double>> A;
    std::vector<double> b;
    int result;
    double x0;
};

class SolveLinearPivotLimit : public ::testing::TestWithParam<PivotLimitCase> {};

TEST_P(SolveLinearPivotLimit, LastPivotMustExceedTheLimitEarlierOnesReachIt)
{
    const PivotLimitCase& c = GetParam();
    load(c.A, c.b);
    ASSERT_EQ(solve_linear(static_cast<int>(c.A.size()), linsys_matrix, linsys_rhs), c.result);
    if (c.result == 1) {
        EXPECT_DOUBLE_EQ(linsys_rhs[0], c.x0);
    }
}

// The cases place the limit at 1e-10: a 1 by 1 pivot of 1e-10 fails while 2e-10 gives x = 1 /
// 2e-10 = 5e9; as the first of two pivots 1e-10 is accepted (x0 = 1e10) and 5e-11 fails; a NaN
// entry fails in either row.
INSTANTIATE_TEST_SUITE_P(
    Limits, SolveLinearPivotLimit,
    ::testing::Values(PivotLimitCase{{{1e-10}}, {1}, 0, 0},
                      PivotLimitCase{{{2e-10}}, {1}, 1, 5e9},
                      PivotLimitCase{{{1e-10, 0}, {0, 1}}, {1, 1}, 1, 1e10},
                      PivotLimitCase{{{5e-11, 0}, {0, 1}}, {1, 1}, 0, 0},
                      PivotLimitCase{{{std::nan(""), 1}, {1, 1}}, {1, 1}, 0, 0},
                      PivotLimitCase{{{1, 0}, {0, std::nan("")}}, {1, 1}, 0, 0}));

TEST(SolveLinear, SizesOutsideTheMatrixAreRefused)
{
    // 7 is a marker: both refused sizes must return 0 without writing the right-hand side.
    linsys_rhs[0] = 7;
    EXPECT_EQ(solve_linear(0, linsys_matrix, linsys_rhs), 0);
    EXPECT_EQ(solve_linear(LINSYS_SIZE + 1, linsys_matrix, linsys_rhs), 0);
    EXPECT_EQ(linsys_rhs[0], 7.0);
}

TEST(SolveLinear, FullSizeSystemSolves)
{
    // Diagonally dominant, with a known solution x_i = i - 68.
    const int n = LINSYS_SIZE;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = i - 68;
    for (int r = 0; r < n; ++r) {
        double b = 0;
        for (int c = 0; c < n; ++c) {
            // Off-diagonal entries are sines, so each row's off-diagonal sum is at most n - 1 in
            // size, below the diagonal 2n; b is built from the chosen x so each result can be
            // checked.
            linsys_matrix[r][c] = r == c ? 2.0 * n : std::sin(r * 31 + c * 7);
            b += linsys_matrix[r][c] * x[c];
        }
        linsys_rhs[r] = b;
    }
    ASSERT_EQ(solve_linear(n, linsys_matrix, linsys_rhs), 1);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(linsys_rhs[i], x[i], 1e-9) << i;
}

TEST(LeastSquares, SquareTableGivesTheExactSolution)
{
    // Only the first three of the five columns carry coefficients; rhs is built from x = (1, 2,
    // 3), e.g. 1 + 6 + 3 = 10 for the second row.
    const double rows[3][5] = {{2, 1, 0, 0, 0}, {1, 3, 1, 0, 0}, {0, 1, 4, 0, 0}};
    double rhs[3] = {2 * 1 + 1 * 2, 1 * 1 + 3 * 2 + 1 * 3, 1 * 2 + 4 * 3};
    ASSERT_EQ(least_squares(3, 3, rows, rhs), 1);
    EXPECT_NEAR(rhs[0], 1, 1e-12);
    EXPECT_NEAR(rhs[1], 2, 1e-12);
    EXPECT_NEAR(rhs[2], 3, 1e-12);
}

TEST(LeastSquares, OverdeterminedLineFitAndUnreadColumns)
{
    // y = a + b t at t = 0..3 with y = 1, 3, 4, 8: a = 0.7, b = 2.2.
    // Columns beyond the unknowns hold values that must never be read.
    const double junk = std::numeric_limits<double>::quiet_NaN();
    const double rows[4][5] = {{1, 0, junk, junk, junk},
                               {1, 1, junk, junk, junk},
                               {1, 2, junk, junk, junk},
                               {1, 3, junk, junk, junk}};
    double rhs[4] = {1, 3, 4, 8};
    // The least-squares solution satisfies 4a + 6b = 16 and 6a + 14b = 35 (sums of 1, t, t
    // squared, y and t y), giving b = 2.2 and a = 0.7; rhs[2] keeping 4 shows only two entries are
    // overwritten.
    ASSERT_EQ(least_squares(4, 2, rows, rhs), 1);
    EXPECT_NEAR(rhs[0], 0.7, 1e-12);
    EXPECT_NEAR(rhs[1], 2.2, 1e-12);
    EXPECT_EQ(rhs[2], 4.0);
}

TEST(LeastSquares, FailureLeavesTheCallersRightHandSide)
{
    // The second column is twice the first, so the two unknowns cannot be told apart and the call
    // must fail.
    const double rows[3][5] = {{1, 2, 0, 0, 0}, {2, 4, 0, 0, 0}, {3, 6, 0, 0, 0}};
    double rhs[3] = {1, 2, 3};
    EXPECT_EQ(least_squares(3, 2, rows, rhs), 0);
    EXPECT_EQ(rhs[0], 1.0);
    EXPECT_EQ(rhs[1], 2.0);
    EXPECT_EQ(rhs[2], 3.0);
}

TEST(LeastSquares, SizesOutsideTheTableAreRefused)
{
    const double rows[1][5] = {{1, 1, 1, 1, 1}};
    double rhs[1] = {4};
    // Zero rows, zero unknowns and six unknowns (one more than the table's five columns) are all
    // refused; rhs[0] keeping 4 shows nothing is written.
    EXPECT_EQ(least_squares(0, 1, rows, rhs), 0);
    EXPECT_EQ(least_squares(1, 0, rows, rhs), 0);
    EXPECT_EQ(least_squares(1, 6, rows, rhs), 0);
    EXPECT_EQ(rhs[0], 4.0);
}

}  // namespace
