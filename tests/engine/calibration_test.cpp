#include "engine/calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/homography.h"
#include "engine/linear_solver.h"

namespace {

struct Camera {
    double f;
    double T[3];
    double R[9];
};

void multiply(const double A[9], const double B[9], double out[9])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            out[r * 3 + c] = 0;
            for (int k = 0; k < 3; ++k)
                out[r * 3 + c] += A[r * 3 + k] * B[k * 3 + c];
        }
}

// A camera at distance d from the centre of the 180 x 100 grid, tilted by
// theta from the plane's normal, turned by phi about it and rolled by psi
// about its own axis, looking along its negative z axis.
Camera look_at_grid(double f, double d, double theta, double phi, double psi)
{
    const double Rzp[9] = {std::cos(psi), -std::sin(psi), 0, std::sin(psi), std::cos(psi), 0, 0, 0, 1};
    const double Rx[9] = {1, 0, 0, 0, std::cos(theta), -std::sin(theta), 0, std::sin(theta),
                          std::cos(theta)};
    const double Rzf[9] = {std::cos(phi), -std::sin(phi), 0, std::sin(phi), std::cos(phi), 0, 0, 0, 1};
    double tmp[9];
    Camera cam{};
    cam.f = f;
    multiply(Rzp, Rx, tmp);
    multiply(tmp, Rzf, cam.R);
    // Centre = target + d * (third row of R), so that T = -R C.
    const double C[3] = {90 + d * cam.R[6], 50 + d * cam.R[7], d * cam.R[8]};
    for (int r = 0; r < 3; ++r)
        cam.T[r] = -(cam.R[r * 3] * C[0] + cam.R[r * 3 + 1] * C[1] + cam.R[r * 3 + 2] * C[2]);
    return cam;
}

// The camera that sees the same image points with f and Tz of the other sign.
Camera mirrored(const Camera& c)
{
    Camera m = c;
    m.f = -c.f;
    m.T[2] = -c.T[2];
    for (int i : {2, 5, 6, 7})
        m.R[i] = -c.R[i];
    return m;
}

struct Pairs {
    std::vector<ModelPoint> world;
    std::vector<ImagePoint> image;
    int n() const { return static_cast<int>(world.size()); }
};

// The 10 x 10 grid over (0, 0)-(180, 100) as the camera sees it.
Pairs grid_pairs(const Camera& c, double noise = 0.0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    Pairs p;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            const ModelPoint P{20.0 * i, 100.0 / 9 * j, 0};
            double xy[2];
            project_point(c.f, c.T, c.R, P, xy);
            if (noise > 0) {
                xy[0] += gauss(rng);
                xy[1] += gauss(rng);
            }
            p.world.push_back(P);
            p.image.push_back({xy[0], xy[1], 1});
        }
    return p;
}

void expect_camera(const Camera& got, const Camera& want, const std::string& what)
{
    EXPECT_NEAR(got.f, want.f, 1e-6 * std::fabs(want.f)) << what;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got.R[i], want.R[i], 1e-8) << what << " r" << i + 1;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got.T[i], want.T[i], 1e-6 * std::fabs(want.T[2])) << what << " T" << i;
}

struct View {
    const char* name;
    double f, d, theta, phi, psi;
};

const View kViews[] = {
    {"near_frontal", -800, 600, 0.1, 0.2, 0.3},
    {"tilted", -800, 700, 0.6, 0.4, 0.0},
    {"rolled", -700, 650, 0.5, -0.3, 0.8},
    {"near", -600, 250, 0.4, 1.2, 0.2},
    {"far", -1500, 4000, 0.7, -2.0, -0.5},
    {"steep", -900, 500, 1.1, 2.8, 2.0},
};

