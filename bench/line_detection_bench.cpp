// Edge filter and segment detection on a rendered 640 by 480 frame, as the application runs them
// (cells of 10 by 10, threshold 10, direction ratio 20, room for 100 segments).
#include "engine/line_detection.h"
#include "tools/renderer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int W = 640, H = 480;

// The frame is rendered once, on first call, into a function-local static shared by all three
// benchmarks, so rendering is never timed.
const std::vector<unsigned char>& grey_frame()
{
    static const std::vector<unsigned char> grey = [] {
        RenderOptions opt;
        opt.noise_sigma = 3.0;
        opt.blur_sigma = 0.6;
        opt.clutter_lines = 4;
        RenderCamera cam = camera_look_at(-600.0, {60, -120, 360}, {145, 105, 0}, {0, 1, 0});
        return render_inverted_grey(render_pattern(cam, opt));
    }();
    return grey;
}

void BM_EdgeFilter(benchmark::State& state)
{
    const auto& grey = grey_frame();
    std::vector<unsigned char> edges(grey.size());
    // The calls follow the order set-up, filtering or detection, then free; set-up takes the frame
    // size and the 10 by 10 cells.
    linedet_setup(W, H, 10, 10);
    for (auto _ : state) {
        linedet_edge_filter(grey.data(), 10, edges.data());
        benchmark::DoNotOptimize(edges.data());
    }
    linedet_free();
}

void BM_DetectSegments(benchmark::State& state)
{
    const auto& grey = grey_frame();
    std::vector<unsigned char> edges(grey.size());
    // The 100 slots match the last argument of detect_segments, the room it may fill.
    std::vector<Segment> segments(100);
    linedet_setup(W, H, 10, 10);
    // Filtering runs once before the loop, so only segment detection is timed.
    linedet_edge_filter(grey.data(), 10, edges.data());
    int n = 0;
    for (auto _ : state) {
        n = detect_segments(edges.data(), 20.0, segments.data(), 1.0, 0, nullptr, 100);
        benchmark::DoNotOptimize(segments.data());
    }
    // n is the count from the last iteration, reported as a counter.
    state.counters["segments"] = n;
    linedet_free();
}

// The application's whole detection step: set-up, filter, detection, free.
void BM_FilterAndDetect(benchmark::State& state)
{
    const auto& grey = grey_frame();
    std::vector<Segment> segments(100);
    for (auto _ : state) {
        // The edge buffer is allocated inside the loop, so its allocation counts toward each
        // iteration.
        std::vector<unsigned char> edges(grey.size());
        linedet_setup(W, H, 10, 10);
        linedet_edge_filter(grey.data(), 10, edges.data());
        int n = detect_segments(edges.data(), 20.0, segments.data(), 1.0, 0, nullptr, 100);
        linedet_free();
        benchmark::DoNotOptimize(n);
    }
}

// Whole-frame runs are reported in milliseconds over 15 repetitions, with only the aggregates
// shown.
#define FRAME_BENCH(fn)                                                                           \
    BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true)

FRAME_BENCH(BM_EdgeFilter);
FRAME_BENCH(BM_DetectSegments);
FRAME_BENCH(BM_FilterAndDetect);

} // namespace
