// The pose pipeline on segments taken straight from a known camera: what it labels, copies,
// draws and calibrates, and what it keeps when a frame gives no labelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/camera.h"
#include "engine/pose.h"
#include "tests/engine/pose_support.h"
#include "tools/renderer.h"

namespace {

using namespace posetest;

// Nearly frontal (a pattern exactly parallel to the image leaves the focal length undetermined),
// and seen from the lower left.
const RenderCamera kFrontal = view(400, 15);
const RenderCamera kTilted = camera_look_at(-600.0, {60, -120, 330}, {145, 105, 0}, {0, 0, 1});

// The image segments of the seven pattern lines (a little shorter than the lines, as detected),
// oriented as the detector leaves them.
std::vector<Segment> exact_segments(const RenderCamera& cam, int lines = 7) {
    std::vector<Segment> segments;
    const auto& pattern = render_pattern_lines();
    for (int i = 0; i < lines; ++i) {
        const auto& l = pattern[i];
        const auto at = [&](double t) {
            return true_image(cam, l[0] + t * (l[2] - l[0]), l[1] + t * (l[3] - l[1]));
        };
        Point2 a = at(0.08), b = at(0.92);
        if (a.x > b.x || (a.x == b.x && a.y > b.y)) std::swap(a, b);
        segments.push_back({{a.x, a.y, 0.0}, {b.x, b.y, 0.0}, 1});
    }
    return segments;
}

RgbPlanes frame_of(const RenderCamera& cam, int width = 640, int height = 480) {
    RenderOptions opt;
    opt.width = width;
    opt.height = height;
    return render_pattern(cam, opt);
}

// Every pixel of the frame that the pipeline neither marked nor lined shows the frame.
void expect_frame_drawn(const Canvas& canvas, const RgbPlanes& frame) {
    int differing = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const size_t i = static_cast<size_t>(y) * frame.width + x;
            const long want = long{frame.red[i]} << 16 | long{frame.green[i]} << 8 | frame.blue[i];
            const long got = canvas.at(x, y);
            differing += got != want && got != kBlue && got != kYellow;
        }
    EXPECT_EQ(differing, 0);
}

class PoseTest : public PoseFixture {};

TEST_F(PoseTest, ACompleteFrameGivesTwelvePairsMarksLinesAndTheCamera) {
    for (const RenderCamera& cam : {kFrontal, kTilted}) {
        const RgbPlanes frame = frame_of(cam);
        Canvas canvas(640, 480);
        const PoseRun run = run_locate(exact_segments(cam), frame);
        EXPECT_EQ(cdForeground(CD_QUERY), kBlue); // the canvas is left as the lines left it
        EXPECT_EQ(cdLineWidth(CD_QUERY), 2);
        canvas.finish();

        ASSERT_EQ(run.k, 12);
        EXPECT_EQ(run.points.back().both_valid, 7) << "written past the caller's twelve records";
        std::set<int> matched;
        for (const Point2& c : pattern_crossings()) {
            const Point2 t = true_image(cam, c.x, c.y);
            for (int i = 0; i < 12; ++i)
                if (std::hypot(run.points[i].x - t.x, run.points[i].y - t.y) < 1e-6) matched.insert(i);
        }
        EXPECT_EQ(matched.size(), 12u) << "image points are not the twelve crossings";
        for (int i = 0; i < 12; ++i) {
            const double mx = std::trunc(320.0 + run.points[i].x), my = std::trunc(240.0 + run.points[i].y);
            EXPECT_GE(canvas.count_near(mx, my, 5, kYellow), 16) << "no star at point " << i;
        }
        expect_lines_drawn(canvas, cam, 640, 480);
        expect_frame_drawn(canvas, frame);

        EXPECT_LT(corner_error(cam), 0.01);
        EXPECT_LT(focal_length, 0.0);
        double centre[3];
        camera_position(cam.T.data(), cam.R.data(), centre);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(pobs[i], centre[i], 0.05);
        double modelview[16], projection[16];
        modelview_matrix(camera_translation, camera_rotation, modelview);
        frustum_matrix(-focal_length, 10, 1000, 640, 480, projection);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(run.modelview[i], modelview[i]) << i;
            EXPECT_EQ(run.projection[i], projection[i]) << i;
        }
        EXPECT_NEAR(run.projection[0], 2 * 600.0 / 640, 1e-4);
    }
}

// The star of a mark, located exactly: its four diagonal tips are yellow and the pixels one step
// beyond them are not (the frontal camera's lines run clear of the diagonals).
void expect_star_at(const Canvas& canvas, int x, int y) {
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            EXPECT_EQ(canvas.at(x + 5 * sx, y + 5 * sy), kYellow) << x << "," << y;
            EXPECT_NE(canvas.at(x + 6 * sx, y + 6 * sy), kYellow) << x << "," << y;
        }
}

