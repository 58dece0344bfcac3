#include "engine/projection_matrix.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Matrix = std::array<double, 12>;

constexpr double kPi = 3.141592653589793;

// Ideal camera at eye, heading yaw degrees from +Y towards +X and pitched up by pitch degrees (no
// roll), focal length f in pixels: rows f right, f up, forward; points in front get a positive
// third coordinate.
struct IdealCamera {
    ModelPoint eye;
    double yaw, pitch, f;

    std::array<double, 3> right() const { return {cos(yaw), -sin(yaw), 0}; }
    std::array<double, 3> up() const
    {
        return {-sin(yaw) * sin(pitch), -cos(yaw) * sin(pitch), cos(pitch)};
    }
    std::array<double, 3> forward() const
    {
        return {sin(yaw) * cos(pitch), cos(yaw) * cos(pitch), sin(pitch)};
    }
    Matrix matrix() const
    {
        Matrix P;
        const std::array<double, 3> rows[3] = {right(), up(), forward()};
        for (int r = 0; r < 3; ++r) {
            const double s = r < 2 ? f : 1.0;
            for (int c = 0; c < 3; ++c)
                P[4 * r + c] = s * rows[r][c];
            P[4 * r + 3] = -s * (rows[r][0] * eye.X + rows[r][1] * eye.Y + rows[r][2] * eye.Z);
        }
        return P;
    }

private:
    static double cos(double degrees) { return std::cos(degrees * kPi / 180); }
    static double sin(double degrees) { return std::sin(degrees * kPi / 180); }
};

Matrix scaled(Matrix P, double s)
{
    for (double& v : P)
        v *= s;
    return P;
}

ImagePoint image_of(const Matrix& P, ModelPoint W)
{
    double out[2];
    project_point_3x4(P.data(), W, out);
    return {out[0], out[1], 1};
}

// Looking down on the middle of the points.
const IdealCamera kCamera{{8, -35, 18}, 18, -32, 700};

// count points spread over a box 20 by 20 by 5 in front of the camera (a fixed pseudo-random
// sequence, so in general position).
std::vector<ModelPoint> box_points(int count)
{
    unsigned state = 12345;
    auto next = [&state](double range) {
        state = state * 1103515245u + 12345u;
        return range * ((state >> 8) & 0xffff) / 65535.0;
    };
    std::vector<ModelPoint> pts;
    for (int i = 0; i < count; ++i) {
        const double X = next(20), Y = next(20), Z = next(5);
        pts.push_back({X, Y, Z});
    }
    return pts;
}

class ProjectionFit : public ::testing::Test {
protected:
    void make_pairs(const Matrix& P, const std::vector<ModelPoint>& pts)
    {
        world = pts;
        image.clear();
        for (const ModelPoint& W : pts)
            image.push_back(image_of(P, W));
    }

    Matrix P0 = scaled(kCamera.matrix(), -2.5);
    std::vector<ModelPoint> world;
    std::vector<ImagePoint> image;
};

// The fit recovers the camera, scaled so that the world centroid gets third coordinate 1.
TEST_F(ProjectionFit, RecoversExactCameraUpToTheCentroidScale)
{
    for (int n : {6, 12, 40, DLT_MAX_PAIRS}) {
        SCOPED_TRACE(n);
        make_pairs(P0, box_points(n));
        Matrix P{};
        ASSERT_EQ(fit_projection_dlt(n, world.data(), image.data(), P.data()), 1);

        ModelPoint c{0, 0, 0};
        for (const ModelPoint& W : world) {
            c.X += W.X / n;
            c.Y += W.Y / n;
            c.Z += W.Z / n;
        }
        const double w0 = P0[8] * c.X + P0[9] * c.Y + P0[10] * c.Z + P0[11];
        const Matrix expected = scaled(P0, 1 / w0);
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(P[i], expected[i], 1e-7 * (1 + std::fabs(expected[i]))) << "entry " << i;
        EXPECT_NEAR(P[8] * c.X + P[9] * c.Y + P[10] * c.Z + P[11], 1.0, 1e-12);

        for (int i = 0; i < n; ++i) {
            const ImagePoint q = image_of(P, world[i]);
            EXPECT_NEAR(q.x, image[i].x, 1e-6);
            EXPECT_NEAR(q.y, image[i].y, 1e-6);
        }
    }
}

// Ground points, or fewer than six pairs, leave the fit without a unique solution. (On a plane
// Z = c other than the ground the table is singular only up to rounding, which the solver's
// pivot limit need not catch.)
TEST_F(ProjectionFit, RefusesDegenerateSets)
{
    std::vector<ModelPoint> flat = box_points(20);
    for (ModelPoint& W : flat)
        W.Z = 0.0;
    make_pairs(P0, flat);
    Matrix P0fit{};
    EXPECT_EQ(fit_projection_dlt(20, world.data(), image.data(), P0fit.data()), 0);
}

