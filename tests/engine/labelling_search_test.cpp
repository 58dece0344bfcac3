// The seven-line evaluator's labelling found line by line, against the whole tree: the same
// labels_out and the same best-so-far state, on random segment sets, rendered views with clutter,
// grids, tied duplicates, near-parallel pairs and views without a complete labelling.
#include "engine/labelling_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/matching.h"
#include "engine/pattern_model.h"
#include "tests/engine/pose_support.h"
#include "tools/clutter_scene.h"
#include "tools/renderer.h"

namespace {

// The same evaluator under another name: match_lines then visits the whole tree.
int whole_tree(unsigned char* out, int n, const Segment* s, int line_count, const ModelLine* lines,
               const unsigned char* labelling)
{
    return evaluate_labelling(out, n, s, line_count, lines, labelling);
}

struct Outcome {
    std::vector<int> labels; // as ints, so that a failure prints them readably
    int no_best;
    double score;
    int label_sum;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "labels {";
    for (int l : o.labels)
        *os << ' ' << l;
    *os << " } no_best " << o.no_best << " score " << o.score << " label_sum " << o.label_sum;
}

struct Call {
    std::vector<Segment> segments;
    int min_labelled = 7;
    double y_scale = 1.0;
    double parallel_factor = 1.2;
};

Outcome run(MatchLeaf leaf, const Call& c)
{
    // What an earlier frame left behind, which a call without a complete labelling keeps.
    no_best_yet = 0;
    best_score = 1e9;
    best_label_sum = 5;
    std::vector<unsigned char> labels(c.segments.size(), 0xAA);
    match_lines(labels.data(), static_cast<int>(c.segments.size()), c.segments.data(), 0, nullptr,
                c.min_labelled, 7, c.y_scale, c.parallel_factor, leaf);
    return {std::vector<int>(labels.begin(), labels.end()), no_best_yet, best_score, best_label_sum};
}

Segment segment(double x0, double y0, double x1, double y1)
{
    if (x0 > x1 || (x0 == x1 && y0 > y1)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return Segment{{x0, y0, 0}, {x1, y1, 0}, 1};
}

// Segments of the frame a camera takes of the pattern among clutter, as the detector finds them.
std::vector<Segment> detected(const RenderCamera& cam, const std::vector<std::array<double, 4>>& clutter,
                              std::uint32_t seed)
{
    RenderOptions opt;
    opt.supersample = 2;
    opt.seed = seed;
    opt.clutter_width = 1.5;
    opt.extra_lines = clutter;
    return posetest::detect(render_pattern(cam, opt));
}

RenderCamera pattern_camera(int i)
{
    return camera_look_at(-600.0, {40.0 + 23 * (i % 7), -150.0 + 31 * (i % 5), 320.0 + 10 * (i % 3)},
                          {145, 105, 0}, {0, 0, 1});
}

RenderCamera camera_away() { return camera_look_at(-600.0, {145, 105, 400}, {2000, 105, 400}, {0, 0, 1}); }

class BestLabelling : public ::testing::Test {
protected:
    void SetUp() override { pattern_init(); }
    void TearDown() override
    {
        pattern_free();
        model_clear();
    }

    // The same outcome both ways; counts the calls that kept a complete labelling.
    void expect_same(const Call& c)
    {
        const Outcome tree = run(whole_tree, c);
        const Outcome lines = run(evaluate_labelling, c);
        ASSERT_EQ(lines, tree);
        complete_ += tree.no_best == 0;
        ++calls_;
    }

    // The pattern's lines mapped by x' = scale * (X + shear * Y) + dx, y' = scale * Y + dy.
    std::vector<Segment> pattern_view(double scale, double shear, double dx, double dy, double jitter = 0.0)
    {
        std::vector<Segment> out;
        for (int l = 0; l < 7; ++l) {
            const ModelLine& m = model_lines[l];
            auto x = [&](const ModelPoint& p) { return scale * (p.X + shear * p.Y) + dx + uniform(-jitter, jitter); };
            auto y = [&](const ModelPoint& p) { return scale * p.Y + dy + uniform(-jitter, jitter); };
            out.push_back(segment(x(m.start), y(m.start), x(m.end), y(m.end)));
        }
        return out;
    }

    Segment random_segment()
    {
        const double x = uniform(-300, 300), y = uniform(-220, 220), len = uniform(0, 200);
        const double angle = pick(0, 2) == 0 ? uniform(0, M_PI) : pick(0, 1) * M_PI / 2 + uniform(-0.2, 0.2);
        return segment(x, y, x + len * std::cos(angle), y + len * std::sin(angle));
    }

    void shuffle(std::vector<Segment>& s) { std::shuffle(s.begin(), s.end(), rng_); }
    double uniform(double lo, double hi) { return lo == hi ? lo : std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::mt19937 rng_{2718};
    int complete_ = 0;
    int calls_ = 0;
};

TEST_F(BestLabelling, RandomSegmentSetsAndArguments)
{
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        Call c;
        const int n = pick(1, 16);
        for (int i = 0; i < n; ++i)
            c.segments.push_back(random_segment());
        if (round % 2) {
            // Half of them among a view of the pattern, so that complete labellings are common.
            for (const Segment& s : pattern_view(uniform(1, 2.5), uniform(-0.3, 0.3), uniform(-350, -50), uniform(-280, -60), 0.5))
                c.segments.push_back(s);
            shuffle(c.segments);
        }
        // Budgets up to 8 keep every complete labelling in the tree; 9 and above cut some.
        c.min_labelled = pick(-2, 10);
        c.y_scale = uniform(0.6, 1.6);
        c.parallel_factor = uniform(0.9, 1.3);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
    }
    EXPECT_GT(complete_, calls_ / 4);
}

TEST_F(BestLabelling, RenderedViewsWithClutter)
{
    struct Scene {
        const char* name;
        ClutterKind kind;
        int lines;
        bool pattern;
    };
    const Scene scenes[] = {
        {"random edges with the pattern", ClutterKind::Random, 16, true},
        {"random edges alone", ClutterKind::Random, 28, false},
        {"grid with the pattern", ClutterKind::Grid, 16, true},
        {"grid alone", ClutterKind::Grid, 30, false},
        {"rows with the pattern", ClutterKind::Rows, 16, true},
        {"rows alone", ClutterKind::Rows, 30, false},
    };
    for (const Scene& scene : scenes)
        for (int seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(std::string(scene.name) + ", seed " + std::to_string(seed));
            Call c;
            c.segments = detected(scene.pattern ? pattern_camera(seed) : camera_away(),
                                  clutter_scene(scene.kind, scene.lines, seed), seed);
            ASSERT_NO_FATAL_FAILURE(expect_same(c));
        }
    EXPECT_GT(complete_, 10);
    EXPECT_LT(complete_, calls_);
}

TEST_F(BestLabelling, GridsOfParallelLines)
{
    // Regular grids: long runs of parallel segments that agree on every side, of one length per
    // direction, so that scores tie exactly (whole pixels) or up to rounding (fractional ones).
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        const bool fractional = round % 2;
        const double step = fractional ? 0.1 * pick(150, 400) : pick(15, 40);
        const double off = fractional ? 0.3 : 0.0;
        const double bottom = fractional ? -90.1 : -90, top = fractional ? 90.7 : 90;
        const double right = fractional ? 220.3 : 220;
        const int cols = pick(3, 9), rows = pick(3, 8);
        Call c;
        for (int i = 0; i < cols; ++i)
            c.segments.push_back(segment(-200 + i * step + off, bottom, -200 + i * step + off, top));
        for (int j = 0; j < rows; ++j)
            c.segments.push_back(segment(-220 + off, -120 + j * step, right, -120 + j * step));
        if (round % 3 == 0)
            for (const Segment& s : pattern_view(fractional ? 1.3 : 1.0, 0.0, -180, -150))
                c.segments.push_back(s);
        shuffle(c.segments);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
    }
    EXPECT_GT(complete_, 0);
}

TEST_F(BestLabelling, DuplicatedSegmentsTie)
{
    // Copies and collinear twins of the pattern's lines: many complete labellings of one score,
    // among which the tree keeps the first.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const bool whole = round % 2 == 0;
        const double scale = whole ? pick(1, 2) : uniform(1, 2);
        std::vector<Segment> view = pattern_view(scale, 0.0, whole ? pick(-300, -100) : uniform(-300, -100),
                                                 whole ? pick(-250, -100) : 0.1 * pick(-2500, -1000));
        Call c;
        for (const Segment& s : view) {
            for (int k = pick(1, 3); k > 0; --k)
                c.segments.push_back(s);
            if (pick(0, 1)) {
                Segment twin = s; // beside it, the same length
                twin.start.x += 1;
                twin.end.x += 1;
                c.segments.push_back(twin);
            }
        }
        shuffle(c.segments);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
    }
    EXPECT_EQ(complete_, calls_);
}

