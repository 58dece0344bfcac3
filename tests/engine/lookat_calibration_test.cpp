#include "engine/lookat_calibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/calibration.h"
#include "engine/linear_solver.h"
#include "engine/projection_matrix.h"

namespace {

struct V3 {
    double x, y, z;
};

V3 minus(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
V3 unit(V3 a)
{
    const double l = std::sqrt(dot(a, a));
    return {a.x / l, a.y / l, a.z / l};
}
V3 of(ModelPoint p)
{
    return {p.X, p.Y, p.Z};
}

// A look-at camera: eye, target on the ground, focal length and roll about the viewing direction.
struct LookAtCamera {
    ModelPoint eye;
    ModelPoint target;
    double f;
    double roll_degrees;

    V3 d() const { return unit(minus(of(target), of(eye))); }
    V3 h() const
    {
        const V3 b1 = unit(cross(d(), {0, 0, 1}));
        const V3 b2 = cross(b1, d());
        const double a = roll_degrees * 3.141592653589793 / 180;
        return {f * (std::cos(a) * b1.x + std::sin(a) * b2.x),
                f * (std::cos(a) * b1.y + std::sin(a) * b2.y),
                f * (std::cos(a) * b1.z + std::sin(a) * b2.z)};
    }
    ImagePoint image_of(ModelPoint W) const
    {
        const V3 v = minus(of(W), of(eye));
        const V3 hv = h();
        return {dot(hv, v) / dot(d(), v), dot(cross(hv, d()), v) / dot(d(), v), 1};
    }
};

const LookAtCamera kCameras[] = {
    {{-5, -40, 22}, {9, 12, 0}, 800, 0},
    {{30, -25, 15}, {6, 10, 0}, 1200, 12},
    {{10, 45, 30}, {10, 8, 0}, 600, -35},
};

// Points spread over a box 20 by 20 by 6 (a fixed pseudo-random sequence), with optional
// image noise of the given amplitude in pixels.
struct Pairs {
    std::vector<ModelPoint> world;
    std::vector<ImagePoint> image;

    Pairs(const LookAtCamera& cam, int n, double noise = 0.0)
    {
        unsigned state = 777;
        auto next = [&state](double range) {
            state = state * 1103515245u + 12345u;
            return range * ((state >> 8) & 0xffff) / 65535.0;
        };
        for (int i = 0; i < n; ++i) {
            const ModelPoint W{next(20), next(20), next(6)};
            ImagePoint p = cam.image_of(W);
            p.x += next(2 * noise) - noise;
            p.y += next(2 * noise) - noise;
            world.push_back(W);
            image.push_back(p);
        }
    }
    int n() const { return static_cast<int>(world.size()); }
};

struct Result {
    std::array<double, 12> dlt;
    std::array<double, 12> camera;
    ModelPoint eye;
    ModelPoint target;
    std::array<double, 3> up;
    int ok;
};

Result calibrate(const Pairs& p, int n)
{
    Result r;
    r.dlt.fill(7);
    r.camera.fill(7);
    r.up.fill(7);
    r.eye = r.target = {7, 7, 7};
    r.ok = calibrate_3d(n, p.world.data(), p.image.data(), r.dlt.data(), r.camera.data(), &r.eye,
                        &r.target, r.up.data());
    return r;
}

void expect_untouched(const Result& r)
{
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(r.camera[i], 7);
    for (double v : r.up)
        EXPECT_EQ(v, 7);
    EXPECT_EQ(r.eye.X, 7);
    EXPECT_EQ(r.target.Z, 7);
}

double row(const std::array<double, 12>& P, int r, ModelPoint W)
{
    return P[4 * r] * W.X + P[4 * r + 1] * W.Y + P[4 * r + 2] * W.Z + P[4 * r + 3];
}

double length3(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

TEST(Calibrate3d, RecoversExactLookAtCameras)
{
    for (const LookAtCamera& cam : kCameras) {
        for (int n : {8, 30, LOOKAT_MAX_PAIRS}) {
            SCOPED_TRACE(testing::Message() << "f " << cam.f << ", " << n << " pairs");
            const Pairs p(cam, n);
            const Result r = calibrate(p, n);
            ASSERT_EQ(r.ok, 1);

            for (int i = 0; i < n; ++i) {
                const ModelPoint W = p.world[i];
                const double w = row(r.camera, 2, W);
                EXPECT_GT(w, 0) << "point " << i << " in front";
                EXPECT_NEAR(row(r.camera, 0, W) / w, p.image[i].x, 1e-6);
                EXPECT_NEAR(row(r.camera, 1, W) / w, p.image[i].y, 1e-6);
            }
            EXPECT_NEAR(length3(r.up.data()), 1.0, 1e-12);
            EXPECT_NEAR(r.up[0] * r.camera[8] + r.up[1] * r.camera[9] + r.up[2] * r.camera[10], 0.0,
                        1e-12);
            const V3 up_true = unit(cross(cam.h(), cam.d()));
            EXPECT_NEAR(r.up[0], up_true.x, 1e-7);
            EXPECT_NEAR(r.up[1], up_true.y, 1e-7);
            EXPECT_NEAR(r.up[2], up_true.z, 1e-7);
            EXPECT_NEAR(length3(&r.camera[0]), cam.f, 1e-5);
            EXPECT_NEAR(length3(&r.camera[4]), cam.f, 1e-5);
            EXPECT_NEAR(length3(&r.camera[8]), 1.0, 1e-12);

            EXPECT_NEAR(r.eye.X, cam.eye.X, 1e-6);
            EXPECT_NEAR(r.eye.Y, cam.eye.Y, 1e-6);
            EXPECT_NEAR(r.eye.Z, cam.eye.Z, 1e-6);
            EXPECT_NEAR(r.target.X, cam.target.X, 1e-6);
            EXPECT_NEAR(r.target.Y, cam.target.Y, 1e-6);
            EXPECT_EQ(r.target.Z, 0.0);

            // The fit's matrix comes out with a unit viewing row and the points behind it.
            EXPECT_NEAR(length3(&r.dlt[8]), 1.0, 1e-12);
            EXPECT_LT(row(r.dlt, 2, p.world[0]), 0);
        }
    }
}

// From the fit's exact camera the error has nowhere to go: the steps are rejected and the loop
// ends once the damping has grown past its range.
TEST(Calibrate3d, ExactDataEndsWhenTheDampingLeavesItsRange)
{
    const Pairs p(kCameras[0], 40);
    const Result r = calibrate(p, p.n());
    ASSERT_EQ(r.ok, 1);
    EXPECT_GT(lookat_damping_saved, 1e20);
    EXPECT_LT(lookat_error_best, 1e-12);
}

// With noisy image points the refinement ends no worse than the camera the fit started from.
TEST(Calibrate3d, RefinementLowersTheErrorOfNoisyData)
{
    for (const LookAtCamera& cam : kCameras) {
        SCOPED_TRACE(cam.f);
        const Pairs p(cam, 60, 1.5);
        const Result r = calibrate(p, p.n());
        ASSERT_EQ(r.ok, 1);

        double O[3];
        ASSERT_EQ(projection_centre(r.dlt.data(), O), 1);
        double G[3];
        backproject_solve(r.dlt.data(), {0, 0, 0}, G);
        const double start = lookat_error({O[0], O[1], O[2]}, {G[0], G[1], 0}, p.n(),
                                          p.world.data(), p.image.data());
        const double end = lookat_error(r.eye, r.target, p.n(), p.world.data(), p.image.data());
        EXPECT_LE(end, start);
        EXPECT_EQ(end, lookat_error_best);
        // Noise of 1.5 pixels leaves residuals of that order, not more.
        EXPECT_LT(end / (2 * p.n()), 1.5 * 1.5);
    }
}

TEST(Calibrate3d, RefusesSetsWithoutAUniqueCamera)
{
    const Pairs many(kCameras[0], LOOKAT_MAX_PAIRS + 1);
    for (int n : {0, -1, 5, LOOKAT_MAX_PAIRS + 1}) {
        SCOPED_TRACE(n);
        Result r = calibrate(many, n);
        EXPECT_EQ(r.ok, 0);
        expect_untouched(r);
        for (double v : r.dlt)
            EXPECT_EQ(v, 7);
    }
    // All on the ground: the fit fails and nothing but its matrix is written.
    Pairs flat(kCameras[1], 20);
    for (int i = 0; i < flat.n(); ++i) {
        flat.world[i].Z = 0.0;
        flat.image[i] = kCameras[1].image_of(flat.world[i]);
    }
    const Result r = calibrate(flat, flat.n());
    EXPECT_EQ(r.ok, 0);
    expect_untouched(r);
}

TEST(LookAtError, ZeroForTheTrueCameraAndNotANumberWhenItCannotFit)
{
    const LookAtCamera& cam = kCameras[1];
    const Pairs p(cam, 20);
    EXPECT_NEAR(lookat_error(cam.eye, cam.target, p.n(), p.world.data(), p.image.data()), 0.0,
                1e-12);
    // The coefficients are h in the basis (1, 0, -dx/dz), (0, 1, -dy/dz).
    EXPECT_NEAR(linsys_rhs[0], cam.h().x, 1e-6);
    EXPECT_NEAR(linsys_rhs[1], cam.h().y, 1e-6);

    EXPECT_TRUE(std::isnan(lookat_error(cam.eye, cam.target, 0, p.world.data(), p.image.data())));
    const Pairs many(cam, LOOKAT_MAX_PAIRS + 1);
    EXPECT_TRUE(std::isnan(
        lookat_error(cam.eye, cam.target, many.n(), many.world.data(), many.image.data())));
    // An eye at the target's height: the viewing direction has no vertical part.
    ModelPoint level = cam.eye;
    level.Z = cam.target.Z;
    EXPECT_TRUE(std::isnan(lookat_error(level, cam.target, p.n(), p.world.data(), p.image.data())));
}

// The step protocol, from a camera slightly off the true one.
class LookAtStep : public ::testing::Test {
protected:
    LookAtStep() : cam(kCameras[0]), p(cam, 40)
    {
        eye = {cam.eye.X + 0.3, cam.eye.Y - 0.2, cam.eye.Z + 0.4};
        target = {cam.target.X - 0.3, cam.target.Y + 0.25, 0};
    }

    double step(double* lambda)
    {
        return lookat_refine_step(&eye, &target, lambda, p.n(), p.world.data(), p.image.data());
    }
    // Takes the start step; returns the damping it leaves.
    double started()
    {
        double lambda = REFINE_START;
        step(&lambda);
        return lambda;
    }
    double error_here() { return lookat_error(eye, target, p.n(), p.world.data(), p.image.data()); }

    // The step state and the point it belongs to.
    struct Saved {
        std::array<double, 25> H;
        std::array<double, 5> g;
        double now, best, damping;
        ModelPoint eye, target;
    };
    Saved saved() const
    {
        Saved s;
        std::copy(lookat_hessian, lookat_hessian + 25, s.H.begin());
        std::copy(lookat_gradient, lookat_gradient + 5, s.g.begin());
        s.now = lookat_error_now;
        s.best = lookat_error_best;
        s.damping = lookat_damping_saved;
        s.eye = eye;
        s.target = target;
        return s;
    }
    void expect_same_point(ModelPoint e, ModelPoint t) const
    {
        EXPECT_EQ(eye.X, e.X);
        EXPECT_EQ(eye.Y, e.Y);
        EXPECT_EQ(eye.Z, e.Z);
        EXPECT_EQ(target.X, t.X);
        EXPECT_EQ(target.Y, t.Y);
        EXPECT_EQ(target.Z, t.Z);
    }
    // Point, derivatives and best error as they were.
    void expect_kept(const Saved& before) const
    {
        expect_same_point(before.eye, before.target);
        const Saved after = saved();
        EXPECT_EQ(after.H, before.H);
        EXPECT_EQ(after.g, before.g);
        EXPECT_EQ(after.best, before.best);
    }
    // A step with the state's own damping was rejected: only the damping changed.
    void expect_rejected(const Saved& before, double result, double lambda)
    {
        EXPECT_EQ(result, before.best);
        EXPECT_EQ(lambda, before.damping * 10);
        EXPECT_EQ(lookat_damping_saved, lambda);
        EXPECT_EQ(lookat_error_now, before.best);
        expect_kept(before);
    }

    LookAtCamera cam;
    Pairs p;
    ModelPoint eye, target;
};

TEST_F(LookAtStep, StartAcceptsADownhillStep)
{
    const double e0 = error_here();
    const ModelPoint e_before = eye;
    double lambda = REFINE_START;
    const double e = step(&lambda);
    EXPECT_LT(e, e0);
    EXPECT_EQ(e, error_here());
    EXPECT_EQ(lambda, 1e-4 * 0.1);
    EXPECT_EQ(lookat_damping_saved, lambda);
    EXPECT_EQ(lookat_error_now, lookat_error_best);
    EXPECT_NE(eye.X, e_before.X);
    EXPECT_EQ(target.Z, 0.0);
}

TEST_F(LookAtStep, QueryChangesNothing)
{
    started();
    const Saved before = saved();
    double query = REFINE_QUERY;
    EXPECT_EQ(step(&query), before.now);
    EXPECT_EQ(query, REFINE_QUERY);
    expect_kept(before);
    EXPECT_EQ(lookat_damping_saved, before.damping);
}

// An uphill step (the stored gradient turned round) is rejected: only the damping changes.
TEST_F(LookAtStep, RejectedStepKeepsEverythingButTheDamping)
{
    double lambda = started();
    for (double& g : lookat_gradient)
        g = -g;
    const Saved before = saved();
    const double e = step(&lambda);
    expect_rejected(before, e, lambda);
}

// A trial whose error is not a number (its eye at the target's height) counts as worse.
TEST_F(LookAtStep, TrialErrorThatIsNotANumberIsRejected)
{
    started();
    std::fill(lookat_hessian, lookat_hessian + 25, 0.0);
    for (int i = 0; i < 5; ++i)
        lookat_hessian[6 * i] = 1.0;
    std::fill(lookat_gradient, lookat_gradient + 5, 0.0);
    lookat_gradient[2] = eye.Z - target.Z;
    ModelPoint level = eye;
    level.Z = target.Z;
    ASSERT_TRUE(std::isnan(lookat_error(level, target, p.n(), p.world.data(), p.image.data())));

    lookat_damping_saved = 1e-300;  // no mode, and too small to change the unit Hessian
    const Saved before = saved();
    double lambda = before.damping;
    const double e = step(&lambda);
    expect_rejected(before, e, lambda);
}

// Restart takes the saved damping; 0, as at program start, gives the plain Newton step.
TEST_F(LookAtStep, RestartWithZeroDampingTakesTheNewtonStep)
{
    const double e0 = error_here();
    double H[25], g[5];
    lookat_derivatives(eye, target, H, g, p.n(), p.world.data(), p.image.data(), e0);
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j)
            linsys_matrix[i][j] = H[5 * i + j];
        linsys_rhs[i] = g[i];
    }
    ASSERT_EQ(solve_linear(5, linsys_matrix, linsys_rhs), 1);
    const ModelPoint e_new{eye.X - linsys_rhs[0], eye.Y - linsys_rhs[1], eye.Z - linsys_rhs[2]};
    const ModelPoint t_new{target.X - linsys_rhs[3], target.Y - linsys_rhs[4], target.Z};

    lookat_damping_saved = 0.0;
    double lambda = REFINE_RESUME;
    const double e = step(&lambda);
    EXPECT_EQ(lambda, 0.0);
    EXPECT_LT(e, e0);
    expect_same_point(e_new, t_new);
}

// The derivatives of the error match its own differences, and the Hessian is symmetric.
TEST_F(LookAtStep, DerivativesAreCentralDifferences)
{
    const double e0 = error_here();
    double H[25], g[5];
    lookat_derivatives(eye, target, H, g, p.n(), p.world.data(), p.image.data(), e0);
    const double h = 1e-6;
    ModelPoint ep = eye, em = eye;
    ep.Y += h;
    em.Y -= h;
    const double gy = (lookat_error(ep, target, p.n(), p.world.data(), p.image.data())
                       - lookat_error(em, target, p.n(), p.world.data(), p.image.data()))
                      * 500000.0;
    EXPECT_EQ(g[1], gy);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(H[6 * i], 0) << "diagonal " << i;
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(H[5 * i + j], H[5 * j + i]);
    }
    // The gradient leads downhill: a small step against it lowers the error.
    const double t =
        1e-4 / std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + g[3] * g[3] + g[4] * g[4]);
    const ModelPoint e1{eye.X - t * g[0], eye.Y - t * g[1], eye.Z - t * g[2]};
    const ModelPoint t1{target.X - t * g[3], target.Y - t * g[4], target.Z};
    EXPECT_LT(lookat_error(e1, t1, p.n(), p.world.data(), p.image.data()), e0);
}

// Too many pairs for the coefficient table: the camera is left as it was.
TEST(LookAtCamera, RefusesCountsOutsideTheTable)
{
    const Pairs many(kCameras[2], LOOKAT_MAX_PAIRS + 1);
    double camera[12], up[3];
    std::fill(camera, camera + 12, 7.0);
    std::fill(up, up + 3, 7.0);
    lookat_camera(kCameras[2].eye, kCameras[2].target, many.n(), many.world.data(),
                  many.image.data(), camera, up);
    for (double v : camera)
        EXPECT_EQ(v, 7.0);
    EXPECT_EQ(up[0], 7.0);
}

}  // namespace
