/*
 * Checks the pinhole camera helpers against values worked out by hand. project_point maps a
 * pattern point through R * P + T and divides by the camera z. back_project_point undoes that on a
 * plane of known Z, and camera_position finds the camera centre. The column-major modelview and
 * frustum matrices must reproduce project_point once a centred viewport is applied. The local
 * rotation helper builds the test rotations, and the last test reads the shared calibration
 * globals.
 */
#include "engine/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Rotation about the x axis by a, then the z axis by b (row-major).
void rotation(double a, double b, double R[9])
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double Rx[9] = {1, 0, 0, 0, ca, -sa, 0, sa, ca};
    const double Rz[9] = {cb, -sb, 0, sb, cb, 0, 0, 0, 1};
    // Computes R = Rz * Rx, so a column vector is rotated about x first; each entry is reset
    // before summing because R is caller storage.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            R[r * 3 + c] = 0;
            for (int k = 0; k < 3; ++k)
                R[r * 3 + c] += Rz[r * 3 + k] * Rx[k * 3 + c];
        }
}

TEST(ProjectPoint, IdentityCameraBehindThePattern)
{
    const double T[3] = {0, 0, -100};
    double out[2];
    // Camera coordinates are (10, 20, -100), so x = -500 * 10 / -100 = 50 and y = -500 * 20 / -100
    // = 100; a negative focal length with a negative z gives positive image coordinates.
    project_point(-500, T, kIdentity, ModelPoint{10, 20, 0}, out);
    EXPECT_EQ(out[0], 50.0);
    EXPECT_EQ(out[1], 100.0);
}

TEST(ProjectPoint, ZUsesTheThirdColumn)
{
    double R[9];
    rotation(0.4, -0.3, R);
    const double T[3] = {-100, -80, -600};
    const ModelPoint P{40, 30, 25};
    double out[2];
    project_point(-800, T, R, P, out);
    // P.Z = 25 is nonzero, so the third column of R (R[2], R[5], R[8]) must contribute; xc, yc and
    // zc are the rows of R * P + T.
    const double xc = R[0] * 40 + R[1] * 30 + R[2] * 25 + T[0];
    const double yc = R[3] * 40 + R[4] * 30 + R[5] * 25 + T[1];
    const double zc = R[6] * 40 + R[7] * 30 + R[8] * 25 + T[2];
    EXPECT_DOUBLE_EQ(out[0], -800 * xc / zc);
    EXPECT_DOUBLE_EQ(out[1], -800 * yc / zc);
}

struct BackCase {
    double a, b, f, z;
    ModelPoint P;
};

class BackProjectPoint : public ::testing::TestWithParam<BackCase> {};

TEST_P(BackProjectPoint, InvertsTheProjectionOnThePlane)
{
    const BackCase c = GetParam();
    double R[9];
    rotation(c.a, c.b, R);
    const double T[3] = {-120, -90, -700};
    double img[2];
    project_point(c.f, T, R, ModelPoint{c.P.X, c.P.Y, c.z}, img);
    // Only X and Y are seeded with -1; Z carries the plane height to intersect with, and it must
    // come back unchanged.
    ModelPoint out{-1, -1, c.z};
    back_project_point(c.f, T, R, ImagePoint{img[0], img[1], 1}, &out);
    EXPECT_NEAR(out.X, c.P.X, 1e-9);
    EXPECT_NEAR(out.Y, c.P.Y, 1e-9);
    EXPECT_EQ(out.Z, c.z);
}

// The cases vary the rotation, the focal sign (900 is positive) and the plane height; P.Z is
// unused because the point is placed at z.
INSTANTIATE_TEST_SUITE_P(Views, BackProjectPoint,
                         ::testing::Values(BackCase{0.5, 0.2, -800, 0, {40, 30, 0}},
                                           BackCase{-0.7, 1.1, -600, 0, {235, 155, 0}},
                                           BackCase{0.3, -0.4, -1000, 50, {100, 60, 0}},
                                           BackCase{1.0, 2.5, 900, -20, {-30, 10, 0}}));