TEST_F(BestLabelling, ParallelTwinsTieAndConstrainEachOther)
{
    // Each line with twins shifted across it by whole pixels, of the same length: ties in exact
    // sums, where which twin one line may take depends on the twin another took (a line must lie
    // more than about 2.2 pixels to one side of another), so the first tie found is often not
    // the one the tree keeps.
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        Call c;
        const double scale = pick(1, 2);
        for (const Segment& s : pattern_view(scale, 0.0, pick(-300, -150), pick(-250, -150))) {
            const bool vertical = s.start.x == s.end.x;
            for (int shift = -2; shift <= 2; ++shift) {
                if (shift != 0 && pick(0, 1) == 0)
                    continue;
                Segment twin = s;
                (vertical ? twin.start.x : twin.start.y) += shift;
                (vertical ? twin.end.x : twin.end.y) += shift;
                c.segments.push_back(twin);
            }
        }
        // Inner verticals close to the left side, which only some twins of it leave room for.
        for (int k = pick(1, 4); k > 0; --k) {
            Segment inner = c.segments[0];
            for (const Segment& s : c.segments)
                if (s.start.x == s.end.x && s.start.x < inner.start.x)
                    inner = s;
            inner.start.x += pick(2, 5);
            inner.end.x = inner.start.x;
            c.segments.push_back(inner);
        }
        shuffle(c.segments);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
    }
    EXPECT_EQ(complete_, calls_);
}