class CalibrateKnownCamera : public ::testing::TestWithParam<std::tuple<View, bool>> {
protected:
    // The camera that generates the pairs, and the one the calibration keeps.
    void SetUp() override
    {
        const auto& [v, positive] = GetParam();
        kept = look_at_grid(v.f, v.d, v.theta, v.phi, v.psi);
        truth = positive ? mirrored(kept) : kept;
        pairs = grid_pairs(truth);
    }
    Camera truth{}, kept{};
    Pairs pairs;
};

TEST_P(CalibrateKnownCamera, ExactPairsGiveBackTheCameraLookingAlongNegativeZ)
{
    Camera got{};
    ASSERT_EQ(calibrate_coplanar(pairs.n(), pairs.world.data(), pairs.image.data(), &got.f, got.T,
                                 got.R),
              1);
    expect_camera(got, kept, std::get<0>(GetParam()).name);
    EXPECT_LT(reprojection_error(got.f, got.T, pairs.n(), pairs.world.data(), pairs.image.data(),
                                 got.R),
              1e-12);
    // Ordinary views settle long before the refinement's step limit.
    EXPECT_LT(refine_steps, 200) << std::get<0>(GetParam()).name;
}

TEST_P(CalibrateKnownCamera, KnownFocalLengthGivesTheMirrorCamera)
{
    Camera got{};
    ASSERT_EQ(calibrate_coplanar_known_f(pairs.n(), pairs.world.data(), pairs.image.data(), -kept.f,
                                         got.T, got.R),
              1);
    got.f = -kept.f;
    expect_camera(got, mirrored(kept), std::get<0>(GetParam()).name);
}

TEST_P(CalibrateKnownCamera, NoisyPairsGiveAnErrorNearTheNoise)
{
    const double sigma = 0.5;
    const Pairs noisy = grid_pairs(truth, sigma, 7);
    Camera got{};
    ASSERT_EQ(calibrate_coplanar(noisy.n(), noisy.world.data(), noisy.image.data(), &got.f, got.T,
                                 got.R),
              1);
    const double E = reprojection_error(got.f, got.T, noisy.n(), noisy.world.data(),
                                        noisy.image.data(), got.R);
    const double rms = std::sqrt(E / (2 * noisy.n()));
    EXPECT_GT(rms, 0.3 * sigma);
    EXPECT_LT(rms, 1.3 * sigma);
    EXPECT_LT(got.f, 0.0);
    for (double v : got.R)
        EXPECT_TRUE(std::isfinite(v));
}

INSTANTIATE_TEST_SUITE_P(
    Views, CalibrateKnownCamera, ::testing::Combine(::testing::ValuesIn(kViews), ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_f_positive"
                                                                                   : "_f_negative");
    });

// The pose pipeline's road from a frame's crossings: the homography, its 10 x 10 grid over
// (0, 0)-(180, 100), and the coplanar calibration of that grid.
void calibrate_through_grid(const Pairs& crossings, Pairs& grid, Camera& got)
{
    ASSERT_EQ(fit_homography(homography, crossings.n(), crossings.world.data(),
                             crossings.image.data()),
              1);
    grid.world.resize(100);
    grid.image.resize(100);
    homography_grid(0.0, 0.0, 180.0, 100.0, homography, 10, 10, grid.world.data(),
                    grid.image.data());
    ASSERT_EQ(calibrate_coplanar(grid.n(), grid.world.data(), grid.image.data(), &got.f, got.T,
                                 got.R),
              1);
}

TEST(CalibrateCoplanar, GridOfTheFittedHomographyGivesBackTheCamera)
{
    // Twelve crossings of the pattern's lines, as a frame gives them.
    const Camera cam = look_at_grid(-800, 700, 0.6, 0.4, 0.3);
    Pairs crossings;
    for (double X : {55.0, 115.0, 175.0, 235.0})
        for (double Y : {55.0, 105.0, 155.0}) {
            double xy[2];
            project_point(cam.f, cam.T, cam.R, ModelPoint{X, Y, 0}, xy);
            crossings.world.push_back({X, Y, 0});
            crossings.image.push_back({xy[0], xy[1], 1});
        }
    Pairs grid;
    Camera got{};
    ASSERT_NO_FATAL_FAILURE(calibrate_through_grid(crossings, grid, got));
    EXPECT_NEAR(got.f, cam.f, 1e-6 * std::fabs(cam.f));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got.R[i], cam.R[i], 1e-7) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got.T[i], cam.T[i], 1e-5 * std::fabs(cam.T[2])) << i;
}

