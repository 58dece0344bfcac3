// The line-pattern matcher on one frame's segments, as locate_pattern calls it: the labelling of
// the seven-line evaluator found line by line, against the whole tree that the same evaluator
// under another name makes match_lines visit.
//
// - Growth with n: the built-in pattern as the renderer's cameras see it, among 0 to 93 random
//   clutter segments (7 to 100 segments).
// - Rendered frames: 640 x 480 frames of the pattern among random edges, grids or rows of
//   parallel strokes, through the detector, as a cluttered room gives them.
// - Worst frame: many rendered frames of each kind, with and without the pattern in view; the
//   counters give the median over iterations of each frame's time, the worst and the median of
//   those, for the matcher alone and for all of locate_pattern.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "engine/line_detection.h"
#include "engine/matching.h"
#include "engine/pattern_model.h"
#include "engine/pose.h"
#include "platform/draw2d/cd.h"
#include "tools/clutter_scene.h"
#include "tools/renderer.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The same evaluator under another name: match_lines then visits the whole tree.
int whole_tree(unsigned char* out, int n, const Segment* s, int line_count, const ModelLine* lines,
               const unsigned char* labelling)
{
    return evaluate_labelling(out, n, s, line_count, lines, labelling);
}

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
std::vector<Segment> projected_segments(int camera, int clutter)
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

// One rendered frame and what the detector finds in it.
struct Frame {
    RgbPlanes planes;
    std::vector<Segment> segments;
};

Frame rendered_frame(ClutterKind kind, int lines, std::uint32_t seed, bool pattern_in_view)
{
    RenderOptions opt;
    opt.seed = seed;
    opt.clutter_width = 1.5;
    opt.extra_lines = clutter_scene(kind, lines, seed);
    // Hand-held views of the pattern, or the same room with the camera turned away from it.
    const RenderCamera cam =
        pattern_in_view
            ? camera_look_at(-600.0, {40.0 + 23 * (seed % 7), -150.0 + 31 * (seed % 5), 330}, {145, 105, 0}, {0, 0, 1})
            : camera_look_at(-600.0, {145, 105, 400}, {2000, 105, 400}, {0, 0, 1});
    Frame f{render_pattern(cam, opt), {}};
    const std::vector<unsigned char> grey = render_inverted_grey(f.planes);
    std::vector<unsigned char> edges(grey.size());
    f.segments.resize(100);
    linedet_setup(kWidth, kHeight, 10, 10);
    linedet_edge_filter(grey.data(), 10, edges.data());
    f.segments.resize(detect_segments(edges.data(), 20.0, f.segments.data(), 1.0, 0, nullptr, 100));
    linedet_free();
    return f;
}

int match(MatchLeaf leaf, const std::vector<Segment>& segments, std::vector<unsigned char>& labels)
{
    labels.assign(segments.size(), LABEL_NONE);
    match_lines(labels.data(), static_cast<int>(segments.size()), segments.data(), 0, nullptr, 7, 7,
                1.0, 1.2, leaf);
    return static_cast<int>(std::count_if(labels.begin(), labels.end(), [](unsigned char l) { return l != LABEL_NONE; }));
}

void run_match(benchmark::State& state, MatchLeaf leaf, const std::vector<Segment>& segments)
{
    std::vector<unsigned char> labels;
    int labelled = 0;
    for (auto _ : state) {
        labelled = match(leaf, segments, labels);
        benchmark::DoNotOptimize(labels.data());
    }
    state.counters["n"] = static_cast<double>(segments.size());
    state.counters["nodes"] = static_cast<double>(match_nodes_visited);
    state.counters["labelled"] = labelled;
}