TEST_F(BestLabelling, NearParallelPairsAtTheThreshold)
{
    // Stretched squared cosine 0.78 against a horizontal: 1 / (1 + 4 t^2) for direction (1, t);
    // against a vertical: 4 / (4 + t^2) for direction (t, 1).
    const double t_h = std::sqrt((1 / 0.78 - 1) / 4);
    const double t_v = std::sqrt(4 / 0.78 - 4);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Call c;
        c.segments = pattern_view(uniform(1.2, 2), 0.0, uniform(-350, -150), uniform(-250, -150));
        for (int k = 0; k < 8; ++k) {
            // A segment through a pattern line's end, tilted to just below or above the limit.
            const Segment& base = c.segments[pick(0, 6)];
            const bool horizontal = std::fabs(base.end.y - base.start.y) < std::fabs(base.end.x - base.start.x);
            const double t = (horizontal ? t_h : t_v) * (1 + pick(-2, 2) * 1e-12);
            const double len = uniform(40, 160), sign = pick(0, 1) ? 1 : -1;
            const double dx = horizontal ? len : sign * t * len, dy = horizontal ? sign * t * len : len;
            c.segments.push_back(segment(base.start.x, base.start.y, base.start.x + dx, base.start.y + dy));
        }
        shuffle(c.segments);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
    }
    EXPECT_GT(complete_, 0);
}

TEST_F(BestLabelling, NoCompleteLabellingKeepsTheCallersLabelsAndTheOldScore)
{
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Call c;
        c.segments = pattern_view(uniform(1, 2), uniform(-0.2, 0.2), uniform(-350, -100), uniform(-250, -100), 0.3);
        c.segments.erase(c.segments.begin() + pick(0, 6)); // a line the detector missed
        for (int k = pick(0, 8); k > 0; --k)
            c.segments.push_back(random_segment());
        shuffle(c.segments);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
        const Outcome o = run(evaluate_labelling, c);
        if (o.no_best) {
            EXPECT_EQ(o.labels, std::vector<int>(c.segments.size(), 0xAA));
            EXPECT_EQ(o.score, 1e9);
            EXPECT_EQ(o.label_sum, 5);
        }
    }
    EXPECT_LT(complete_, calls_);
}

TEST_F(BestLabelling, SegmentsOfNoFiniteLengthAreSearchedInTheTree)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Segment& odd : {segment(0, 0, nan, 5), segment(-inf, 0, 3, 0), segment(0, -1e200, 0, 1e200),
                               segment(1e155, 0, -1e155, 1)}) {
        Call c;
        c.segments = pattern_view(1.5, 0.1, -200, -150);
        c.segments.insert(c.segments.begin() + 3, odd);
        ASSERT_NO_FATAL_FAILURE(expect_same(c));
    }
}

TEST_F(BestLabelling, OrdinaryFramesStayFarBelowTheNearTieLimit)
{
    parallel_y_stretch = 2.0;
    parallel_threshold = 0.78;
    long long most = 0;
    for (ClutterKind kind : {ClutterKind::Random, ClutterKind::Grid, ClutterKind::Rows})
        for (int seed = 1; seed <= 6; ++seed) {
            const std::vector<Segment> s = detected(seed % 2 ? pattern_camera(seed) : camera_away(),
                                                    clutter_scene(kind, 40 * seed, seed), seed);
            std::vector<unsigned char> best;
            LabellingSearchStats stats;
            best_complete_labelling(static_cast<int>(s.size()), s.data(), model_lines, best, &stats);
            EXPECT_FALSE(stats.limited);
            most = std::max(most, stats.near_ties);
        }
    EXPECT_LT(most, LABELLING_NEAR_TIE_LIMIT / 100);
}

TEST_F(BestLabelling, AGridOfOneFractionalLengthReachesTheLimitAndKeepsAConsistentLabelling)
{
    // A hundred drawn lines of two exact lengths that no power of two divides: millions of
    // labellings that only rounding tells apart.
    parallel_y_stretch = 2.0;
    parallel_threshold = 0.78;
    std::vector<Segment> s;
    for (int i = 0; i < 100; ++i)
        s.push_back(i % 2 ? segment(-300.3 + 6.1 * i, -100.1, -300.3 + 6.1 * i, 99.7)
                          : segment(-250.2, -230.3 + 4.7 * i, 250.1, -230.3 + 4.7 * i));
    shuffle(s);
    std::vector<unsigned char> best;
    LabellingSearchStats stats;
    ASSERT_EQ(best_complete_labelling(100, s.data(), model_lines, best, &stats), 1);
    EXPECT_TRUE(stats.limited);
    std::vector<int> seen(7, 0);
    for (int i = 0; i < 100; ++i)
        if (best[i] != LABEL_NONE) {
            ++seen[best[i]];
            EXPECT_EQ(match_consistent(s.data(), i, best.data()), 1) << "segment " << i;
        }
    EXPECT_EQ(seen, std::vector<int>(7, 1));
}

} // namespace