TEST(CalibrateCoplanar, NoisyNearlyFrontalViewKeepsThePatternInFront)
{
    // Twelve crossings, with a pixel of noise, of a camera 1012 units away with f = -825 and a
    // tilt of 8.2 degrees. Across the pole at zc = 0 the refinement once found a lower error at
    // f = +2608: a camera facing away from the pattern.
    const double xy[12][2] = {{71.192, -46.177},  {48.451, -56.670},  {-1.352, -83.626},
                              {37.391, 19.211},   {14.833, 5.887},    {-36.431, -20.736},
                              {11.070, 62.588},   {-10.330, 49.700},  {-58.035, 20.878},
                              {0.365, 85.424},    {-20.037, 70.048},  {-69.517, 46.098}};
    Pairs crossings;
    for (double X : {55.0, 145.0, 205.0, 235.0})
        for (double Y : {55.0, 85.0, 155.0}) {
            crossings.world.push_back({X, Y, 0});
            const double* p = xy[crossings.image.size()];
            crossings.image.push_back({p[0], p[1], 1});
        }
    Pairs grid;
    Camera got{};
    ASSERT_NO_FATAL_FAILURE(calibrate_through_grid(crossings, grid, got));
    EXPECT_LT(got.f, 0.0);
    double farthest_zc = -std::numeric_limits<double>::infinity();
    for (const ModelPoint& P : grid.world)
        farthest_zc = std::max(farthest_zc, got.R[6] * P.X + got.R[7] * P.Y + got.T[2]);
    EXPECT_LT(farthest_zc, 0.0) << "part of the pattern is behind the camera";
}

TEST(CalibrateCoplanar, FirstEstimateOfPositiveFocalLengthFlipsExactly)
{
    // r3 of this camera is positive, as the rotation stage's square root
    // gives it, so the first estimate is the camera with positive f.
    const Camera positive = mirrored(look_at_grid(-800, 700, 0.6, 0.4, -0.3));
    const Pairs p = grid_pairs(positive);
    double T[3], R[9], f1 = 0, f2 = 0;
    ASSERT_EQ(calib_solve_u(p.n(), p.world.data(), p.image.data()), 1);
    calib_compute_t(p.n(), p.world.data(), p.image.data(), T);
    calib_compute_r(T, R);
    ASSERT_EQ(calib_approx_f_tz(p.n(), p.world.data(), p.image.data(), &f1, T, R), 1);
    const double tz1 = T[2];
    ASSERT_GT(f1, 0.0);
    for (int i : {2, 5, 6, 7})
        R[i] = -R[i];
    ASSERT_EQ(calib_approx_f_tz(p.n(), p.world.data(), p.image.data(), &f2, T, R), 1);
    EXPECT_EQ(f2, -f1);
    EXPECT_EQ(T[2], -tz1);
}

