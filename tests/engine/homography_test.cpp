/*
 * Tests fit_homography and homography_grid against kView, a perspective view of the pattern plane.
 * The local map helper produces exact image points over a lattice of pattern points. The fit must
 * then recover kView divided by its denominator at the centroid of the pattern points, so the
 * fitted denominator there is 1. Failure cases check the return value and what the output holds
 * afterwards. The grid tests use a fixture whose buffers are prefilled with sentinels, which shows
 * which fields are written.
 */
#include "engine/homography.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Pairs {
    std::vector<ModelPoint> world;
    std::vector<ImagePoint> image;
};

void map(const double G[9], double X, double Y, double* x, double* y)
{
    // Rows one and two are divided by row three; for an all-zero G this is 0 / 0, which is not a
    // number.
    const double d = G[6] * X + G[7] * Y + G[8];
    *x = (G[0] * X + G[1] * Y + G[2]) / d;
    *y = (G[3] * X + G[4] * Y + G[5]) / d;
}

// The twelve crossings of a 4 x 3 lattice of pattern lines, mapped by G.
Pairs lattice_pairs(const double G[9])
{
    Pairs p;
    // Four columns by three rows give twelve pairs whose centroid is (145, 105).
    for (double X : {55.0, 115.0, 175.0, 235.0})
        for (double Y : {55.0, 105.0, 155.0}) {
            ImagePoint q{0, 0, 1};
            map(G, X, Y, &q.x, &q.y);
            p.world.push_back({X, Y, 0});
            p.image.push_back(q);
        }
    return p;
}

// A perspective view of the pattern plane, not normalised.
const double kView[9] = {2.4, 0.2, -300, -0.1, 1.8, -200, 2e-4, 4e-4, 2.0};

void expect_normalised_view(const double H[9], const Pairs& p)
{
    double mx = 0, my = 0;
    for (const ModelPoint& w : p.world) {
        mx += w.X;
        my += w.Y;
    }
    mx /= p.world.size();
    my /= p.world.size();
    // For the lattice this is 2e-4 * 145 + 4e-4 * 105 + 2 = 2.071, the factor that brings kView's
    // denominator at the centroid to 1.
    const double scale = kView[6] * mx + kView[7] * my + kView[8];
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(H[i], kView[i] / scale, 1e-9 * std::fabs(kView[i] / scale) + 1e-12) << i;
    EXPECT_NEAR(H[6] * mx + H[7] * my + H[8], 1.0, 1e-12);
}

TEST(FitHomography, ExactPairsGiveTheViewScaledToOneAtTheCentroid)
{
    const Pairs p = lattice_pairs(kView);
    // A return of 1 means success; the shared homography array is passed as the output.
    ASSERT_EQ(fit_homography(homography, static_cast<int>(p.world.size()), p.world.data(),
                             p.image.data()),
              1);
    expect_normalised_view(homography, p);
}

TEST(FitHomography, CommonFactorOfTheViewChangesNothing)
{
    double scaled[9];
    // The factor -7.5 also flips the sign; normalising at the centroid divides it out, so the same
    // H is expected.
    for (int i = 0; i < 9; ++i)
        scaled[i] = -7.5 * kView[i];
    const Pairs p = lattice_pairs(scaled);
    double H[9];
    ASSERT_EQ(fit_homography(H, static_cast<int>(p.world.size()), p.world.data(), p.image.data()), 1);
    expect_normalised_view(H, p);
}

TEST(FitHomography, NoPairsGiveNineZeros)
{
    // Prefilled with 3 so that the zeros must come from the call.
    for (double& h : homography)
        h = 3.0;
    EXPECT_EQ(fit_homography(homography, 0, nullptr, nullptr), 0);
    for (double h : homography)
        EXPECT_EQ(h, 0.0);
}

TEST(FitHomography, CollinearPatternPointsFail)
{
    Pairs p;
    for (int i = 0; i < 6; ++i) {
        // All pattern points lie on Y = 55, so they determine no homography; the call must return
        // 0 and leave no NaN in H.
        p.world.push_back({55.0 + 30 * i, 55.0, 0});
        p.image.push_back({10.0 * i, -5.0 * i, 1});
    }
    double H[9];
    EXPECT_EQ(fit_homography(H, 6, p.world.data(), p.image.data()), 0);
    for (double h : H)
        EXPECT_FALSE(std::isnan(h));
}

