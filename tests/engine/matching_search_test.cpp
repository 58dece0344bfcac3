// The fast search against the plain node-by-node form, on random inputs: the same leaf calls with
// the same labellings in the same order, the same node count, the same result.
#include "engine/matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "engine/pattern_model.h"

namespace {

// Every labelling handed to the leaf, in call order; run clears it so each search starts a fresh
// log.
std::vector<std::vector<unsigned char>> g_log;
int g_stop_at = 0; // stop the search at this leaf call (0: never)

// Leaf callback given to both search forms: it logs a copy of the labelling, then passes it to
// evaluate_labelling when lc is 7 and to evaluate_labelling4 otherwise, so both forms see the same
// leaf behaviour.
int recording_leaf(unsigned char* out, int n, const Segment* s, int lc, const ModelLine* l,
                   const unsigned char* labelling)
{
    g_log.emplace_back(labelling, labelling + n);
    if (lc == 7)
        evaluate_labelling(out, n, s, lc, l, labelling);
    else
        evaluate_labelling4(out, n, s, lc, l, labelling);
    // Returns 1 from the g_stop_at-th call on, which lets a test cut both searches off at the same
    // leaf; with g_stop_at 0 it always returns 0.
    return g_stop_at > 0 && static_cast<int>(g_log.size()) >= g_stop_at ? 1 : 0;
}

// What one search leaves behind: every leaf labelling, the final labels and match_nodes_visited.
struct Outcome {
    std::vector<std::vector<unsigned char>> leaves;
    std::vector<unsigned char> labels;
    long long nodes;
};

using MatchFn = decltype(&match_lines);

// Inputs shared by both forms; an empty fixed list is passed as a null pointer with count 0.
struct Args {
    std::vector<Segment> segments;
    std::vector<unsigned char> fixed;
    int min_labelled;
    int label_count;
    double y_scale;
    double parallel_factor;
};

Outcome run(MatchFn fn, const Args& a)
{
    g_log.clear();
    // Both forms start from every segment at LABEL_NONE, so any label in the result came from the
    // search.
    std::vector<unsigned char> labels(a.segments.size(), LABEL_NONE);
    fn(labels.data(), static_cast<int>(a.segments.size()), a.segments.data(),
       static_cast<int>(a.fixed.size()), a.fixed.empty() ? nullptr : a.fixed.data(), a.min_labelled,
       a.label_count, a.y_scale, a.parallel_factor, recording_leaf);
    // match_nodes_visited is read straight after the call, before the next search can change it.
    return Outcome{g_log, labels, match_nodes_visited};
}

class SearchForms : public ::testing::Test {
protected:
    void TearDown() override
    {
        pattern_free();
        model_clear();
    }

    // Fixed seed, so every run draws the same inputs and a failing round can be replayed.
    std::mt19937 rng_{4711};
    int complete_ = 0; // searches whose leaf kept a labelling
    long long leaves_ = 0;
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    Segment random_segment()
    {
        // Often axis-near, so that parallel and side relations are not all alike.
        const double x = uniform(-300, 300);
        const double y = uniform(-220, 220);
        const double len = uniform(0, 200);
        // One draw in three gives an arbitrary angle; the rest lie within 0.2 rad of horizontal or
        // vertical. Length may come out near 0.
        const double angle = pick(0, 2) == 0 ? uniform(0, M_PI) : pick(0, 1) * M_PI / 2 + uniform(-0.2, 0.2);
        return Segment{{x, y, 0}, {x + len * std::cos(angle), y + len * std::sin(angle), 0}, 1};
    }

    // The built-in pattern scaled, shifted and sheared a little, then mixed with clutter.
    std::vector<Segment> pattern_view(int clutter)
    {
        // Scale 1 to 3, a shear of x by up to 0.3 of y, and a shift toward negative coordinates.
        const double scale = uniform(1, 3);
        const double shear = uniform(-0.3, 0.3);
        const double dx = uniform(-400, 0);
        const double dy = uniform(-300, 0);
        std::vector<Segment> out;
        for (int l = 0; l < 7; ++l) {
            if (pick(0, 19) == 0)
                continue; // a line the detector missed
            const ModelLine& m = model_lines[l];
            auto map = [&](const ModelPoint& p) {
                // Each endpoint gets its own noise of up to half a unit per coordinate.
                return Point3{scale * (p.X + shear * p.Y) + dx + uniform(-0.5, 0.5),
                              scale * p.Y + dy + uniform(-0.5, 0.5), 0};
            };
            out.push_back(Segment{map(m.start), map(m.end), 1});
        }
        for (int i = 0; i < clutter; ++i)
            out.insert(out.begin() + pick(0, static_cast<int>(out.size())), random_segment());
        return out;
    }