TEST(CameraPosition, IsTheCentreThatTheCameraMapsToTheOrigin)
{
    const double T[3] = {1, 2, 3};
    double Q[3];
    // With the identity rotation the centre is simply -T.
    camera_position(T, kIdentity, Q);
    EXPECT_EQ(Q[0], -1.0);
    EXPECT_EQ(Q[1], -2.0);
    EXPECT_EQ(Q[2], -3.0);

    double R[9];
    rotation(0.8, -1.3, R);
    const double T2[3] = {-110, 75, -640};
    camera_position(T2, R, Q);
    // For a general rotation the centre must satisfy R * Q + T = 0, so the camera maps it to its
    // origin.
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(R[r * 3] * Q[0] + R[r * 3 + 1] * Q[1] + R[r * 3 + 2] * Q[2] + T2[r], 0.0, 1e-10);
}

TEST(ModelviewMatrix, ColumnMajorRotationAndTranslation)
{
    const double R[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const double T[3] = {10, 11, 12};
    double out[16];
    modelview_matrix(T, R, out);
    // Each group of four is one column, so the rows of R become columns and T fills entries 12 to
    // 14.
    const double expected[16] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(FrustumMatrix, SystemFrustum)
{
    double out[16];
    // Prefilled with 99 so that any entry the call leaves unwritten would show.
    for (double& v : out)
        v = 99;
    frustum_matrix(800, 10, 1000, 640, 480, out);
    // Focal 800, near 10, far 1000 on 640 x 480 gives 2 * 800 / 640 = 2.5, 2 * 800 / 480 =
    // 3.33..., -(1000 + 10) / 990 = -1.0202... and -2 * 1000 * 10 / 990 = -20.202....
    EXPECT_EQ(out[0], 2.5);
    EXPECT_EQ(out[5], 3.3333333333333335);
    EXPECT_EQ(out[8], 0.0);
    EXPECT_EQ(out[9], 0.0);
    EXPECT_DOUBLE_EQ(out[10], -1.02020202020202);
    EXPECT_EQ(out[11], -1.0);
    EXPECT_DOUBLE_EQ(out[14], -20.2020202020202);
    for (int i : {1, 2, 3, 4, 6, 7, 12, 13, 15})
        EXPECT_EQ(out[i], 0.0) << i;
}

TEST(FrustumMatrix, AgreesWithProjectPointOnTheViewport)
{
    // Modelview then frustum, then the 640 x 480 viewport, centred.
    double R[9];
    rotation(0.6, 0.25, R);
    const double T[3] = {-130, -70, -650};
    const double f = -820;
    double mv[16], pr[16];
    modelview_matrix(T, R, mv);
    // The frustum takes the positive focal length -f, while project_point takes f itself.
    frustum_matrix(-f, 10, 1000, 640, 480, pr);
    const double P[4] = {150, 80, 0, 1};
    double eye[4] = {}, clip[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            eye[r] += mv[c * 4 + r] * P[c];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            clip[r] += pr[c * 4 + r] * eye[c];
    double img[2];
    project_point(f, T, R, ModelPoint{150, 80, 0}, img);
    // Dividing by w and scaling by the half viewport, 320 and 240, must land on project_point's
    // image coordinates.
    EXPECT_NEAR(clip[0] / clip[3] * 320, img[0], 1e-9);
    EXPECT_NEAR(clip[1] / clip[3] * 240, img[1], 1e-9);
}

TEST(CameraGlobals, ZeroBeforeTheFirstCalibration)
{
    // This holds only while nothing earlier in the process has stored into these globals.
    EXPECT_EQ(focal_length, 0.0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(camera_rotation[i], 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(camera_translation[i], 0.0);
        EXPECT_EQ(pobs[i], 0.0);
    }
}

}  // namespace
