// The line-pattern matcher on one frame's segments: the built-in pattern as the renderer's
// cameras see it, plus clutter segments scattered over a 640 by 480 frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "engine/matching.h"
#include "engine/pattern_model.h"
#include "tools/renderer.h"

namespace {

RenderCamera bench_camera(int which)
{
    switch (which) {
    case 0: return camera_look_at(-600.0, {145, 105, 400}, {145, 105, 0}, {0, 1, 0}); // frontal
    case 1: return camera_look_at(-600.0, {40, -150, 350}, {145, 105, 0}, {0, 0, 1}); // lower left
    default: return camera_look_at(-700.0, {300, 250, 300}, {145, 105, 0}, {0, 0, 1}); // upper right
    }
}

// The pattern's seven lines as the camera sees them, with `clutter` random segments placed among
// them (the detector delivers segments in no particular order).
std::vector<Segment> frame_segments(int camera, int clutter)
{
    const RenderCamera cam = bench_camera(camera);
    std::vector<Segment> out;
    for (const auto& l : render_pattern_lines()) {
        Segment s{{0, 0, 0}, {0, 0, 0}, 1};
        render_project(cam, l[0], l[1], 0.0, &s.start.x, &s.start.y);
        render_project(cam, l[2], l[3], 0.0, &s.end.x, &s.end.y);
        out.push_back(s);
    }
    std::mt19937 rng(1234u + static_cast<unsigned>(camera));
    std::uniform_real_distribution<double> x(-320, 320), y(-240, 240), len(15, 90), ang(0, M_PI);
    for (int i = 0; i < clutter; ++i) {
        const double x0 = x(rng), y0 = y(rng), a = ang(rng), l = len(rng);
        const Segment s{{x0, y0, 0}, {x0 + l * std::cos(a), y0 + l * std::sin(a), 0}, 1};
        const size_t at = std::uniform_int_distribution<size_t>(0, out.size())(rng);
        out.insert(out.begin() + static_cast<long>(at), s);
    }
    return out;
}

template <decltype(&match_lines) Match>
void run_match(benchmark::State& state)
{
    pattern_init();
    const std::vector<Segment> segments = frame_segments(static_cast<int>(state.range(0)),
                                                         static_cast<int>(state.range(1)));
    const int n = static_cast<int>(segments.size());
    std::vector<unsigned char> labels(segments.size());
    for (auto _ : state) {
        labels.assign(segments.size(), LABEL_NONE);
        Match(labels.data(), n, segments.data(), 0, nullptr, 7, 7, 1.0, 1.2, evaluate_labelling);
        benchmark::DoNotOptimize(labels.data());
    }
    int labelled = 0;
    for (unsigned char l : labels)
        labelled += l != LABEL_NONE;
    state.counters["n"] = n;
    state.counters["nodes"] = static_cast<double>(match_nodes_visited);
    state.counters["labelled"] = labelled;
    pattern_free();
    model_clear();
}

void BM_MatchLines(benchmark::State& state) { run_match<match_lines>(state); }
void BM_MatchLinesPlain(benchmark::State& state) { run_match<match_lines_plain>(state); }

BENCHMARK(BM_MatchLines)
    ->ArgsProduct({{0, 1, 2}, {0, 8, 16, 32, 64}})
    ->ArgNames({"camera", "clutter"})
    ->Unit(benchmark::kMillisecond);
// The plain node-by-node form, for comparison on the smaller frames.
BENCHMARK(BM_MatchLinesPlain)
    ->ArgsProduct({{0, 1, 2}, {0, 8, 16}})
    ->ArgNames({"camera", "clutter"})
    ->Unit(benchmark::kMillisecond);

} // namespace