class PoseFrameSizeTest : public PoseFixture, public testing::WithParamInterface<std::pair<int, int>> {};

// Marks sit at the exact half size plus x (320.5 for a width of 641), lines at the integer half.
TEST_P(PoseFrameSizeTest, MarksAndLinesAreTruncatedFromTheirHalves) {
    const auto [width, height] = GetParam();
    const RgbPlanes frame = frame_of(kFrontal, width, height);
    Canvas canvas(width, height);
    const PoseRun run = run_locate(exact_segments(kFrontal), frame);
    canvas.finish();
    ASSERT_EQ(run.k, 12);
    for (int i = 0; i < 12; ++i) {
        expect_star_at(canvas, static_cast<int>(std::trunc(width * 0.5 + run.points[i].x)),
                       static_cast<int>(std::trunc(height * 0.5 + run.points[i].y)));
    }
    for (const auto& l : render_pattern_lines()) {
        for (const Point2& end : {engine_image(l[0], l[1]), engine_image(l[2], l[3])}) {
            const int x = static_cast<int>(std::trunc(width / 2 + end.x));
            const int y = static_cast<int>(std::trunc(height / 2 + end.y));
            EXPECT_EQ(canvas.at(x, y), kBlue) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PoseFrameSizeTest,
                         testing::Values(std::pair{640, 480}, std::pair{641, 480},
                                         std::pair{640, 481}, std::pair{641, 481}));

// A crossing at x = -320.7 on a frame 640 wide is marked at column 0 (truncation toward zero),
// not at column -1.
TEST_F(PoseTest, AMarkJustLeftOfTheCanvasIsTruncatedTowardZero) {
    // Slide the view sideways until the corner (55, 55) lands at x = -320.7.
    double lo = 0, hi = 200;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (true_image(view(400, 15, 0, 0, mid), 55, 55).x > -320.7 ? lo : hi) = mid;
    }
    const RenderCamera cam = view(400, 15, 0, 0, lo);
    const Point2 corner = true_image(cam, 55, 55);
    ASSERT_NEAR(corner.x, -320.7, 1e-6);
    Canvas canvas(640, 480);
    const PoseRun run = run_locate(exact_segments(cam), frame_of(cam));
    canvas.finish();
    ASSERT_EQ(run.k, 12);
    const int y = static_cast<int>(std::trunc(240 + corner.y));
    // The star's right-hand diagonal tips, 5 columns right of its centre.
    EXPECT_EQ(canvas.at(5, y + 5), kYellow);
    EXPECT_EQ(canvas.at(5, y - 5), kYellow);
    EXPECT_NE(canvas.at(6, y + 6), kYellow);
}

TEST_F(PoseTest, ASmallFrameGetsTheProjectionOfA640By480Image) {
    const RenderCamera cam = view(400, 25, 0, 0, 0, 0, -300.0);
    const RgbPlanes frame = frame_of(cam, 320, 240);
    Canvas canvas(320, 240);
    const PoseRun run = run_locate(exact_segments(cam), frame);
    ASSERT_EQ(run.k, 12);
    EXPECT_NEAR(focal_length, -300.0, 0.01);
    EXPECT_DOUBLE_EQ(run.projection[0], 2 * -focal_length / 640);
    EXPECT_DOUBLE_EQ(run.projection[5], 2 * -focal_length / 480);
}

TEST_F(PoseTest, WithoutALabellingTheLastCameraStays) {
    // The frame of a known camera, then frames that give no labelling: no pattern, six of the
    // seven lines, and segments that are not there at all.
    {
        Canvas canvas(640, 480);
        ASSERT_EQ(run_locate(exact_segments(kTilted), frame_of(kTilted)).k, 12);
    }
    const double f = focal_length;
    const std::vector<double> R(camera_rotation, camera_rotation + 9), T(camera_translation, camera_translation + 3),
        centre(pobs, pobs + 3);
    PoseRun first;
    std::set<std::pair<int, int>> first_lines;
    const RgbPlanes frame = frame_of(kFrontal);
    for (const std::vector<Segment>& segments :
         {std::vector<Segment>{}, exact_segments(kFrontal, 6), std::vector<Segment>{}}) {
        Canvas canvas(640, 480);
        const PoseRun run = run_locate(segments, frame);
        canvas.finish();
        EXPECT_EQ(run.k, 0);
        EXPECT_EQ(canvas.count(kYellow), 0);
        EXPECT_EQ(run.points[0].x, 0.0) << "nothing is copied without pairs";
        EXPECT_EQ(focal_length, f);
        EXPECT_EQ(std::vector<double>(camera_rotation, camera_rotation + 9), R);
        EXPECT_EQ(std::vector<double>(camera_translation, camera_translation + 3), T);
        EXPECT_EQ(std::vector<double>(pobs, pobs + 3), centre);
        expect_lines_drawn(canvas, kTilted, 640, 480);
        expect_frame_drawn(canvas, frame);
        std::set<std::pair<int, int>> lines;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (canvas.at(x, y) == kBlue) lines.insert({x, y});
        if (first_lines.empty()) {
            first = run;
            first_lines = lines;
        }
        EXPECT_EQ(lines, first_lines);
        EXPECT_TRUE(std::equal(run.modelview, run.modelview + 16, first.modelview));
        EXPECT_TRUE(std::equal(run.projection, run.projection + 16, first.projection));
    }
}

TEST_F(PoseTest, BeforeTheFirstCalibrationNoLineIsDrawn) {
    const RgbPlanes frame = frame_of(kFrontal);
    Canvas canvas(640, 480);
    const PoseRun run = run_locate({}, frame);
    canvas.finish();
    EXPECT_EQ(run.k, 0);
    EXPECT_EQ(canvas.count(kBlue), 0);
    EXPECT_EQ(canvas.count(kYellow), 0);
    expect_frame_drawn(canvas, frame);
    EXPECT_EQ(focal_length, 0.0);
    EXPECT_EQ(run.modelview[15], 1.0);
    // The projection is what the arithmetic gives for a focal length of 0: not all finite.
    EXPECT_FALSE(std::all_of(run.projection, run.projection + 16, [](double v) { return std::isfinite(v); }));
}

// A pattern corner almost in the camera's plane projects billions of pixels away; the line to
// it is still drawn from its near end, towards it.
TEST_F(PoseTest, AProjectedEndFarOffTheCanvasStillDrawsItsLine) {
    // Just above corner (55, 55), looking along the pattern's Y axis at corner (55, 155).
    set_camera(camera_look_at(-600.0, {55, 55 - 1e-7, 20}, {55, 155, 20}, {0, 0, 1}));
    const Point2 far = engine_image(55, 55), near = engine_image(55, 155);
    ASSERT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));
    ASSERT_GT(std::max(std::fabs(far.x), std::fabs(far.y)), 1e9);
    Canvas canvas(640, 480);
    const RgbPlanes frame = frame_of(kTilted);
    EXPECT_EQ(run_locate({}, frame).k, 0);
    canvas.finish();
    const double x0 = 320 + near.x, y0 = 240 + near.y;
    ASSERT_TRUE(x0 > 10 && x0 < 630 && y0 > 10 && y0 < 470);
    EXPECT_GT(canvas.count_near(x0, y0, 1, kBlue), 0);
    // A few pixels on from the near end, towards the far one.
    const double dx = far.x - near.x, dy = far.y - near.y, len = std::hypot(dx, dy);
    EXPECT_GT(canvas.count_near(x0 + 8 * dx / len, y0 + 8 * dy / len, 1, kBlue), 0);
}

