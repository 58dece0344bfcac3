// The whole per-frame engine at 640 x 480, as the frame pump runs it: grey conversion, the
// detection step, and locate_pattern on an image-RGB canvas; clean and with clutter lines.
// The stage benchmarks give each stage's share of a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/line_detection.h"
#include "engine/pattern_model.h"
#include "engine/pose.h"
#include "platform/draw2d/cd.h"
#include "tools/renderer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// One rendered frame and the buffers the frame pump keeps for it.
struct Scene {
    RgbPlanes frame;
    std::vector<unsigned char> grey, edges;
    std::vector<Segment> segments;
    int n = 0;
    std::vector<unsigned char> canvas_r, canvas_g, canvas_b;
    ImagePoint points[POSE_MAX_IMAGE_POINTS];
    double modelview[16], projection[16];

    explicit Scene(int clutter) {
        if (!pattern_lines) pattern_init();
        RenderOptions opt;
        opt.clutter_lines = clutter;
        opt.seed = 3;
        // A camera above the lower left of the pattern, tilted as a hand-held one would be.
        frame = render_pattern(camera_look_at(-600.0, {80, -140, 330}, {145, 105, 0}, {0, 0, 1}), opt);
        const size_t size = static_cast<size_t>(kWidth) * kHeight;
        grey.resize(size);
        edges.resize(size);
        segments.resize(100);
        canvas_r.resize(size);
        canvas_g.resize(size);
        canvas_b.resize(size);
        make_grey();
        detect();
    }

    void make_grey() {
        const unsigned char* g = frame.green.data();
        for (size_t i = 0; i < grey.size(); ++i) {
            grey[i] = static_cast<unsigned char>(255 - static_cast<int>(g[i] * 0.587));
        }
    }

    void filter() {
        linedet_setup(kWidth, kHeight, 10, 10);
        linedet_edge_filter(grey.data(), 10, edges.data());
    }

    void detect() {
        filter();
        n = detect_segments(edges.data(), 20.0, segments.data(), 1.0, 0, nullptr, 100);
        linedet_free();
    }

    int locate() {
        cdImageRGBData data{kWidth, kHeight, canvas_r.data(), canvas_g.data(), canvas_b.data()};
        cdCanvas* canvas = cdCreateCanvas(cdContextImageRGB(), &data);
        cdActivate(canvas);
        const int k = locate_pattern(n, segments.data(), points, kHeight, kWidth, frame.red.data(),
                                     frame.green.data(), frame.blue.data(), modelview, projection);
        cdKillCanvas(canvas);
        return k;
    }
};

Scene& scene(int clutter) {
    static Scene clean(0), cluttered(12);
    return clutter ? cluttered : clean;
}

void report(benchmark::State& state, const Scene& s, int k) {
    state.counters["segments"] = s.n;
    state.counters["pairs"] = k;
}

void BM_Frame(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        s.make_grey();
        s.detect();
        k = s.locate();
        benchmark::DoNotOptimize(k);
    }
    report(state, s, k);
}

void BM_StageGrey(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.make_grey();
        benchmark::DoNotOptimize(s.grey.data());
    }
}

void BM_StageEdgeFilter(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.filter();
        linedet_free();
        benchmark::DoNotOptimize(s.edges.data());
    }
}

void BM_StageDetection(benchmark::State& state) { // set-up, filter, segments, free
    Scene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.detect();
        benchmark::DoNotOptimize(s.n);
    }
    report(state, s, 0);
}

void BM_StageLocatePattern(benchmark::State& state) { // canvas, matching, pairs, pose, drawing
    Scene& s = scene(static_cast<int>(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        k = s.locate();
        benchmark::DoNotOptimize(k);
    }
    report(state, s, k);
}

// The drawing layer's part of locate_pattern: canvas, frame image, kill into the planes.
void BM_StageCanvas(benchmark::State& state) {
    Scene& s = scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cdImageRGBData data{kWidth, kHeight, s.canvas_r.data(), s.canvas_g.data(), s.canvas_b.data()};
        cdCanvas* canvas = cdCreateCanvas(cdContextImageRGB(), &data);
        cdActivate(canvas);
        cdPutImageRectRGB(kWidth, kHeight, s.frame.red.data(), s.frame.green.data(),
                          s.frame.blue.data(), 0, 0, kWidth, kHeight, 0, 0, 0, 0);
        cdKillCanvas(canvas);
        benchmark::DoNotOptimize(s.canvas_r.data());
    }
}

// Argument: 0 for the clean frame, 1 for the frame with clutter lines.
#define POSE_BENCH(fn) BENCHMARK(fn)->ArgName("clutter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
POSE_BENCH(BM_Frame);
POSE_BENCH(BM_StageGrey);
POSE_BENCH(BM_StageEdgeFilter);
POSE_BENCH(BM_StageDetection);
POSE_BENCH(BM_StageLocatePattern);
POSE_BENCH(BM_StageCanvas);

} // namespace
