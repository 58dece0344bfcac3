/*
 * Tests the line matcher that gives image segments the labels of the pattern's model lines, its
 * geometric predicates and the leaf callbacks that score complete labellings. Test segments come
 * from the built-in seven-line pattern, drawn either as a scaled and shifted frontal view or
 * through a tilted and rolled pinhole camera. They are passed through match_lines, whose leaf is
 * evaluate_labelling or a test hook. The hooks count, stop or nest leaf calls to show how the
 * search drives its leaf. The matcher, the helpers and the leaves all read the global model store
 * and the globals best_score, no_best_yet, parallel_y_stretch and parallel_threshold, so each
 * Matcher test installs the pattern first and clears the store afterwards.
 */
#include "engine/matching.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/pattern_model.h"

namespace {

// An image segment in the z = 0 plane; every test segment sets the third field to 1.
Segment seg(double x0, double y0, double x1, double y1)
{
    return Segment{{x0, y0, 0}, {x1, y1, 0}, 1};
}

// A model line in the Z = 0 plane; model_line_side is expected to ignore Z anyway.
ModelLine mline(double x0, double y0, double x1, double y1)
{
    return ModelLine{{x0, y0, 0}, {x1, y1, 0}};
}

// The pattern's seven lines in a frontal view: pattern coordinates scaled and shifted.
std::vector<Segment> frontal(double scale, double shift_x, double shift_y)
{
    // Reads model_lines, so pattern_init must already have filled the store. With scale 2 and
    // shift (-290, -210) the pattern point (145, 105) lands on (0, 0).
    std::vector<Segment> out;
    for (int l = 0; l < 7; ++l) {
        const ModelLine& m = model_lines[l];
        out.push_back(seg(m.start.X * scale + shift_x, m.start.Y * scale + shift_y,
                          m.end.X * scale + shift_x, m.end.Y * scale + shift_y));
    }
    return out;
}

// The pattern seen by a pinhole camera tilted about X by tilt_deg and turned about its axis by
// roll_deg, at distance dist from the pattern centre, focal length f (pixels).
std::vector<Segment> perspective(double tilt_deg, double roll_deg, double dist, double f)
{
    const double t = tilt_deg * M_PI / 180.0;
    const double r = roll_deg * M_PI / 180.0;
    auto project = [&](const ModelPoint& p) {
        // Centre the pattern on (145, 105) so the camera looks at its middle, the same centre that
        // frontal(2, -290, -210) moves to the origin.
        const double X = p.X - 145.0;
        const double Y = p.Y - 105.0;
        // Tilt: rotate about X; then roll about the optical axis.
        const double y1 = Y * std::cos(t);
        // Depth of the point after the tilt. With tilt 0 every point has depth dist, so the view
        // is frontal with scale f / dist, for example 500 / 400 = 1.25.
        const double z1 = Y * std::sin(t) + dist;
        const double x2 = X * std::cos(r) - y1 * std::sin(r);
        const double y2 = X * std::sin(r) + y1 * std::cos(r);
        // Pinhole projection: divide by depth, so the far edge of a tilted pattern comes out
        // smaller than the near one.
        return std::array<double, 2>{f * x2 / z1, f * y2 / z1};
    };
    std::vector<Segment> out;
    for (int l = 0; l < 7; ++l) {
        auto a = project(model_lines[l].start);
        auto b = project(model_lines[l].end);
        out.push_back(seg(a[0], a[1], b[0], b[1]));
    }
    return out;
}

// Runs the full search with no fixed labels, seven labels and parallel arguments 1.0 and 1.2,
// starting from all LABEL_NONE. The test below expects these arguments to set stretch 2.0 and
// threshold 0.78.
std::vector<unsigned char> run(const std::vector<Segment>& s, MatchLeaf leaf = evaluate_labelling)
{
    std::vector<unsigned char> labels(s.size(), LABEL_NONE);
    match_lines(labels.data(), static_cast<int>(s.size()), s.data(), 0, nullptr, 7, 7, 1.0, 1.2,
                leaf);
    return labels;
}

// Expected output when the segments come in model line order: segment i gets label i.
const std::vector<unsigned char> kIdentity = {0, 1, 2, 3, 4, 5, 6};

// Each test starts from the built-in pattern. TearDown frees it and empties the store so that a
// model installed by one test, such as the square, never reaches the next.
class Matcher : public ::testing::Test {
protected:
    void SetUp() override { pattern_init(); }
    void TearDown() override
    {
        pattern_free();
        model_clear();
    }
};

TEST(SegmentSide, ToleranceAndCrossing)
{
    const Segment ref = seg(0, 0, 10, 0);
    struct Case {
        Segment a;
        int side;
    };
    // The expectations put the distance tolerance between 2.2 and 2.3, which fits sqrt(5) ≈ 2.236.
    const Case cases[] = {
        {seg(3, 2.2, 6, 2.2), 0},   // both ends within sqrt(5) of the line
        {seg(3, 2.2, 6, 8), 1},     // one end on the line, one on the left
        {seg(3, 2.3, 6, 2.3), 1},   // just outside the tolerance
        {seg(3, -2.3, 6, -9), -1},  // right of the direction (0,0) -> (10,0)
        {seg(3, 5, 3, -5), 0},      // crosses the line
        {seg(30, 4, 40, 2.1), 1},   // beyond the segment's extent: the line is infinite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.start.y);
        EXPECT_EQ(segment_side(c.a, ref), c.side);
    }
    // The tolerance grows with nothing but distance: a ten times longer reference gives the same.
    EXPECT_EQ(segment_side(seg(3, 2.2, 6, 2.2), seg(0, 0, 100, 0)), 0);
    // Reversing the reference flips the side.
    EXPECT_EQ(segment_side(seg(3, 2.3, 6, 2.3), seg(10, 0, 0, 0)), -1);
}

TEST(ModelLineSide, AbsoluteTolerance)
{
    const ModelLine ref = mline(0, 0, 10, 0);
    // The tolerance here is absolute and tiny: 1e-7 counts as on the line, 1e-3 already lies to
    // one side.
    EXPECT_EQ(model_line_side(mline(3, 1e-7, 6, 1e-7), ref), 0);
    EXPECT_EQ(model_line_side(mline(3, 1e-3, 6, 1e-3), ref), 1);
    EXPECT_EQ(model_line_side(mline(3, -1, 6, -2), ref), -1);
    // A segment with one end on each side counts as neither side.
    EXPECT_EQ(model_line_side(mline(3, 1, 3, -1), ref), 0);
    // Z is ignored.
    ModelLine raised = mline(3, 1, 6, 1);
    raised.start.Z = -50;
    EXPECT_EQ(model_line_side(raised, ref), 1);
}

TEST(SegmentsParallel, StretchedSquaredCosine)
{
    // These globals are set directly here; match_lines overwrites them on every call, so the
    // values set here do not reach later searches.
    parallel_y_stretch = 2.0;
    parallel_threshold = 0.78;
    // The stretch doubles y before the squared cosine is taken. (10, 5) becomes (10, 10), giving
    // 100/200 = 0.5 < 0.78, which fails. (10, 2) becomes (10, 4), giving 100/116 ≈ 0.86, which
    // passes.
    EXPECT_EQ(segments_parallel(seg(0, 0, 10, 0), seg(0, 0, 10, 5)), 0);
    EXPECT_EQ(segments_parallel(seg(0, 0, 10, 0), seg(0, 0, 10, 2)), 1);
    EXPECT_EQ(segments_parallel(seg(0, 0, 10, 0), seg(5, 5, -5, 5)), 1); // direction sign ignored
    // A zero-length segment has no direction and is never parallel to anything.
    EXPECT_EQ(segments_parallel(seg(0, 0, 0, 0), seg(0, 0, 0, 0)), 0);
    EXPECT_EQ(segments_parallel(seg(0, 0, 10, 0), seg(3, 3, 3, 3)), 0);
    // Without the stretch (10, 5) would pass: plain squared cosine 0.8.
    parallel_y_stretch = 1.0;
    EXPECT_EQ(segments_parallel(seg(0, 0, 10, 0), seg(0, 0, 10, 5)), 1);
}

TEST_F(Matcher, SetsTheParallelTestFromItsArguments)
{
    const auto s = frontal(1, 0, 0);
    std::vector<unsigned char> labels(7, LABEL_NONE);
    // The expected values fit a stretch of twice the first argument (1.5 → 3.0) and a threshold of
    // 0.65 times the second (2.0 → 1.3).
    match_lines(labels.data(), 7, s.data(), 0, nullptr, 7, 7, 1.5, 2.0, evaluate_labelling);
    EXPECT_DOUBLE_EQ(parallel_y_stretch, 3.0);
    EXPECT_DOUBLE_EQ(parallel_threshold, 1.3);
    // The next call sets both values again from its own arguments, so nothing from the previous
    // call is kept.
    run(s);
    EXPECT_DOUBLE_EQ(parallel_y_stretch, 2.0);
    EXPECT_DOUBLE_EQ(parallel_threshold, 0.78);
}

TEST_F(Matcher, FrontalViewsGetTheirLabels)
{
    // Scale and translation alone: the labelling must not depend on where the pattern sits or how
    // large it is drawn.
    const double views[][3] = {{1, 0, 0}, {1, -145, -105}, {2, -290, -210}, {2.5, -400, -250}};
    for (const auto& v : views) {
        SCOPED_TRACE(v[0]);
        EXPECT_EQ(run(frontal(v[0], v[1], v[2])), kIdentity);
    }
}

TEST_F(Matcher, ShorterSegmentOnALineStaysUnlabelled)
{
    for (int line = 0; line < 7; ++line)
        for (bool shorter_first : {true, false}) {
            // The values 0 to 13 tell the fourteen runs apart.
            SCOPED_TRACE(line * 2 + shorter_first);
            std::vector<Segment> s = frontal(2, -290, -210);
            const Segment& full = s[line];
            // The middle half of the line, from 25 % to 75 % of its length: parallel to the full
            // segment and on its line.
            const Segment part = seg(full.start.x + 0.25 * (full.end.x - full.start.x),
                                     full.start.y + 0.25 * (full.end.y - full.start.y),
                                     full.start.x + 0.75 * (full.end.x - full.start.x),
                                     full.start.y + 0.75 * (full.end.y - full.start.y));
            // Whether the part comes before or after all the full segments, it must stay
            // unlabelled while the full segment keeps its label.
            std::vector<unsigned char> expected = kIdentity;
            if (shorter_first) {
                s.insert(s.begin(), part);
                expected.insert(expected.begin(), LABEL_NONE);
            } else {
                s.push_back(part);
                expected.push_back(LABEL_NONE);
            }
            EXPECT_EQ(run(s), expected);
        }
}

TEST_F(Matcher, PerspectiveViewsGetTheirLabels)
{
    // Each view is {tilt, roll, distance, focal length}. The trace value tilt·1000 + roll, for
    // example 35000, identifies the view.
    const double views[][4] = {{0, 0, 400, 500}, {35, 0, 350, 600}, {50, 10, 500, 800},
                               {-40, -15, 300, 450}, {20, 25, 260, 400}};
    for (const auto& v : views) {
        SCOPED_TRACE(v[0] * 1000 + v[1]);
        EXPECT_EQ(run(perspective(v[0], v[1], v[2], v[3])), kIdentity);
    }
}

TEST_F(Matcher, EqualScoresKeepTheFirstFound)
{
    // Two identical segments on line 0: labelling either one scores the same. The search tries
    // the no-label branch first, so the labelling with the earlier copy unlabelled comes first.
    std::vector<Segment> s = frontal(2, -290, -210);
    // Inserting at the front shifts the originals to indexes 1..7, so the copy at index 0 is the
    // earlier of the two equal segments.
    s.insert(s.begin(), s[0]);
    std::vector<unsigned char> expected = {LABEL_NONE, 0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(run(s), expected);
}

TEST_F(Matcher, TooFewSegmentsLeaveAllUnlabelled)
{
    std::vector<Segment> s = frontal(2, -290, -210);
    // With fewer than seven segments no complete labelling exists, so for every n from 1 to 6
    // nothing may be labelled.
    for (size_t n = 1; n < 7; ++n) {
        std::vector<Segment> part(s.begin(), s.begin() + n);
        EXPECT_EQ(run(part), std::vector<unsigned char>(n, LABEL_NONE));
    }
}

// Shared by counting_leaf, stopping_leaf and the tests that read it; each test zeroes it before
// use.
int g_leaf_calls = 0;
int counting_leaf(unsigned char* out, int n, const Segment* s, int lc, const ModelLine* l,
                  const unsigned char* labelling)
{
    ++g_leaf_calls;
    // Forwards unchanged, so results match a run with the default leaf while the calls are
    // counted.
    return evaluate_labelling(out, n, s, lc, l, labelling);
}

TEST_F(Matcher, NoSegmentsNoLeafCall)
{
    g_leaf_calls = 0;
    // The 0xAB sentinel shows whether match_lines wrote anything at all.
    unsigned char labels[1] = {0xAB};
    Segment one = seg(0, 0, 1, 1);
    // Zero and negative segment counts must both return before any leaf call, including the reset
    // call.
    match_lines(labels, 0, &one, 0, nullptr, 7, 7, 1.0, 1.2, counting_leaf);
    match_lines(labels, -3, &one, 0, nullptr, 7, 7, 1.0, 1.2, counting_leaf);
    EXPECT_EQ(g_leaf_calls, 0);
    EXPECT_EQ(labels[0], 0xAB);
}

// One broken precondition per case. An empty fixed list is passed as a null pointer.
struct BadArgs {
    const char* name;
    int fixed_count;
    std::vector<unsigned char> fixed;
    int label_count;
    bool null_leaf;
};

TEST_F(Matcher, BrokenPreconditionsSearchNothing)
{
    const BadArgs cases[] = {
        {"LabelCountAbove255", 0, {}, 256, false},
        {"LabelCountNegative", 0, {}, -1, false},
        {"FixedCountNotBelowN", 8, {0, 1, 2, 3, 4, 5, 6, 0}, 7, false},
        {"FixedCountAboveLabelCount", 3, {0, 1, 2}, 2, false},
        {"FixedCountNegative", -1, {}, 7, false},
        {"FixedLabelsMissing", 2, {}, 7, false},
        {"RepeatedFixedLabel", 2, {3, 3}, 7, false},
        {"FixedLabelOutOfRange", 1, {7}, 7, false},
        {"FixedLabelNone", 1, {LABEL_NONE}, 7, false},
        {"StoreHasFewerLines", 0, {}, 8, false},
        {"NoLeaf", 0, {}, 7, true},
    };
    const auto s = frontal(2, -290, -210);
    for (const BadArgs& c : cases) {
        SCOPED_TRACE(c.name);
        g_leaf_calls = 0;
        std::vector<unsigned char> labels(s.size(), 0xAB);
        // The store holds the seven pattern lines, so the label count of 8 in StoreHasFewerLines
        // asks for more labels than the store has lines.
        match_lines(labels.data(), 7, s.data(), c.fixed_count, c.fixed.empty() ? nullptr : c.fixed.data(),
                    7, c.label_count, 1.0, 1.2, c.null_leaf ? nullptr : counting_leaf);
        // A refused call makes no leaf call at all and leaves every output byte as the sentinel.
        EXPECT_EQ(g_leaf_calls, 0);
        EXPECT_EQ(labels, std::vector<unsigned char>(s.size(), 0xAB));
    }
}

TEST_F(Matcher, FixedLabelsAreKept)
{
    auto s = frontal(2, -290, -210);
    const unsigned char fixed[2] = {0, 1};
    std::vector<unsigned char> labels(7, LABEL_NONE);
    // The two fixed labels go to segments 0 and 1 and agree with the identity labelling, so the
    // search completes the other five.
    match_lines(labels.data(), 7, s.data(), 2, fixed, 7, 7, 1.0, 1.2, evaluate_labelling);
    EXPECT_EQ(labels, kIdentity);
    // Fixing a wrong label makes the complete labelling impossible.
    const unsigned char wrong[1] = {4};
    std::vector<unsigned char> none(7, LABEL_NONE);
    // Segment 0 fixed to label 4 cannot be completed, and then even segment 0 is left as
    // LABEL_NONE.
    match_lines(none.data(), 7, s.data(), 1, wrong, 7, 7, 1.0, 1.2, evaluate_labelling);
    EXPECT_EQ(none, std::vector<unsigned char>(7, LABEL_NONE));
}

TEST_F(Matcher, EachCallIsJudgedOnItsOwn)
{
    std::vector<unsigned char> labels = run(frontal(3, -435, -315));
    ASSERT_EQ(labels, kIdentity);
    // best_score is global and stays readable after the call.
    const double big = best_score;
    // A smaller view scores lower, but the reset call has cleared the previous best.
    auto small = frontal(1, 0, 0);
    // The stray segment at index 0 shifts the pattern segments to indexes 1..7, which is why
    // out[1] and out[7] are checked.
    small.insert(small.begin(), seg(-300, -200, -290, -100)); // stray near-vertical segment
    std::vector<unsigned char> out(small.size(), LABEL_NONE);
    match_lines(out.data(), 8, small.data(), 0, nullptr, 7, 7, 1.0, 1.2, evaluate_labelling);
    // The smaller view's score, a sum of squared lengths, is lower than the earlier one, yet its
    // labelling is still taken.
    EXPECT_LT(best_score, big);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[7], 6);
}

// The leaf call at which stopping_leaf asks the search to end.
int g_stop_after = 0;
int stopping_leaf(unsigned char* out, int n, const Segment*, int, const ModelLine*,
                  const unsigned char* labelling)
{
    ++g_leaf_calls;
    // The first call is the all-unlabelled reset; it writes nothing and lets the search go on.
    if (g_leaf_calls == 1)
        return 0; // the reset call
    for (int i = 0; i < n; ++i)
        out[i] = labelling[i];
    // A nonzero return asks match_lines to stop; the test expects exactly stop_after leaf calls.
    return g_leaf_calls >= g_stop_after ? 1 : 0;
}

TEST_F(Matcher, LeafThatAsksToStopEndsTheSearch)
{
    auto s = frontal(2, -290, -210);
    // An extra segment so that the search still has further labellings to reach after the second
    // leaf call.
    s.push_back(seg(-100, -100, -20, -20));
    for (int stop_after : {2, 3}) {
        g_leaf_calls = 0;
        g_stop_after = stop_after;
        std::vector<unsigned char> labels(s.size(), 0xAB);
        match_lines(labels.data(), static_cast<int>(s.size()), s.data(), 0, nullptr, 7, 7, 1.0, 1.2,
                    stopping_leaf);
        EXPECT_EQ(g_leaf_calls, stop_after);
        // The leaf copied a labelling into the output, so the sentinel is gone.
        EXPECT_NE(labels[0], 0xAB);
    }
}

int nested_leaf(unsigned char* out, int n, const Segment* s, int lc, const ModelLine* l,
                const unsigned char* labelling)
{
    // A leaf must not search; the nested call is refused rather than corrupting the outer one.
    std::vector<unsigned char> inner(n, 0xAB);
    // counting_leaf here would raise g_leaf_calls; the test expects 0, so the inner search must
    // make no leaf call at all.
    match_lines(inner.data(), n, s, 0, nullptr, 7, 7, 1.0, 1.2, counting_leaf);
    return evaluate_labelling(out, n, s, lc, l, labelling);
}

TEST_F(Matcher, NestedSearchIsRefused)
{
    g_leaf_calls = 0;
    // The outer search still completes normally and finds the identity labelling.
    EXPECT_EQ(run(frontal(2, -290, -210), nested_leaf), kIdentity);
    EXPECT_EQ(g_leaf_calls, 0);
}

class Evaluator : public Matcher {
protected:
    // Same frontal view as most Matcher tests: scale 2, centred on the origin.
    void SetUp() override
    {
        Matcher::SetUp();
        s_ = frontal(2, -290, -210);
    }
    std::vector<Segment> s_;
    // Where the leaf writes its best labelling; eval never resets it between calls.
    std::vector<unsigned char> out_ = std::vector<unsigned char>(7, LABEL_NONE);
    int eval(const std::vector<unsigned char>& L, MatchLeaf leaf = evaluate_labelling)
    {
        // Calls the leaf directly, with no search, against the seven lines in the store.
        return leaf(out_.data(), 7, s_.data(), model_line_count, model_lines, L.data());
    }
};

TEST_F(Evaluator, AcceptsOnlyFourVerticalAndThreeHorizontal)
{
    // An all-unlabelled labelling is the reset: it forgets any best.
    eval(std::vector<unsigned char>(7, LABEL_NONE));
    EXPECT_EQ(no_best_yet, 1);
    // Missing a horizontal label (six given) or a vertical one: refused, so the reset state and
    // the output stay.
    EXPECT_EQ(eval({0, 1, 2, 3, 4, 5, LABEL_NONE}), 0);
    EXPECT_EQ(no_best_yet, 1);
    EXPECT_EQ(eval({0, 1, 2, LABEL_NONE, 4, 5, 6}), 0);
    EXPECT_EQ(no_best_yet, 1);
    EXPECT_EQ(out_, std::vector<unsigned char>(7, LABEL_NONE));

    // Even an accepted labelling returns 0, so a normal leaf never ends the search.
    EXPECT_EQ(eval(kIdentity), 0);
    EXPECT_EQ(no_best_yet, 0);
    EXPECT_EQ(out_, kIdentity);
    // 0 + 1 + … + 6 = 21.
    EXPECT_EQ(best_label_sum, 21);
    double expected = 0;
    // At scale 2 the squared lengths are 40000 three times, 19600, 129600 twice and 90000, so the
    // score is 488800.
    for (const Segment& g : s_)
        expected += (g.end.x - g.start.x) * (g.end.x - g.start.x) +
                    (g.end.y - g.start.y) * (g.end.y - g.start.y);
    EXPECT_DOUBLE_EQ(best_score, expected);

    // Same score again: not better, the first one stays.
    const std::vector<unsigned char> swapped = {1, 0, 2, 3, 4, 5, 6};
    // Swapping labels 0 and 1 keeps the score at 488800 and the label sum at 21. That is not
    // strictly better, so the earlier labelling stays.
    eval(swapped);
    EXPECT_EQ(out_, kIdentity);
    // A reset forgets the best, so the next complete labelling is kept whatever its score.
    eval(std::vector<unsigned char>(7, LABEL_NONE));
    eval(swapped);
    EXPECT_EQ(out_, swapped);
}

TEST_F(Evaluator, FourLineModelHasItsOwnState)
{
    // Reset of the four-line leaf, which keeps its own no_best_yet4 and best_label_sum4.
    eval(std::vector<unsigned char>(7, LABEL_NONE), evaluate_labelling4);
    EXPECT_EQ(no_best_yet4, 1);
    const std::vector<unsigned char> four = {0, LABEL_NONE, 2, LABEL_NONE, 1, 3, LABEL_NONE};
    // Three labels are not enough for the four-line leaf, so nothing is accepted.
    eval({0, 1, 2, LABEL_NONE, LABEL_NONE, LABEL_NONE, LABEL_NONE}, evaluate_labelling4);
    EXPECT_EQ(no_best_yet4, 1);
    eval(four, evaluate_labelling4);
    EXPECT_EQ(no_best_yet4, 0);
    // The four labels used are 0, 2, 1 and 3, so the sum is 6.
    EXPECT_EQ(best_label_sum4, 6);
    EXPECT_EQ(out_, four);
}

TEST_F(Matcher, SquareModelWithTheFourLineEvaluator)
{
    // Labels 0-1: the two lines of constant X; 2-3: the two of constant Y.
    const ModelLine square[4] = {mline(0, 0, 0, 100), mline(100, 0, 100, 100), mline(0, 0, 100, 0),
                                 mline(0, 100, 100, 100)};
    // Replaces the pattern in the store with four lines and no points; TearDown clears it again.
    model_set(0, nullptr, 4, square);
    const std::vector<Segment> s = {seg(-150, 150, 150, 150), seg(-150, -150, -150, 150),
                                    seg(40, 40, 60, 42), seg(-150, -150, 150, -150),
                                    seg(150, -150, 150, 150)};
    std::vector<unsigned char> labels(5, LABEL_NONE);
    // Four labels from a four-line store, scored by the four-line leaf.
    match_lines(labels.data(), 5, s.data(), 0, nullptr, 4, 4, 1.0, 1.2, evaluate_labelling4);
    // Parallelism and sides cannot tell the square from itself turned by a quarter: both
    // interpretations score the same, and the turned one (segment 0 on line 0) is found first.
    const std::vector<unsigned char> expected = {0, 2, LABEL_NONE, 1, 3};
    EXPECT_EQ(labels, expected);
}

TEST_F(Matcher, ConsistencyTests)
{
    const auto s = frontal(2, -290, -210);
    struct Case {
        const char* name;
        // match_consistent checks the last entry against the earlier ones.
        std::vector<unsigned char> L; // entries 0..c, c the last
        int expected;
    };
    const Case cases[] = {
        {"FirstAlwaysFits", {4}, 1},
        {"RepeatedLabel", {0, 0}, 0},
        {"ParallelAgrees", {0, 1}, 1},
        {"ParallelDisagrees", {0, 4}, 0},
        {"SidesAgree", {0, 1, 2, 3}, 1},
        {"SidesSwapped", {1, 0, 2}, 0},
        {"UnlabelledIgnored", {0, LABEL_NONE, 2}, 1},
        {"NoLabelIsConsistent", {0, 1, LABEL_NONE}, 1},
        {"LabelNotInStore", {0, 9}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the index of the last entry, size − 1, so a single-entry case
        // passes 0.
        EXPECT_EQ(match_consistent(s.data(), static_cast<int>(c.L.size()) - 1, c.L.data()),
                  c.expected);
    }
}

TEST_F(Matcher, OutputNeverRepeatsALabel)
{
    // Each line drawn twice (a full and a slightly shorter copy).
    auto s = frontal(2, -290, -210);
    for (int l = 0; l < 7; ++l) {
        Segment c = s[l];
        // Shortens the copy by 10 % at its end, so it stays on the same line but scores less than
        // the full one.
        c.end.x -= 0.1 * (c.end.x - c.start.x);
        c.end.y -= 0.1 * (c.end.y - c.start.y);
        s.push_back(c);
    }
    const auto labels = run(s);
    // Full segments keep their labels, and every shorter copy is left unlabelled, so no label
    // appears twice.
    EXPECT_EQ(std::vector<unsigned char>(labels.begin(), labels.begin() + 7), kIdentity);
    EXPECT_EQ(std::vector<unsigned char>(labels.begin() + 7, labels.end()),
              std::vector<unsigned char>(7, LABEL_NONE));
}

} // namespace