    void expect_same(const Args& a)
    {
        // The plain form runs first; run clears g_log, so each Outcome holds only its own leaves.
        const Outcome plain = run(match_lines_plain, a);
        const Outcome fast = run(match_lines, a);
        // Node counts, leaf sequences and final labels must all agree exactly, not just the end
        // result.
        ASSERT_EQ(fast.nodes, plain.nodes);
        ASSERT_EQ(fast.leaves, plain.leaves);
        ASSERT_EQ(fast.labels, plain.labels);
        // No label twice in the result.
        std::vector<int> seen(256, 0);
        for (unsigned char l : fast.labels) {
            if (l != LABEL_NONE) {
                ASSERT_EQ(++seen[l], 1);
            }
        }
        // A search counts as complete when at least one segment got a label, or when there were no
        // segments at all.
        complete_ += fast.labels.empty() || fast.labels[0] != LABEL_NONE ||
                     std::count(fast.labels.begin(), fast.labels.end(), LABEL_NONE) <
                         static_cast<long>(fast.labels.size());
        leaves_ += static_cast<long long>(fast.leaves.size());
    }
};

TEST_F(SearchForms, PatternViewsWithClutter)
{
    pattern_init();
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // min_labelled and label_count are both 7, with y_scale 1 and parallel_factor 1.2.
        Args a{pattern_view(pick(0, 4)), {}, 7, 7, 1.0, 1.2};
        ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
    // The comparison means something only if many views were labelled.
    EXPECT_GT(complete_, 30);
}

TEST_F(SearchForms, RandomSegmentsAndArguments)
{
    pattern_init();
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        Args a;
        const int n = pick(1, 9);
        for (int i = 0; i < n; ++i)
            a.segments.push_back(random_segment());
        // label_count 0 allows an empty label set, and min_labelled from -1 to 9 runs past both
        // ends of the possible label counts for up to 9 segments.
        a.label_count = pick(0, 7);
        a.min_labelled = pick(-1, 9);
        a.y_scale = uniform(0.5, 2);
        a.parallel_factor = uniform(0.8, 1.4);
        std::vector<unsigned char> labels;
        for (int l = 0; l < a.label_count; ++l)
            labels.push_back(static_cast<unsigned char>(l));
        std::shuffle(labels.begin(), labels.end(), rng_);
        // Fixed labels are distinct (taken from the shuffled set), leave at least one segment
        // unfixed and never outnumber the labels.
        const int fixed = std::min({pick(0, 2), n - 1, a.label_count});
        a.fixed.assign(labels.begin(), labels.begin() + fixed);
        // One round in four stops both searches at leaf 1 to 20, so the forms must also agree when
        // cut short.
        g_stop_at = pick(0, 3) == 0 ? pick(1, 20) : 0;
        ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
    // Reset so searches in later tests are never stopped early.
    g_stop_at = 0;
}

TEST_F(SearchForms, RandomModels)
{
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        std::vector<ModelLine> lines;
        const int count = pick(2, 6);
        for (int l = 0; l < count; ++l) {
            // Endpoints on a 25-unit grid make coinciding and parallel lines likely.
            const double x = pick(0, 4) * 25.0;
            const double y = pick(0, 4) * 25.0;
            switch (pick(0, 2)) {
            case 0: lines.push_back({{x, y, 0}, {x, y + 50, 0}}); break;
            case 1: lines.push_back({{x, y, 0}, {x + 50, y, 0}}); break;
            default: lines.push_back({{x, y, 0}, {x + uniform(-50, 50), y + uniform(-50, 50), 0}});
            }
        }
        // This test never calls pattern_init; the model comes only from model_set, once per round.
        model_set(0, nullptr, count, lines.data());
        Args a;
        const int n = pick(2, 9);
        for (int i = 0; i < n; ++i)
            a.segments.push_back(random_segment());
        // label_count runs up to count, so some rounds use every model line and some none.
        a.label_count = pick(0, count);
        a.min_labelled = pick(0, 5);
        a.y_scale = 1.0;
        a.parallel_factor = 1.2;
        ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
}

TEST_F(SearchForms, ModelsOfMoreThan64Lines)
{
    // Label sets then span several words.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<ModelLine> lines;
        // 65 to 255 lines: more than 64, and each index still fits the unsigned char labels.
        const int count = pick(65, 255);
        for (int l = 0; l < count; ++l) {
            const double x = uniform(0, 100);
            const double y = uniform(0, 100);
            if (pick(0, 1))
                lines.push_back({{x, y, 0}, {x, y + 50, 0}});
            else
                lines.push_back({{x, y, 0}, {x + 50, y, 0}});
        }
        model_set(0, nullptr, count, lines.data());
        Args a;
        for (int i = 0; i < 3; ++i)
            a.segments.push_back(random_segment());
        a.label_count = count;
        a.min_labelled = 3;
        a.y_scale = 1.0;
        a.parallel_factor = 1.2;
        // One fixed label, anywhere in the model's range.
        a.fixed = {static_cast<unsigned char>(pick(0, count - 1))};
        ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
}

TEST_F(SearchForms, ManySegmentsAndExtremeMinimum)
{
    pattern_init();
    // Beyond the size of the relation tables the fast search asks the tests directly.
    Args a;
    for (int i = 0; i < 1100; ++i)
        a.segments.push_back(random_segment());
    a.label_count = 7;
    // min_labelled 1098 is close to the 1100 segments while only 7 labels exist.
    a.min_labelled = 1098;
    a.y_scale = 1.0;
    a.parallel_factor = 1.2;
    ASSERT_NO_FATAL_FAILURE(expect_same(a));
    // Back at 6 segments, the minimum is set to the int extremes, which both forms must treat
    // alike.
    a.segments.resize(6);
    for (int m : {INT_MIN, INT_MAX}) {
        a.min_labelled = m;
        ASSERT_NO_FATAL_FAILURE(expect_same(a));
    }
}

} // namespace