// Counts the table cannot hold, or too few pairs to fix a camera, are refused before the output
// is touched.
TEST_F(ProjectionFit, RefusesCountsOutsideTheTable)
{
    make_pairs(P0, box_points(DLT_MAX_PAIRS + 1));
    for (int n : {0, -3, 5, DLT_MAX_PAIRS + 1}) {
        SCOPED_TRACE(n);
        Matrix P;
        P.fill(7.0);
        EXPECT_EQ(fit_projection_dlt(n, world.data(), image.data(), P.data()), 0);
        for (double v : P)
            EXPECT_EQ(v, 7.0);
    }
}

// The back-projections invert the projection, whatever the scale and sign of the matrix.
TEST(BackProjection, InvertsTheProjection)
{
    const Matrix base = kCamera.matrix();
    const ModelPoint points[] = {{0, 0, 0}, {12.5, 7, 0}, {-4, 20, 0}, {18, 3, 0}};
    const double heights[] = {0.0, 1.8, 4.5, -2.0};
    for (double s : {1.0, -3.0, 0.01}) {
        const Matrix P = scaled(base, s);
        for (const ModelPoint& G : points) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " at " << G.X << ", " << G.Y);
            double sol[3];
            ASSERT_EQ(backproject_solve(P.data(), image_of(P, G), sol), 1);
            EXPECT_NEAR(sol[0], G.X, 1e-9);
            EXPECT_NEAR(sol[1], G.Y, 1e-9);
            const double w = P[8] * G.X + P[9] * G.Y + P[11];
            EXPECT_NEAR(sol[2], w, 1e-9 * (1 + std::fabs(w)));

            ModelPoint out{9, 9, 9};
            backproject_plane(P.data(), image_of(P, G), &out);
            EXPECT_NEAR(out.X, G.X, 1e-9);
            EXPECT_NEAR(out.Y, G.Y, 1e-9);
            EXPECT_EQ(out.Z, 0.0);

            for (double z : heights) {
                const ModelPoint W{G.X, G.Y, z};
                backproject_height(P.data(), image_of(P, W), z, &out);
                EXPECT_NEAR(out.X, W.X, 1e-8);
                EXPECT_NEAR(out.Y, W.Y, 1e-8);
                EXPECT_EQ(out.Z, z);

                backproject_above(P.data(), image_of(P, W), image_of(P, G), &out);
                EXPECT_NEAR(out.X, W.X, 1e-8);
                EXPECT_NEAR(out.Y, W.Y, 1e-8);
                EXPECT_NEAR(out.Z, W.Z, 1e-8);
            }
        }
    }
}

// The camera centre is where every row of the matrix vanishes.
TEST(BackProjection, CameraCentre)
{
    double O[3];
    ASSERT_EQ(projection_centre(scaled(kCamera.matrix(), -4).data(), O), 1);
    EXPECT_NEAR(O[0], kCamera.eye.X, 1e-10);
    EXPECT_NEAR(O[1], kCamera.eye.Y, 1e-10);
    EXPECT_NEAR(O[2], kCamera.eye.Z, 1e-10);
}

// Zero denominators give what the arithmetic gives, without touching anything else.
TEST(BackProjection, ZeroDenominatorsAreNotFinite)
{
    // A point beside the eye, in the plane through it perpendicular to the viewing direction
    // (straight ahead along +Y, so that the third coordinate comes out exactly 0).
    const IdealCamera ahead{{8, -35, 18}, 0, -32, 700};
    const ModelPoint& e = ahead.eye;
    double out[2];
    project_point_3x4(ahead.matrix().data(), {e.X + 1, e.Y, e.Z}, out);
    EXPECT_FALSE(std::isfinite(out[0]));

    // A camera at the origin, in the ground plane, looking along +Y.
    const Matrix low = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0};
    ModelPoint q{};
    backproject_height(low.data(), {0.5, -0.5, 0}, 1.0, &q);
    EXPECT_FALSE(std::isfinite(q.X) && std::isfinite(q.Y));
    EXPECT_EQ(q.Z, 1.0);
}

// An ideal camera's field of view is 2 atan(h / 2f), also when the upper ray meets the ground
// behind the camera and has to be turned round.
TEST(VerticalFov, IdealCamera)
{
    const ModelPoint eye{0, -30, 10};
    struct Case {
        double pitch_degrees;
        int h;
        double f;
    };
    for (const Case c :
         {Case{-60, 480, 500}, Case{-10, 480, 500}, Case{-45, 1080, 1400}, Case{-5, 601, 900}}) {
        SCOPED_TRACE(c.pitch_degrees);
        const IdealCamera cam{eye, 0, c.pitch_degrees, c.f};
        const std::array<double, 3> dir = cam.forward();
        const double expected = 2 * std::atan(c.h / (2 * c.f)) * 180 / kPi;
        for (double s : {1.0, -2.0}) {
            const Matrix P = scaled(cam.matrix(), s);
            EXPECT_NEAR(vertical_fov(c.h, P.data(), eye, dir.data()), expected, 1e-9);
        }
    }
}

}  // namespace