TEST_F(PoseTest, BadArgumentsAreRefusedSafely) {
    const RgbPlanes frame = frame_of(kFrontal);
    const std::vector<Segment> segments = exact_segments(kFrontal);
    double modelview[16], projection[16];
    Canvas canvas(640, 480);
    ImagePoint out[POSE_MAX_IMAGE_POINTS];
    EXPECT_EQ(locate_pattern(-3, segments.data(), out, 480, 640, frame.red.data(), frame.green.data(),
                             frame.blue.data(), modelview, projection),
              0);
    EXPECT_EQ(locate_pattern(7, nullptr, out, 480, 640, frame.red.data(), frame.green.data(),
                             frame.blue.data(), modelview, projection),
              0);
    // No room for the image points, no planes: the pairs are still formed and the camera fitted.
    EXPECT_EQ(locate_pattern(7, segments.data(), nullptr, 480, 640, nullptr, nullptr, nullptr,
                             modelview, projection),
              12);
    EXPECT_LT(corner_error(kFrontal), 0.01);
    estimate_pose(nullptr, nullptr, 5, 640, 480, modelview, projection);
    EXPECT_LT(corner_error(kFrontal), 0.01); // no pairs: the camera stays
}

TEST_F(PoseTest, WithNoActiveCanvasTheCameraIsStillFitted) {
    const RgbPlanes frame = frame_of(kTilted);
    cdActivate(nullptr);
    EXPECT_EQ(run_locate(exact_segments(kTilted), frame).k, 12);
    EXPECT_LT(corner_error(kTilted), 0.01);
}

} // namespace
