// The frame pump: the status text and its frame rate, and the road of a frame through the engine.
#include "tests/app/app_fixture.h"

#include "tools/renderer.h"

#include <cmath>
#include <cstdio>

namespace apptest {
namespace {

long fake_now = 0;
long fake_clock() { return fake_now; }

class FramePump : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app_clock = fake_clock;
        fake_now = 0;
    }

    std::string status() const { return attribute(app->status_label, "TITLE"); }

    // A pass at the given clock time.
    void pass_at(long now) {
        fake_now = now;
        pump();
    }

    static std::string expected_status(double fps, double f, const double p[3], const double r[9],
                                       const double t[3]) {
        char text[1024];
        std::snprintf(text, sizeof text,
                      "fps: %3.2f\n\n focal length -> %lf \n\n pobs %lf %lf %lf\n\n %lf %lf %lf\n  %lf %lf %lf\n %lf %lf %lf\n\n %lf %lf %lf \n\n",
                      fps, f, p[0], p[1], p[2], r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8],
                      t[0], t[1], t[2]);
        return text;
    }
};

TEST_F(FramePump, StatusBeforeAnyDetectionShowsTheRateAndZeros) {
    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    pass_at(500);
    EXPECT_EQ(status(), "status") << "no update within the first second";
    pass_at(1000);
    EXPECT_EQ(status(), "status") << "the second must be passed strictly";
    pass_at(1250);  // third pass since start: count 3 over 1250 ms
    EXPECT_EQ(status(),
              // The negation of the initial zero focal length prints as -0.
              "fps: 2.40\n\n focal length -> -0.000000 \n\n pobs 0.000000 0.000000 0.000000\n\n"
              " 0.000000 0.000000 0.000000\n  0.000000 0.000000 0.000000\n 0.000000 0.000000 0.000000\n\n"
              " 0.000000 0.000000 0.000000 \n\n");
}

TEST_F(FramePump, RateCountsOneMoreThanThePassesSinceTheLastUpdate) {
    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    pass_at(2000);  // an update
    for (int i = 1; i < 30; i++) pass_at(2000 + i);
    pass_at(3200);  // the 30th pass, 1200 ms after the update
    EXPECT_EQ(status().substr(0, 11), "fps: 25.83\n");
}

TEST_F(FramePump, StatusShowsTheCameraWithThePositiveFocalLength) {
    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    focal_length = -612.25;
    const double r[9] = {1, 0.5, -0.25, 0.125, 1, 2, 3, 4, 5};
    const double t[3] = {-10.5, 20.25, -400};
    const double p[3] = {1.5, -2.5, 350.75};
    std::copy(r, r + 9, camera_rotation);
    std::copy(t, t + 3, camera_translation);
    std::copy(p, p + 3, pobs);
    pass_at(2000);
    EXPECT_EQ(status(), expected_status(1000.0 / 2000.0, 612.25, p, r, t));
}

TEST_F(FramePump, PassesWithoutAFrameLeaveTheStatusAlone) {
    open_file(write_video("one.tif", "TIFF", {{8, 6}}));
    app_capture_cb(app->run_item);  // stopped: no frame to obtain
    pass_at(5000);
    EXPECT_EQ(status(), "status");
}

TEST_F(FramePump, NothingHappensBeforeASourceIsPrepared) {
    pass_at(5000);
    EXPECT_EQ(status(), "status");
    EXPECT_EQ(pose_valid, 0);
}

TEST_F(FramePump, DetectionOffLeavesTheEngineAlone) {
    open_file(write_video("one.tif", "TIFF", {{64, 48}}));
    pump(3);
    EXPECT_EQ(pose_valid, 0);
    EXPECT_EQ(focal_length, 0.0);
}

// A rendered pattern seen by a known camera: with detection on, the pump runs the engine and the
// calibrated camera is that camera.
TEST_F(FramePump, DetectionFindsTheCameraOfARenderedPattern) {
    RenderCamera camera = camera_look_at(-600.0, {120, 40, 420}, {145, 105, 0}, {0, 1, 0});
    RenderOptions options;
    RgbPlanes planes = render_pattern(camera, options);
    std::vector<unsigned char> packed = render_packed_rgb(planes);
    std::string name = path("pattern.tif");
    int error = 0;
    imFile *file = imFileNew(name.c_str(), "TIFF", &error);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(imFileWriteImageInfo(file, planes.width, planes.height, APP_PACKED_RGB, IM_BYTE), IM_ERR_NONE);
    ASSERT_EQ(imFileWriteImageData(file, packed.data()), IM_ERR_NONE);
    imFileClose(file);

    open_file(name);
    app_detect_cb(nullptr, 1);
    pump();
    EXPECT_EQ(pose_valid, 1);
    // Focal length and distance are found within a few percent.
    EXPECT_NEAR(focal_length, -600.0, 30.0);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(camera_translation[i], camera.T[i], 20.0) << i;
    for (int i = 0; i < 9; i++) EXPECT_NEAR(camera_rotation[i], camera.R[i], 0.03) << i;
    // The overlay's modelview is [R T] column-major.
    EXPECT_DOUBLE_EQ(overlay_modelview[12], camera_translation[0]);
    EXPECT_DOUBLE_EQ(overlay_modelview[1], camera_rotation[3]);

    // Switched off again, the pose stays valid and the camera stays where it was.
    app_detect_cb(nullptr, 0);
    double f = focal_length;
    pump();
    EXPECT_EQ(pose_valid, 1);
    EXPECT_EQ(focal_length, f);
}

}  // namespace
}  // namespace apptest