template <bool WholeTree>
void BM_Growth(benchmark::State& state)
{
    pattern_init();
    run_match(state, WholeTree ? whole_tree : evaluate_labelling,
              projected_segments(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    pattern_free();
    model_clear();
}

constexpr ClutterKind kKinds[] = {ClutterKind::Random, ClutterKind::Grid, ClutterKind::Rows};

template <bool WholeTree>
void BM_Rendered(benchmark::State& state)
{
    pattern_init();
    const Frame f = rendered_frame(kKinds[state.range(0)], static_cast<int>(state.range(1)), 7, true);
    run_match(state, WholeTree ? whole_tree : evaluate_labelling, f.segments);
    pattern_free();
    model_clear();
}

// Median of each frame's times over the iterations; the worst and the median of those.
void report_frames(benchmark::State& state, std::vector<std::vector<double>>& ms, const std::vector<Frame>& frames)
{
    std::vector<double> medians;
    for (auto& t : ms) {
        std::nth_element(t.begin(), t.begin() + static_cast<long>(t.size() / 2), t.end());
        medians.push_back(t[t.size() / 2]);
    }
    int most = 0;
    for (const Frame& f : frames)
        most = std::max(most, static_cast<int>(f.segments.size()));
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["max_n"] = most;
    state.counters["worst_ms"] = *std::max_element(medians.begin(), medians.end());
    std::nth_element(medians.begin(), medians.begin() + static_cast<long>(medians.size() / 2), medians.end());
    state.counters["median_ms"] = medians[medians.size() / 2];
}

const std::vector<Frame>& survey_frames(int kind)
{
    static std::vector<Frame> frames[3];
    if (frames[kind].empty())
        for (int lines : {20, 40, 80, 120, 200})
            for (std::uint32_t seed = 1; seed <= 8; ++seed)
                frames[kind].push_back(rendered_frame(kKinds[kind], lines, seed * 97 + lines, seed % 2 == 1));
    return frames[kind];
}

template <bool WholePipeline>
void BM_WorstFrame(benchmark::State& state)
{
    if (!pattern_lines)
        pattern_init();
    const std::vector<Frame>& frames = survey_frames(static_cast<int>(state.range(0)));
    std::vector<std::vector<double>> ms(frames.size());
    std::vector<unsigned char> labels;
    std::vector<unsigned char> r(kWidth * kHeight), g(r.size()), b(r.size());
    ImagePoint points[POSE_MAX_IMAGE_POINTS];
    double modelview[16], projection[16];
    for (auto _ : state)
        for (size_t i = 0; i < frames.size(); ++i) {
            const Frame& f = frames[i];
            const auto start = std::chrono::steady_clock::now();
            if (WholePipeline) {
                cdImageRGBData data{kWidth, kHeight, r.data(), g.data(), b.data()};
                cdCanvas* canvas = cdCreateCanvas(cdContextImageRGB(), &data);
                cdActivate(canvas);
                benchmark::DoNotOptimize(locate_pattern(static_cast<int>(f.segments.size()), f.segments.data(), points,
                                                        kHeight, kWidth, f.planes.red.data(), f.planes.green.data(),
                                                        f.planes.blue.data(), modelview, projection));
                cdKillCanvas(canvas);
            } else {
                match(evaluate_labelling, f.segments, labels);
            }
            ms[i].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    report_frames(state, ms, frames);
}

BENCHMARK_TEMPLATE(BM_Growth, false)
    ->Name("BM_Growth")
    ->ArgsProduct({{0, 1, 2}, {0, 8, 16, 24, 32, 48, 64, 80, 93}})
    ->ArgNames({"camera", "clutter"})
    ->Unit(benchmark::kMillisecond);
// The whole tree, as far as it ends in seconds.
BENCHMARK_TEMPLATE(BM_Growth, true)
    ->Name("BM_GrowthWholeTree")
    ->ArgsProduct({{0, 1, 2}, {0, 8, 16, 24, 32}})
    ->ArgNames({"camera", "clutter"})
    ->Unit(benchmark::kMillisecond);

// kind: 0 random edges, 1 grids, 2 rows; lines: clutter lines drawn (the detector merges and
// drops some; the counter n says how many segments it found).
BENCHMARK_TEMPLATE(BM_Rendered, false)
    ->Name("BM_Rendered")
    ->ArgsProduct({{0, 1, 2}, {0, 10, 20, 40, 80, 160}})
    ->ArgNames({"kind", "lines"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Rendered, true)
    ->Name("BM_RenderedWholeTree")
    ->ArgsProduct({{0, 1, 2}, {0, 10, 20, 40}})
    ->ArgNames({"kind", "lines"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_TEMPLATE(BM_WorstFrame, false)->Name("BM_WorstFrameMatcher")->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WorstFrame, true)->Name("BM_WorstFrameLocatePattern")->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
