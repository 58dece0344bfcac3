// Shared pieces of the pose pipeline's tests: an image-RGB canvas the pipeline draws on, the
// application's detection step, and the true picture of the pattern under a renderer camera.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/calibration.h"
#include "engine/camera.h"
#include "engine/line_detection.h"
#include "engine/pattern_model.h"
#include "engine/pose.h"
#include "platform/draw2d/cd.h"
#include "tools/renderer.h"

namespace posetest {

constexpr long kYellow = 0xFFFF00;
constexpr long kBlue = 0x0000FF;

// An RGB raster with an active image-RGB canvas on it; the pixels are readable after finish().
class Canvas {
public:
    Canvas(int width, int height)
        : width_(width), height_(height), r_(width * height), g_(width * height), b_(width * height) {
        cdImageRGBData data{width, height, r_.data(), g_.data(), b_.data()};
        canvas_ = cdCreateCanvas(cdContextImageRGB(), &data);
        cdActivate(canvas_);
    }
    ~Canvas() { finish(); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const { return canvas_ != nullptr || finished_; }

    void finish() {
        if (!finished_) cdKillCanvas(canvas_);
        finished_ = true;
    }

    long at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
        const size_t i = static_cast<size_t>(y) * width_ + x;
        return long{r_[i]} << 16 | long{g_[i]} << 8 | b_[i];
    }

    // Pixels of the colour in the square of the given half side around (x, y).
    int count_near(double x, double y, int half, long colour) const {
        int count = 0;
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        for (int j = cy - half; j <= cy + half; ++j)
            for (int i = cx - half; i <= cx + half; ++i) count += at(i, j) == colour;
        return count;
    }

    int count(long colour) const { return count_near(width_ / 2.0, height_ / 2.0, width_ + height_, colour); }

private:
    int width_, height_;
    std::vector<unsigned char> r_, g_, b_;
    cdCanvas* canvas_ = nullptr;
    bool finished_ = false;
};

// What one call of locate_pattern left.
struct PoseRun {
    int k = 0;
    std::array<ImagePoint, POSE_MAX_IMAGE_POINTS + 1> points{}; // one spare, to see overruns
    double modelview[16] = {};
    double projection[16] = {};
};

inline PoseRun run_locate(const std::vector<Segment>& segments, const RgbPlanes& frame) {
    PoseRun run;
    run.points.back() = {12345.0, 12345.0, 7};
    run.k = locate_pattern(static_cast<int>(segments.size()), segments.data(), run.points.data(),
                           frame.height, frame.width, frame.red.data(), frame.green.data(),
                           frame.blue.data(), run.modelview, run.projection);
    return run;
}

// The application's detection step on a frame: inverted grey, cells of 10, threshold 10,
// direction ratio 20, similarity 1, room for 100 segments.
inline std::vector<Segment> detect(const RgbPlanes& frame, int threshold = 10) {
    const std::vector<unsigned char> grey = render_inverted_grey(frame);
    std::vector<unsigned char> edges(grey.size());
    std::vector<Segment> segments(100);
    linedet_setup(frame.width, frame.height, 10, 10);
    linedet_edge_filter(grey.data(), threshold, edges.data());
    const int n = detect_segments(edges.data(), 20.0, segments.data(), 1.0, 0, nullptr, 100);
    linedet_free();
    segments.resize(static_cast<size_t>(std::max(n, 0)));
    return segments;
}

struct Point2 {
    double x, y;
};

// A camera of focal length -600 at the given distance from the pattern's centre (145, 105),
// its viewing direction tilted by tilt_x degrees about the pattern's X axis and by tilt_y about
// its Y axis, rolled by roll degrees, and aimed at the centre moved by (dx, dy).
inline RenderCamera view(double distance, double tilt_x = 0, double tilt_y = 0, double roll = 0,
                         double dx = 0, double dy = 0, double f = -600.0) {
    constexpr double kDegree = 3.14159265358979323846 / 180;
    const double ax = tilt_x * kDegree, ay = tilt_y * kDegree, r = roll * kDegree;
    const std::array<double, 3> target{145 + dx, 105 + dy, 0};
    const std::array<double, 3> eye{target[0] + distance * std::sin(ay),
                                    target[1] - distance * std::sin(ax) * std::cos(ay),
                                    distance * std::cos(ax) * std::cos(ay)};
    return camera_look_at(f, eye, target, {std::sin(r), std::cos(r), 0});
}

// Image point (centred pixels) of a pattern point under the true camera.
inline Point2 true_image(const RenderCamera& cam, double X, double Y) {
    Point2 p{NAN, NAN};
    render_project(cam, X, Y, 0.0, &p.x, &p.y);
    return p;
}

// Image point under the camera the engine recovered.
inline Point2 engine_image(double X, double Y) {
    double out[2];
    project_point(focal_length, camera_translation, camera_rotation, ModelPoint{X, Y, 0.0}, out);
    return {out[0], out[1]};
}

// The twelve crossings of a vertical and a horizontal pattern line, in pattern units.
inline std::vector<Point2> pattern_crossings() {
    const auto& lines = render_pattern_lines();
    std::vector<Point2> crossings;
    for (int v = 0; v < 4; ++v)
        for (int h = 4; h < 7; ++h) crossings.push_back({lines[v][0], lines[h][1]});
    return crossings;
}

// Largest distance, in pixels, between the pattern's four corners under the true camera and
// under the recovered one.
inline double corner_error(const RenderCamera& cam) {
    double worst = 0.0;
    for (double X : {55.0, 235.0})
        for (double Y : {55.0, 155.0}) {
            const Point2 t = true_image(cam, X, Y), e = engine_image(X, Y);
            const double d = std::hypot(t.x - e.x, t.y - e.y);
            worst = std::isfinite(d) ? std::max(worst, d) : INFINITY;
        }
    return worst;
}

// Blue pixels within the tolerance of each of the seven lines as the camera sees them, sampled
// along each line.
inline void expect_lines_drawn(const Canvas& canvas, const RenderCamera& cam, int width, int height,
                               int tolerance = 2) {
    for (const auto& l : render_pattern_lines()) {
        for (double t = 0.05; t < 1.0; t += 0.1) {
            const Point2 p = true_image(cam, l[0] + t * (l[2] - l[0]), l[1] + t * (l[3] - l[1]));
            EXPECT_GT(canvas.count_near(width / 2 + p.x, height / 2 + p.y, tolerance, kBlue), 0)
                << "line from " << l[0] << "," << l[1] << " at t = " << t;
        }
    }
}

// The engine's state as at program start, with the built-in pattern installed.
class PoseFixture : public testing::Test {
protected:
    void SetUp() override {
        pattern_init();
        reset_camera();
    }
    void TearDown() override {
        pattern_free();
        model_clear();
        cdActivate(nullptr);
    }
    static void reset_camera() {
        focal_length = 0.0;
        for (double& v : camera_rotation) v = 0.0;
        for (double& v : camera_translation) v = 0.0;
        for (double& v : pobs) v = 0.0;
    }
    static void set_camera(const RenderCamera& cam) {
        focal_length = cam.f;
        for (int i = 0; i < 9; ++i) camera_rotation[i] = cam.R[i];
        for (int i = 0; i < 3; ++i) camera_translation[i] = cam.T[i];
    }
};

} // namespace posetest