TEST(CalibrateCoplanar, FrontalViewNeverGivesValuesThatAreNotNumbers)
{
    // Looking straight at the plane, the radicands are zero up to rounding.
    const Camera frontal = look_at_grid(-800, 600, 0.0, 0.3, 0.0);
    const Pairs p = grid_pairs(frontal);
    ASSERT_EQ(calib_solve_u(p.n(), p.world.data(), p.image.data()), 1);
    double T[3] = {0, 0, 0}, R[9];
    calib_compute_t(p.n(), p.world.data(), p.image.data(), T);
    calib_compute_r(T, R);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(std::isfinite(R[i])) << i;
    EXPECT_NEAR(T[0], frontal.T[0], 1e-6);
    EXPECT_NEAR(T[1], frontal.T[1], 1e-6);
    for (int i : {0, 1, 3, 4})
        EXPECT_NEAR(R[i], frontal.R[i], 1e-8) << i;

    // f and Tz cannot be told apart in a frontal view, but the whole camera
    // stays finite.
    double f = 0;
    calibrate_coplanar(p.n(), p.world.data(), p.image.data(), &f, T, R);
    // The flat valley would hold the refinement for seconds; it stops at its step limit.
    EXPECT_LE(refine_steps, 1000);
    EXPECT_TRUE(std::isfinite(f));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(T[i])) << i;
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(std::isfinite(R[i])) << i;
}

TEST(CalibrateCoplanar, UnrolledTiltHasAZeroR3NotAValueThatIsNotANumber)
{
    const Camera cam = look_at_grid(-800, 700, 0.6, 0.0, 0.0);
    const Pairs p = grid_pairs(cam);
    Camera got{};
    ASSERT_EQ(calibrate_coplanar(p.n(), p.world.data(), p.image.data(), &got.f, got.T, got.R), 1);
    expect_camera(got, cam, "unrolled");
}

// Fixture that fills the outputs with markers to see what a call touches.
class CalibrationOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            calib_u[i] = 10.0 + i;
        f = 123;
        for (double& t : T)
            t = 4;
        for (double& r : R)
            r = 5;
    }
    void expect_untouched() const
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(calib_u[i], 10.0 + i);
        EXPECT_EQ(f, 123.0);
        for (double t : T)
            EXPECT_EQ(t, 4.0);
        for (double r : R)
            EXPECT_EQ(r, 5.0);
    }
    double f;
    double T[3];
    double R[9];
};

TEST_F(CalibrationOutputs, PairCountsOutsideTheTablesAreRefused)
{
    const Pairs p = grid_pairs(look_at_grid(-800, 700, 0.6, 0.4, 0.3));
    std::vector<ModelPoint> world(CALIB_MAX_PAIRS + 1, p.world[5]);
    std::vector<ImagePoint> image(CALIB_MAX_PAIRS + 1, p.image[5]);
    for (int n : {0, -3, CALIB_MAX_PAIRS + 1}) {
        EXPECT_EQ(calibrate_coplanar(n, world.data(), image.data(), &f, T, R), 0) << n;
        EXPECT_EQ(calibrate_coplanar_known_f(n, world.data(), image.data(), 800, T, R), 0) << n;
        expect_untouched();
    }
}

TEST_F(CalibrationOutputs, PairsThatAreNotNumbersFailTheFirstStage)
{
    // What the grid of an all-zero homography gives.
    Pairs p = grid_pairs(look_at_grid(-800, 700, 0.6, 0.4, 0.3));
    for (ImagePoint& q : p.image)
        q.x = q.y = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(calibrate_coplanar(p.n(), p.world.data(), p.image.data(), &f, T, R), 0);
    expect_untouched();
}

TEST_F(CalibrationOutputs, RepeatedPairFailsTheFirstStage)
{
    const std::vector<ModelPoint> world(20, ModelPoint{30, 40, 0});
    const std::vector<ImagePoint> image(20, ImagePoint{12, -7, 1});
    EXPECT_EQ(calibrate_coplanar(20, world.data(), image.data(), &f, T, R), 0);
    EXPECT_EQ(calibrate_coplanar_known_f(20, world.data(), image.data(), 800, T, R), 0);
    expect_untouched();
}

// Ty and its sign from a given first-stage solution and test pairs.
struct TyCase {
    const char* what;
    double U[5];
    std::vector<ModelPoint> world;
    std::vector<ImagePoint> image;
    double ty;
};

class ComputeT : public ::testing::TestWithParam<TyCase> {};