TEST(FitHomography, PairsBeyondTheTableDoNotEnter)
{
    // 200 exact pairs followed by pairs that fit no homography at all.
    Pairs p;
    // The pattern points form rows of 20, 9 apart in X and 10 apart in Y, and each one is mapped
    // exactly by kView.
    for (int i = 0; i < HOMOGRAPHY_MAX_PAIRS; ++i) {
        const double X = 55 + (i % 20) * 9.0, Y = 55 + (i / 20) * 10.0;
        ImagePoint q{0, 0, 1};
        map(kView, X, Y, &q.x, &q.y);
        p.world.push_back({X, Y, 0});
        p.image.push_back(q);
    }
    // These pairs fit no homography, so the exact result below holds only if the fit stops at
    // HOMOGRAPHY_MAX_PAIRS.
    for (int i = 0; i < 50; ++i) {
        p.world.push_back({1000.0 + i, -400.0 * i, 0});
        p.image.push_back({1e6, -1e6, 1});
    }
    double H[9];
    ASSERT_EQ(fit_homography(H, static_cast<int>(p.world.size()), p.world.data(), p.image.data()), 1);
    Pairs fitted = p;
    // The expected centroid is taken only over the pairs that entered the fit.
    fitted.world.resize(HOMOGRAPHY_MAX_PAIRS);
    expect_normalised_view(H, fitted);
}

class HomographyGrid : public ::testing::Test {
protected:
    static constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Z = 42 and both_valid = 7 show that only X, Y, x and y are written, and -1 marks entries
    // that were never reached.
    std::vector<ModelPoint> world = std::vector<ModelPoint>(100, ModelPoint{-1, -1, 42});
    std::vector<ImagePoint> image = std::vector<ImagePoint>(100, ImagePoint{-1, -1, 7});
};

TEST_F(HomographyGrid, SystemGridEntriesAreAccumulatedSteps)
{
    // Ten by ten points from (0, 0) to (180, 100): X steps by 180 / 9 = 20 and Y by 100 / 9 =
    // 11.11..., and world[i * 10 + j] holds column i, row j.
    homography_grid(0.0, 0.0, 180.0, 100.0, kIdentity, 10, 10, world.data(), image.data());
    EXPECT_EQ(world[1].X, 0.0);
    EXPECT_EQ(world[1].Y, 11.11111111111111);
    EXPECT_EQ(world[10].X, 20.0);
    EXPECT_EQ(world[10].Y, 0.0);
    EXPECT_EQ(world[99].X, 180.0);
    // Exact equality pins the rounding that comes from adding the Y step nine times.
    EXPECT_EQ(world[99].Y, 100.00000000000001);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(world[i * 10 + j].X, 20.0 * i);
    for (int i = 0; i < 100; ++i) {
        // With the identity homography each image point equals its pattern point exactly.
        EXPECT_EQ(image[i].x, world[i].X);
        EXPECT_EQ(image[i].y, world[i].Y);
        EXPECT_EQ(world[i].Z, 42.0);
        EXPECT_EQ(image[i].both_valid, 7);
    }
}

TEST_F(HomographyGrid, MapsEveryPointThroughTheHomography)
{
    homography_grid(0.0, 0.0, 180.0, 100.0, kView, 10, 10, world.data(), image.data());
    for (int i = 0; i < 100; ++i) {
        double x, y;
        map(kView, world[i].X, world[i].Y, &x, &y);
        EXPECT_NEAR(image[i].x, x, 1e-12 * std::fabs(x) + 1e-12);
        EXPECT_NEAR(image[i].y, y, 1e-12 * std::fabs(y) + 1e-12);
    }
}

struct LineCase {
    int nx, ny;
};

class HomographyGridLine : public HomographyGrid, public ::testing::WithParamInterface<LineCase> {};

TEST_P(HomographyGridLine, SingleColumnOrRowSitsAtTheStartingEdge)
{
    const LineCase c = GetParam();
    // A single column or row has no spacing to divide by; its points must sit at the starting edge
    // (5, 8) and stay finite.
    homography_grid(5.0, 8.0, 180.0, 100.0, kIdentity, c.nx, c.ny, world.data(), image.data());
    const int count = c.nx * c.ny;
    for (int i = 0; i < count; ++i) {
        if (c.nx == 1) {
            EXPECT_EQ(world[i].X, 5.0);
        }
        if (c.ny == 1) {
            EXPECT_EQ(world[i].Y, 8.0);
        }
        EXPECT_TRUE(std::isfinite(image[i].x) && std::isfinite(image[i].y));
    }
    EXPECT_EQ(world[count].X, -1.0);  // nothing beyond nx * ny is written
}

INSTANTIATE_TEST_SUITE_P(Lines, HomographyGridLine,
                         ::testing::Values(LineCase{1, 10}, LineCase{10, 1}, LineCase{1, 1}));

TEST_F(HomographyGrid, ZeroHomographyGivesValuesThatAreNotNumbers)
{
    const double zero[9] = {};
    // An all-zero homography makes every point 0 / 0.
    homography_grid(0.0, 0.0, 180.0, 100.0, zero, 10, 10, world.data(), image.data());
    EXPECT_TRUE(std::isnan(image[0].x));
    EXPECT_TRUE(std::isnan(image[99].y));
}

}  // namespace
