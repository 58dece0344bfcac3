// The whole per-frame engine on rendered frames: the application's detection step, then
// locate_pattern on an image-RGB canvas, checked against the camera that rendered the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/pose_support.h"
#include "tools/renderer.h"

namespace {

using namespace posetest;

// What a view allows. A pattern parallel to the image plane leaves the focal length and the
// distance undetermined (only their ratio shows), so such views are checked for the pairs and
// marks alone. The matcher takes two pattern lines for parallel only while their images are
// within about 28 degrees of each other; a strong sideways tilt breaks that.
enum class Expect { Pose, PairsOnly, NoLabelling };

struct CameraCase {
    const char* name;
    RenderCamera camera;
    Expect expect;
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

const std::vector<CameraCase>& cameras() {
    static const std::vector<CameraCase> table = {
        {"frontal", view(400), Expect::PairsOnly},
        {"rolled_15", view(400, 0, 0, 15), Expect::PairsOnly},
        {"rolled_minus30", view(400, 0, 0, -30), Expect::PairsOnly},
        {"frontal_near", view(270), Expect::PairsOnly},
        {"frontal_far", view(800), Expect::PairsOnly},
        {"frontal_off_centre", view(400, 0, 0, 0, -60, -50), Expect::PairsOnly},
        {"tilted_x10", view(400, 10), Expect::Pose},
        {"tilted_x20", view(400, 20), Expect::Pose},
        {"tilted_x40", view(400, 40), Expect::Pose},
        {"tilted_x60", view(400, 60), Expect::Pose},
        {"tilted_x_minus40", view(400, -40), Expect::Pose},
        {"tilted_y20", view(400, 0, 20), Expect::Pose},
        {"tilted_y40", view(400, 0, 40), Expect::Pose},
        {"tilted_y_minus40", view(400, 0, -40), Expect::Pose},
        {"tilted_y60", view(400, 0, 60), Expect::NoLabelling},
        {"tilted_xy30", view(400, 30, 30), Expect::Pose},
        {"tilted_and_rolled", view(400, 30, 0, 20), Expect::Pose},
        {"near_tilted", view(270, 20), Expect::Pose},
        {"far_tilted", view(800, 20), Expect::Pose},
        {"off_centre_tilted", view(420, 25, -25, 0, 50, 40), Expect::Pose},
    };
    return table;
}

struct Outcome {
    int k = 0;
    double error = INFINITY; // worst corner reprojection error, pixels
    bool ok() const { return k == 12 && error <= 2.0; }
};

class PoseEndToEnd : public PoseFixture {
protected:
    Outcome run(const RenderCamera& cam, const RenderOptions& opt, PoseRun* out = nullptr,
                Canvas* canvas = nullptr) {
        reset_camera(); // every frame on its own, as the first frame of a run
        const RgbPlanes frame = render_pattern(cam, opt);
        const PoseRun r = run_locate(detect(frame), frame);
        if (out) *out = r;
        if (canvas) canvas->finish();
        return {r.k, corner_error(cam)};
    }
};

class PoseCameraTest : public PoseEndToEnd, public testing::WithParamInterface<CameraCase> {};

TEST_P(PoseCameraTest, CleanFrameGivesThePatternAndTheCamera) {
    const CameraCase& c = GetParam();
    const RenderCamera& cam = c.camera;
    Canvas canvas(640, 480);
    PoseRun r;
    const Outcome o = run(cam, RenderOptions{}, &r, &canvas);
    if (c.expect == Expect::NoLabelling) {
        EXPECT_EQ(o.k, 0);
        EXPECT_EQ(canvas.count(kYellow), 0);
        return;
    }
    ASSERT_EQ(o.k, 12);
    EXPECT_EQ(r.points.back().both_valid, 7);
    for (const Point2& p : pattern_crossings()) {
        const Point2 t = true_image(cam, p.x, p.y);
        double nearest = INFINITY;
        for (int i = 0; i < 12; ++i) nearest = std::min(nearest, std::hypot(r.points[i].x - t.x, r.points[i].y - t.y));
        EXPECT_LT(nearest, 3.0) << "crossing " << p.x << "," << p.y;
        EXPECT_GE(canvas.count_near(320 + t.x, 240 + t.y, 7, kYellow), 10) << "no mark at " << p.x << "," << p.y;
    }
    if (c.expect == Expect::PairsOnly) return;
    expect_lines_drawn(canvas, cam, 640, 480, 3);
    EXPECT_LE(o.error, 2.0);
    EXPECT_LT(focal_length, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cameras, PoseCameraTest, testing::ValuesIn(cameras()),
                         [](const testing::TestParamInfo<CameraCase>& info) { return info.param.name; });

struct Level {
    const char* name;
    double noise, blur;
    int clutter;
};

// Success rate and error against noise, blur and clutter over the views that allow a pose and a
// few seeds; prints the table (a frame fails on k != 12 or a corner more than 2 pixels off).
// A survey rather than a check, and slow: run it with --gtest_also_run_disabled_tests.
TEST_F(PoseEndToEnd, DISABLED_DegradationTable) {
    const std::vector<Level> levels = {
        {"clean", 0, 0, 0},         {"noise 2", 2, 0, 0},       {"noise 4", 4, 0, 0},
        {"noise 8", 8, 0, 0},       {"noise 16", 16, 0, 0},     {"blur 0.5", 0, 0.5, 0},
        {"blur 1", 0, 1, 0},        {"blur 1.5", 0, 1.5, 0},    {"blur 2.5", 0, 2.5, 0},
        {"blur 1, noise 4", 4, 1, 0}, {"clutter 3", 0, 0, 3},   {"clutter 8", 0, 0, 8},
        {"clutter 16", 0, 0, 16},
    };
    constexpr int kSeeds = 3;
    std::printf("| level | frames | k = 12 | success | median error (px) | worst error (px) |\n"
                "|---|---|---|---|---|---|\n");
    for (const Level& level : levels) {
        int good = 0, labelled = 0, frames = 0;
        std::vector<double> errors;
        for (const CameraCase& c : cameras()) {
            if (c.expect != Expect::Pose) continue;
            for (int seed = 1; seed <= kSeeds; ++seed) {
                RenderOptions opt;
                opt.noise_sigma = level.noise;
                opt.blur_sigma = level.blur;
                opt.clutter_lines = level.clutter;
                opt.seed = static_cast<std::uint32_t>(seed * 7919 + frames);
                const Outcome o = run(c.camera, opt);
                ++frames;
                good += o.ok();
                if (o.k == 12) {
                    ++labelled;
                    errors.push_back(o.error);
                }
            }
        }
        std::sort(errors.begin(), errors.end());
        const double median = errors.empty() ? NAN : errors[errors.size() / 2];
        const double worst = errors.empty() ? NAN : errors.back();
        std::printf("| %s | %d | %.0f%% | %.0f%% | %.2f | %.2f |\n", level.name, frames,
                    100.0 * labelled / frames, 100.0 * good / frames, median, worst);
        if (level.noise == 0 && level.blur == 0 && level.clutter == 0) {
            EXPECT_EQ(good, frames);
        }
    }
}

} // namespace