TEST_P(ComputeT, PicksTheFormulaAndTheSign)
{
    const TyCase& c = GetParam();
    std::memcpy(calib_u, c.U, sizeof calib_u);
    double T[3] = {0, 0, 77};
    calib_compute_t(static_cast<int>(c.world.size()), c.world.data(), c.image.data(), T);
    EXPECT_DOUBLE_EQ(T[1], c.ty) << c.what;
    EXPECT_DOUBLE_EQ(T[0], c.U[2] * c.ty) << c.what;
    EXPECT_EQ(T[2], 77.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputeT,
    ::testing::Values(
        // Row before column: U1, U2 and U4 small, case 1 applies.
        TyCase{"first row small", {1e-9, 9e-9, 0.5, 1e-9, 1e-8}, {{0, 0, 0}}, {{3, 4, 1}},
               1 / std::sqrt(1e-18 + 1e-16)},
        TyCase{"second row small", {0.01, 0.02, 0.5, 1e-9, 1e-9}, {{0, 0, 0}}, {{3, 4, 1}},
               1 / std::sqrt(1e-4 + 4e-4)},
        TyCase{"first column small", {1e-9, 0.02, 0.5, 1e-9, 0.01}, {{0, 0, 0}}, {{3, 4, 1}},
               1 / std::sqrt(4e-4 + 1e-4)},
        TyCase{"second column small", {0.02, 1e-9, 0.5, 0.01, 1e-9}, {{0, 0, 0}}, {{3, 4, 1}},
               1 / std::sqrt(4e-4 + 1e-4)},
        // x of the test point is exactly 0 and xc negative: the y test decides.
        TyCase{"x test ties at zero", {1e-9, 9e-9, -0.5, 1e-9, 1e-8}, {{0, 0, 0}}, {{0, -5, 1}},
               -1 / std::sqrt(1e-18 + 1e-16)},
        // Equal largest distances: the lower index is the test point.
        TyCase{"first of equals", {1e-9, 9e-9, 0.5, 1e-9, 1e-8}, {{0, 0, 0}, {0, 0, 0}},
               {{-3, -4, 1}, {3, 4, 1}}, -1 / std::sqrt(1e-18 + 1e-16)}));

TEST(ComputeR, ZeroDotProductKeepsR6PositiveAndAPositiveOneNegatesIt)
{
    const double T[3] = {0, 1, 0};
    double R[9];
    const double orthogonal[5] = {0.6, 0, 0, 0, 0.8};
    std::memcpy(calib_u, orthogonal, sizeof calib_u);
    calib_compute_r(T, R);
    EXPECT_DOUBLE_EQ(R[2], 0.8);
    EXPECT_DOUBLE_EQ(R[5], 0.6);

    const double leaning[5] = {0.6, 0, 0, 0.1, 0.8};
    std::memcpy(calib_u, leaning, sizeof calib_u);
    calib_compute_r(T, R);
    EXPECT_LT(R[5], 0.0);
    // Third row is the cross product of the first two.
    EXPECT_DOUBLE_EQ(R[6], R[1] * R[5] - R[2] * R[4]);
    EXPECT_DOUBLE_EQ(R[7], R[2] * R[3] - R[0] * R[5]);
    EXPECT_DOUBLE_EQ(R[8], R[0] * R[4] - R[1] * R[3]);
}

TEST(ComputeR, SlightlyNegativeRadicandGivesZero)
{
    const double T[3] = {0, 1, 0};
    const double U[5] = {1.0000000000000002, 0, 0, 0, 1.0000000000000002};
    std::memcpy(calib_u, U, sizeof calib_u);
    double R[9];
    calib_compute_r(T, R);
    EXPECT_EQ(R[2], 0.0);
    EXPECT_EQ(R[5], 0.0);
}

class Refinement : public ::testing::Test {
protected:
    Camera cam = look_at_grid(-800, 700, 0.6, 0.4, 0.3);
    Pairs pairs = grid_pairs(cam);
    int n() const { return pairs.n(); }
    const ModelPoint* world() const { return pairs.world.data(); }
    const ImagePoint* image() const { return pairs.image.data(); }
};

TEST_F(Refinement, ErrorIsTheSumOfSquaredResiduals)
{
    EXPECT_LT(reprojection_error(cam.f, cam.T, n(), world(), image(), cam.R), 1e-18);
    pairs.image[17].x += 3;
    pairs.image[17].y += 4;
    EXPECT_NEAR(reprojection_error(cam.f, cam.T, n(), world(), image(), cam.R), 25.0, 1e-9);
    EXPECT_EQ(reprojection_error(cam.f, cam.T, 0, world(), image(), cam.R), 0.0);
}

TEST_F(Refinement, MixedSecondDerivativeIsOneValue)
{
    double H[4], g[2];
    const double E0 = reprojection_error(cam.f - 5, cam.T, n(), world(), image(), cam.R);
    EXPECT_EQ(error_derivatives(cam.f - 5, cam.T, H, g, n(), world(), image(), cam.R, E0), E0);
    EXPECT_EQ(H[1], H[2]);
    EXPECT_GT(H[0], 0.0);
    EXPECT_GT(H[3], 0.0);
    EXPECT_LT(g[0], 0.0);  // f is 5 below the truth: the error falls as f grows
}

TEST_F(Refinement, DisturbedFocalLengthAndTzReturnToTheCamera)
{
    double f = cam.f * 1.03;
    double T[3] = {cam.T[0], cam.T[1], cam.T[2] * 0.98};
    EXPECT_EQ(calib_refine(n(), world(), image(), &f, T, cam.R), 1);
    EXPECT_NEAR(f, cam.f, 1e-6 * std::fabs(cam.f));
    EXPECT_NEAR(T[2], cam.T[2], 1e-6 * std::fabs(cam.T[2]));
    EXPECT_EQ(T[0], cam.T[0]);
    EXPECT_EQ(T[1], cam.T[1]);
}

TEST_F(Refinement, NoAcceptedTrialEndsAfterTwentyFiveSteps)
{
    // At the camera itself the error is exactly 0, so no trial can lower it. The damped system
    // is solvable; its correction is rounding noise, and once the damping has shrunk it below
    // the resolution of f and Tz every trial is the start point, with exactly the best error.
    double f = cam.f, T[3] = {cam.T[0], cam.T[1], cam.T[2]};
    ASSERT_EQ(reprojection_error(f, T, n(), world(), image(), cam.R), 0.0);
    EXPECT_EQ(calib_refine(n(), world(), image(), &f, T, cam.R), 1);
    EXPECT_GT(refine_hessian[0] * refine_hessian[3] - refine_hessian[1] * refine_hessian[2], 0.0);
    EXPECT_EQ(f, cam.f);
    EXPECT_EQ(T[2], cam.T[2]);
    EXPECT_EQ(refine_best_error, 0.0);
    // 1e-4 raised tenfold once per step: 25 steps end at 1e21.
    EXPECT_NEAR(refine_lambda, 1e21, 1e21 * 1e-12);
}

TEST_F(Refinement, ErrorThatIsNotANumberLeavesAFiniteCameraAsItWas)
{
    pairs.image[3].x = std::numeric_limits<double>::quiet_NaN();
    double f = cam.f * 1.03, T[3] = {cam.T[0], cam.T[1], cam.T[2]};
    const double f0 = f;
    EXPECT_EQ(calib_refine(n(), world(), image(), &f, T, cam.R), 1);
    EXPECT_EQ(f, f0);
    EXPECT_EQ(T[2], cam.T[2]);
}

TEST_F(Refinement, QueryAndResumeModes)
{
    double f = cam.f * 1.02, T[3] = {cam.T[0], cam.T[1], cam.T[2]};
    double lambda = REFINE_START;
    const double e1 = calib_refine_step(&f, T, &lambda, n(), world(), image(), cam.R);
    EXPECT_EQ(e1, refine_best_error);
    EXPECT_EQ(refine_lambda, lambda);
    const double left = refine_lambda;

    double query = REFINE_QUERY;
    const double f_before = f;
    EXPECT_EQ(calib_refine_step(&f, T, &query, n(), world(), image(), cam.R), refine_error);
    EXPECT_EQ(query, 0.0);
    EXPECT_EQ(refine_lambda, left);
    EXPECT_EQ(f, f_before);

    // Resume from another point: the error is recomputed there, with the
    // damping the last step left.
    double f2 = cam.f * 0.9, T2[3] = {cam.T[0], cam.T[1], cam.T[2]};
    double resume = REFINE_RESUME;
    const double start_error = reprojection_error(f2, T2, n(), world(), image(), cam.R);
    const double e2 = calib_refine_step(&f2, T2, &resume, n(), world(), image(), cam.R);
    EXPECT_TRUE(resume == left * 0.1 || resume == left * 10);
    EXPECT_LE(e2, start_error);
}

// One step from (-800, -300) with one pair, an identity rotation and a damped Hessian equal to
// the identity, so that the trial is the start minus the gradient.
struct RejectedTrial {
    const char* name;
    ModelPoint world;
    ImagePoint image;
    double gradient[2];
    double best_error;
};

void PrintTo(const RejectedTrial& c, std::ostream* os) { *os << c.name; }

class RefinementTrial : public ::testing::TestWithParam<RejectedTrial> {};

TEST_P(RefinementTrial, IsRejected)
{
    const RejectedTrial& c = GetParam();
    const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double f = -800, T[3] = {0, 0, -300};
    refine_best_error = c.best_error;
    const double hessian[4] = {0.5, 0, 0, 0.5};  // damped by (1 + 1): the identity
    std::memcpy(refine_hessian, hessian, sizeof hessian);
    std::memcpy(refine_gradient, c.gradient, sizeof c.gradient);
    double lambda = 1;
    EXPECT_EQ(calib_refine_step(&f, T, &lambda, 1, &c.world, &c.image, R), c.best_error);
    EXPECT_EQ(refine_error, c.best_error);
    EXPECT_EQ(lambda, 10.0);
    EXPECT_EQ(f, -800.0);
    EXPECT_EQ(T[2], -300.0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefinementTrial,
    ::testing::Values(
        // A pair on the optical axis: a trial Tz of 0 makes its error 0 / 0.
        RejectedTrial{"ErrorThatIsNotANumber", {0, 0, 0}, {1, 1, 1}, {0, -300}, 5},
        // On the optical axis the error is 1 + 1 whatever f and Tz are: the trial ties.
        RejectedTrial{"ErrorEqualToTheBest", {0, 0, 0}, {1, 1, 1}, {3, 4}, 2},
        // The trial f = +240 fits the pair exactly, but the pattern would be behind the camera.
        RejectedTrial{"FocalLengthCarriedAboveZero", {30, 0, 0}, {-24, 0, 1}, {-1040, 0}, 10816}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Refinement, FailedDampedSolveIsARejectedTrial)
{
    // The gradient alone would step f straight onto the camera.
    double f = cam.f - 10, T[3] = {cam.T[0], cam.T[1], cam.T[2]};
    refine_best_error = reprojection_error(f, T, n(), world(), image(), cam.R);
    for (double& h : refine_hessian)
        h = 0;
    refine_gradient[0] = -10;
    refine_gradient[1] = 0;
    double lambda = 1;
    calib_refine_step(&f, T, &lambda, n(), world(), image(), cam.R);
    EXPECT_EQ(lambda, 10.0);
    EXPECT_EQ(f, cam.f - 10);
}

}  // namespace
