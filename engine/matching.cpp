#include "engine/matching.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/labelling_search.h"
#include "engine/pattern_model.h"

double parallel_y_stretch = 2.0;
double parallel_threshold = 0.65;

int no_best_yet = 1;
double best_score = 0.0;
int best_label_sum = 0;
int no_best_yet4 = 1;
double best_score4 = 0.0;
int best_label_sum4 = 0;

long long match_nodes_visited = 0;

namespace {

// Call state of one match_lines call, read by the search, its tests and the leaf calls.
struct CallState {
    unsigned char* labels_out = nullptr;
    int n = 0;
    const Segment* segments = nullptr;
    int min_labelled = 0;
    int label_count = 0;
    MatchLeaf leaf = nullptr;
    std::vector<unsigned char> free_labels;
};
CallState call;
// A leaf evaluator must not start a search of its own; a nested call is refused.
bool searching = false;

constexpr int kMaxLabels = 255;
// Above this many segments the relation tables (n * n bytes each) are not built; the fast search
// then asks the tests directly.
constexpr int kMaxTabulatedSegments = 1024;

int side_from_values(double s0, double s1)
{
    if (s0 == 0.0 && s1 == 0.0)
        return 0;
    if (s0 * s1 < 0.0)
        return 0;
    return (s0 < 0.0 || s1 < 0.0) ? -1 : 1;
}

// Side test of two end points against the line from (sx, sy) to (ex, ey); a value whose square is
// below zero_factor * |d|^2 + zero_abs counts as on the line.
int side_of(double ax, double ay, double bx, double by, double sx, double sy, double ex, double ey,
            double zero_factor, double zero_abs)
{
    const double dx = ex - sx;
    const double dy = ey - sy;
    const double k = sx * ey - ex * sy;
    const double limit = zero_factor * (dx * dx + dy * dy) + zero_abs;
    double s0 = ay * dx + k - ax * dy;
    double s1 = by * dx + k - bx * dy;
    if (s0 * s0 < limit)
        s0 = 0.0;
    if (s1 * s1 < limit)
        s1 = 0.0;
    return side_from_values(s0, s1);
}

bool label_in_store(unsigned char label)
{
    return label < model_line_count && model_lines != nullptr;
}

// Checks the arguments of match_lines and fills the call state; false means: do not search.
bool begin_call(unsigned char* labels_out, int n, const Segment* segments, int fixed_count,
                const unsigned char* fixed_labels, int min_labelled, int label_count,
                double y_scale, double parallel_factor, MatchLeaf leaf,
                std::vector<unsigned char>& labelling)
{
    if (n <= 0 || searching)
        return false;
    if (!labels_out || !segments || !leaf || label_count < 0 || label_count > kMaxLabels ||
        fixed_count < 0 || fixed_count >= n || fixed_count > label_count ||
        (fixed_count > 0 && !fixed_labels) || model_line_count < label_count)
        return false;
    std::vector<bool> fixed(label_count, false);
    for (int i = 0; i < fixed_count; ++i) {
        if (fixed_labels[i] >= label_count || fixed[fixed_labels[i]])
            return false;
        fixed[fixed_labels[i]] = true;
    }
    try {
        labelling.assign(static_cast<size_t>(n) + 1, LABEL_NONE);
        call.free_labels.clear();
        for (int l = 0; l < label_count; ++l)
            if (!fixed[l])
                call.free_labels.push_back(static_cast<unsigned char>(l));
    } catch (const std::bad_alloc&) {
        return false;
    }
    call.labels_out = labels_out;
    call.n = n;
    call.segments = segments;
    call.min_labelled = min_labelled;
    call.label_count = label_count;
    call.leaf = leaf;
    parallel_y_stretch = 2.0 * y_scale;
    parallel_threshold = 0.65 * parallel_factor;
    match_nodes_visited = 0;
    searching = true;

    // Reset call: an all-unlabelled labelling makes the leaf forget its best-so-far.
    leaf(labels_out, n, segments, model_line_count, model_lines, labelling.data());
    for (int i = 0; i < fixed_count; ++i)
        labelling[i] = fixed_labels[i];
    return true;
}

// How many earlier free segments may be unlabelled for the no-label branch to stay open
// (n - min_labelled, without overflow for any min_labelled).
long long unlabelled_budget()
{
    return static_cast<long long>(call.n) - call.min_labelled;
}

void end_call()
{
    searching = false;
    call.free_labels.clear();
    call.labels_out = nullptr;
    call.segments = nullptr;
    call.leaf = nullptr;
    call.n = 0;
}

// A set of labels (0 to 254) as bits.
struct LabelSet {
    std::array<std::uint64_t, 4> w{};

    static LabelSet first(int count)
    {
        LabelSet s;
        for (int i = 0; i < 4; ++i) {
            const int bits = count - 64 * i;
            s.w[i] = bits >= 64 ? ~std::uint64_t{0} : (bits > 0 ? (std::uint64_t{1} << bits) - 1 : 0);
        }
        return s;
    }
    void add(int label) { w[label >> 6] |= std::uint64_t{1} << (label & 63); }
    void keep(const LabelSet& o)
    {
        for (int i = 0; i < 4; ++i)
            w[i] &= o.w[i];
    }
    // Removes and returns the lowest label, or -1 when the set is empty.
    int take_lowest()
    {
        for (int i = 0; i < 4; ++i)
            if (w[i]) {
                const int bit = std::countr_zero(w[i]);
                w[i] &= w[i] - 1;
                return 64 * i + bit;
            }
        return -1;
    }
};

// Relations between two segments and between two pattern lines, which cannot change during one
// call. Tabulated once per call, or asked of the tests directly for very large inputs.
class Relations {
public:
    Relations(int n, const Segment* segments, int label_count)
        : n_(n), labels_(label_count), segments_(segments)
    {
        for (int a = 0; a < labels_; ++a)
            for (int b = 0; b < labels_; ++b) {
                line_parallel_.push_back(pattern_lines_parallel(model_lines[a], model_lines[b]));
                line_side_.push_back(
                    static_cast<signed char>(model_line_side(model_lines[a], model_lines[b])));
            }
        par_mask_.assign(static_cast<size_t>(labels_) * 2, LabelSet{});
        for (int a = 0; a < labels_; ++a)
            for (int b = 0; b < labels_; ++b)
                if (b != a)
                    par_mask_[a * 2 + (lines_parallel(a, b) ? 1 : 0)].add(b);
        tabulated_ = n <= kMaxTabulatedSegments;
        if (!tabulated_)
            return;
        seg_parallel_.resize(static_cast<size_t>(n) * n);
        seg_side_.resize(static_cast<size_t>(n) * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                seg_parallel_[i * n + j] = static_cast<signed char>(
                    i < j ? segments_parallel(segments[i], segments[j])
                          : (i > j ? seg_parallel_[j * n + i] : 1));
                seg_side_[i * n + j] =
                    static_cast<signed char>(i == j ? 0 : segment_side(segments[i], segments[j]));
            }
    }

    bool lines_parallel(int a, int b) const { return line_parallel_[a * labels_ + b]; }
    // The labels other than a whose pattern line is parallel to line a (parallel = 1) or not
    // (parallel = 0): what a segment may take beside one labelled a, by uniqueness and parallelism.
    const LabelSet& parallel_set(int a, int parallel) const { return par_mask_[a * 2 + parallel]; }
    int lside(int x, int r) const { return line_side_[x * labels_ + r]; }
    int seg_parallel(int i, int j) const
    {
        return tabulated_ ? seg_parallel_[i * n_ + j]
                          : segments_parallel(segments_[i], segments_[j]);
    }
    int iside(int x, int r) const
    {
        return tabulated_ ? seg_side_[x * n_ + r] : segment_side(segments_[x], segments_[r]);
    }

private:
    int n_;
    int labels_;
    const Segment* segments_;
    bool tabulated_ = false;
    std::vector<LabelSet> par_mask_;
    std::vector<bool> line_parallel_;
    std::vector<signed char> line_side_;
    std::vector<signed char> seg_parallel_;
    std::vector<signed char> seg_side_;
};

// The interpretation-tree search of match_search, visiting the same nodes in the same order and
// handing the leaf the same labellings, but iterative and with incremental tests over the
// labelled segments of the current path only.
//
// Side agreement: against a reference r, segment x gets the code 0 when its pattern line is on
// pattern line r (not judged), 2 when its image segment is on or across segment r's line, else
// the product of the pattern side and the image side. Judging the triple (r, x, y) in both orders,
// as match_consistent does, rejects exactly when both codes are non-zero and differ. So the
// labelling stays consistent when, for every reference, all non-zero codes of the others agree;
// per path the agreed code of each reference is kept, and a new label is checked in linear time.
class FastSearch {
public:
    FastSearch(const Relations& rel, unsigned char* labelling, int first)
        : rel_(rel), L_(labelling), first_(first)
    {
        const int n = call.n;
        stride_ = call.label_count > 0 ? call.label_count : 1;
        labelled_.reserve(static_cast<size_t>(call.label_count) + 1);
        for (int i = 0; i < first; ++i)
            labelled_.push_back(i);
        none_pending_.assign(n + 1, 0);
        unlabelled_.assign(n + 1, 0);
        remaining_.assign(n + 1, LabelSet{});
        agreed_.assign(static_cast<size_t>(call.label_count + 1) * stride_, 0);
        free_ = LabelSet{};
        for (unsigned char l : call.free_labels)
            free_.add(l);
    }

    void run()
    {
        const int n = call.n;
        const long long spare = unlabelled_budget();
        int d = first_;
        enter(d, 0);
        prepare_agreed();
        while (d >= first_) {
            drop_labels_from(d);
            int child_unlabelled = unlabelled_[d];
            if (none_pending_[d]) {
                none_pending_[d] = 0;
                L_[d] = LABEL_NONE;
                // The first free segment always tries the no-label branch.
                if (d != first_ && unlabelled_[d] > spare)
                    continue;
                ++child_unlabelled;
            } else {
                // Free labels in ascending order, as the list holds them; those that fail
                // uniqueness or parallelism were left out of the set already.
                const int label = remaining_[d].take_lowest();
                if (label < 0) {
                    --d; // all branches of this node tried
                    continue;
                }
                L_[d] = static_cast<unsigned char>(label);
                if (!sides_agree(d, label))
                    continue;
                labelled_.push_back(d);
            }
            ++match_nodes_visited;
            if (d + 1 == n) {
                if (call.leaf(call.labels_out, n, call.segments, model_line_count, model_lines, L_))
                    return;
                continue;
            }
            const bool labelled = L_[d] != LABEL_NONE;
            ++d;
            enter(d, child_unlabelled);
            if (labelled)
                prepare_agreed(); // a new labelled set; without a label the set stays the same
        }
    }

private:
    static constexpr signed char kConflict = 3;

    static signed char code(int lside, int iside)
    {
        if (lside == 0)
            return 0;
        return static_cast<signed char>(iside == 0 ? 2 : lside * iside);
    }

    // Adds one code to an agreed value: 0 none yet, kConflict when two codes differed.
    static signed char merge(signed char agreed, signed char c)
    {
        if (c == 0 || agreed == c || agreed == kConflict)
            return agreed;
        return agreed == 0 ? c : kConflict;
    }

    // Forgets the labels of segments d and later: the path now ends before d.
    void drop_labels_from(int d)
    {
        while (!labelled_.empty() && labelled_.back() >= d)
            labelled_.pop_back();
    }

    // A fresh node for segment d below the current path: its no-label branch, then the free
    // labels that pass uniqueness and parallelism against the labelled segments of the path.
    void enter(int d, int unlabelled)
    {
        none_pending_[d] = 1;
        unlabelled_[d] = unlabelled;
        LabelSet allowed = free_;
        for (int i : labelled_)
            allowed.keep(rel_.parallel_set(L_[i], rel_.seg_parallel(i, d) != 0 ? 1 : 0));
        remaining_[d] = allowed;
    }

    // Agreed code of each labelled reference over the other labelled segments. Paths with the
    // same number of labelled segments below one node share their labelled set, so the values
    // are kept per count.
    void prepare_agreed()
    {
        signed char* ag = &agreed_[labelled_.size() * stride_];
        for (size_t p = 0; p < labelled_.size(); ++p) {
            const int r = labelled_[p];
            signed char a = 0;
            for (int x : labelled_)
                if (x != r)
                    a = merge(a, code(rel_.lside(L_[x], L_[r]), rel_.iside(x, r)));
            ag[p] = a;
        }
    }

    // The side test of match_consistent for segment c with label lc.
    bool sides_agree(int c, int lc) const
    {
        // c against each earlier reference.
        const signed char* ag = &agreed_[labelled_.size() * stride_];
        for (size_t p = 0; p < labelled_.size(); ++p) {
            const int r = labelled_[p];
            const signed char cc = code(rel_.lside(lc, L_[r]), rel_.iside(c, r));
            if (cc != 0 && ag[p] != 0 && ag[p] != cc)
                return false;
        }
        // c as the reference of the earlier ones.
        signed char a = 0;
        for (int x : labelled_) {
            a = merge(a, code(rel_.lside(L_[x], lc), rel_.iside(x, c)));
            if (a == kConflict)
                return false;
        }
        return true;
    }

    const Relations& rel_;
    unsigned char* L_;
    int first_;
    int stride_ = 1;
    LabelSet free_;
    std::vector<int> labelled_;
    std::vector<unsigned char> none_pending_; // per depth: the no-label branch is still to try
    std::vector<int> unlabelled_;
    std::vector<LabelSet> remaining_;          // per depth: labels still to try
    std::vector<signed char> agreed_;          // per labelled count: agreed code of each reference
};

} // namespace

int segment_side(Segment a, Segment b)
{
    return side_of(a.start.x, a.start.y, a.end.x, a.end.y, b.start.x, b.start.y, b.end.x, b.end.y,
                   5.0, 0.0);
}

int model_line_side(ModelLine a, ModelLine b)
{
    return side_of(a.start.X, a.start.Y, a.end.X, a.end.Y, b.start.X, b.start.Y, b.end.X, b.end.Y,
                   0.0, 1e-10);
}

int segments_parallel(Segment a, Segment b)
{
    const double ax = a.end.x - a.start.x;
    const double ay = parallel_y_stretch * (a.end.y - a.start.y);
    const double bx = b.end.x - b.start.x;
    const double by = parallel_y_stretch * (b.end.y - b.start.y);
    const double dot = ax * bx + ay * by;
    return dot * dot > ((ax * ax + ay * ay) * parallel_threshold) * (bx * bx + by * by) ? 1 : 0;
}

int match_consistent(const Segment* segments, int c, const unsigned char* labelling)
{
    if (!segments || !labelling || c < 0)
        return 0;
    const unsigned char* L = labelling;
    // A label that names no line of the store can never be consistent.
    for (int i = 0; i <= c; ++i)
        if (L[i] != LABEL_NONE && !label_in_store(L[i]))
            return 0;
    for (int i = 0; i < c; ++i)
        if (L[i] == L[c])
            return 0;
    if (L[c] == LABEL_NONE)
        return 1;
    for (int i = 0; i < c; ++i) {
        if (L[i] == LABEL_NONE)
            continue;
        const int lp = pattern_lines_parallel(model_lines[L[i]], model_lines[L[c]]) ? 1 : 0;
        if (segments_parallel(segments[i], segments[c]) != lp)
            return 0;
    }
    auto lside = [&](int x, int r) { return model_line_side(model_lines[L[x]], model_lines[L[r]]); };
    auto iside = [&](int x, int r) { return segment_side(segments[x], segments[r]); };
    for (int r = 0; r <= c; ++r) {
        if (L[r] == LABEL_NONE)
            continue;
        for (int x = 0; x <= c; ++x) {
            if (x == r || L[x] == LABEL_NONE)
                continue;
            const int lsx = lside(x, r);
            if (lsx == 0)
                continue;
            const int isx = iside(x, r);
            if (isx == 0)
                continue;
            const bool newest_is_rx = r == c || x == c;
            const int y_begin = newest_is_rx ? 0 : c;
            const int y_end = newest_is_rx ? c : c + 1;
            for (int y = y_begin; y < y_end; ++y) {
                if (y == r || y == x || L[y] == LABEL_NONE)
                    continue;
                const int lsy = lside(y, r);
                if (lsy == 0)
                    continue;
                const int isy = iside(y, r);
                if (isy == 0)
                    return 0;
                if (lsx * lsy != isx * isy)
                    return 0;
            }
        }
    }
    return 1;
}

int match_search(int depth, int unlabelled, unsigned char* labelling)
{
    if (!call.leaf || !labelling || depth < 0 || depth > call.n)
        return 0;
    ++match_nodes_visited;
    if (depth == call.n)
        return call.leaf(call.labels_out, call.n, call.segments, model_line_count, model_lines,
                         labelling);
    labelling[depth] = LABEL_NONE;
    if (unlabelled <= unlabelled_budget() &&
        match_search(depth + 1, unlabelled + 1, labelling))
        return 1;
    for (unsigned char label : call.free_labels) {
        labelling[depth] = label;
        if (match_consistent(call.segments, depth, labelling) &&
            match_search(depth + 1, unlabelled, labelling))
            return 1;
    }
    return 0;
}

namespace {

// With the seven-line evaluator on all seven lines, only the best complete labelling matters,
// and a line-by-line search finds it without the whole tree (engine/labelling_search.h). It
// applies when every complete labelling lies in the tree: no fixed labels, and a budget of
// unlabelled segments that leaves room for n - 7 of them. Hands the evaluator that labelling;
// false when the whole tree must be searched instead.
bool best_labelling_only()
{
    if (call.leaf != evaluate_labelling || call.label_count != LABELLING_LINES ||
        call.free_labels.size() != LABELLING_LINES || call.min_labelled > LABELLING_LINES + 1)
        return false;
    std::vector<unsigned char> best;
    LabellingSearchStats stats;
    const int found = best_complete_labelling(call.n, call.segments, model_lines, best, &stats);
    if (found < 0)
        return false;
    match_nodes_visited = stats.nodes;
    if (found)
        call.leaf(call.labels_out, call.n, call.segments, model_line_count, model_lines, best.data());
    return true;
}

void run_search(bool plain, unsigned char* labels_out, int n, const Segment* segments,
                int fixed_count, const unsigned char* fixed_labels, int min_labelled,
                int label_count, double y_scale, double parallel_factor, MatchLeaf leaf)
{
    std::vector<unsigned char> labelling;
    if (!begin_call(labels_out, n, segments, fixed_count, fixed_labels, min_labelled, label_count,
                    y_scale, parallel_factor, leaf, labelling))
        return;
    unsigned char* L = labelling.data();
    const int f = fixed_count;
    if (plain) {
        // The first free segment: the no-label branch always, then each free label.
        L[f] = LABEL_NONE;
        bool stop = match_search(f + 1, 1, L) != 0;
        for (size_t b = 0; !stop && b < call.free_labels.size(); ++b) {
            L[f] = call.free_labels[b];
            if (match_consistent(segments, f, L))
                stop = match_search(f + 1, 0, L) != 0;
        }
    } else {
        try {
            if (!best_labelling_only()) {
                Relations rel(n, segments, label_count);
                FastSearch search(rel, L, f);
                search.run();
            }
        } catch (const std::bad_alloc&) {
            // Out of memory for the tables: nothing searched, labels_out as the leaf left it.
        }
    }
    end_call();
}

} // namespace

void match_lines_plain(unsigned char* labels_out, int n, const Segment* segments, int fixed_count,
                       const unsigned char* fixed_labels, int min_labelled, int label_count,
                       double y_scale, double parallel_factor, MatchLeaf leaf)
{
    run_search(true, labels_out, n, segments, fixed_count, fixed_labels, min_labelled, label_count,
               y_scale, parallel_factor, leaf);
}

void match_lines(unsigned char* labels_out, int n, const Segment* segments, int fixed_count,
                 const unsigned char* fixed_labels, int min_labelled, int label_count,
                 double y_scale, double parallel_factor, MatchLeaf leaf)
{
    run_search(false, labels_out, n, segments, fixed_count, fixed_labels, min_labelled, label_count,
               y_scale, parallel_factor, leaf);
}

namespace {

// Shared steps of the two leaf evaluators: a complete labelling has `first_group` entries with a
// label below `split` and `second_group` entries with a label from `split` to `end` - 1.
int evaluate_common(unsigned char* labels_out, int n, const Segment* segments, const unsigned char* L,
                    int first_group, int second_group, int split, int end, int& no_best,
                    double& score_best, int& sum_best)
{
    if (!labels_out || !segments || !L || n <= 0)
        return 0;
    int unlabelled = 0;
    for (int i = 0; i < n; ++i)
        unlabelled += L[i] == LABEL_NONE;
    if (unlabelled == n) {
        no_best = 1;
        return 0;
    }
    int v = 0;
    int h = 0;
    for (int i = 0; i < n; ++i) {
        if (L[i] < split)
            ++v;
        else if (L[i] < end)
            ++h;
    }
    if (v != first_group || h != second_group)
        return 0;
    double score = 0.0;
    int label_sum = 0;
    for (int i = 0; i < n; ++i) {
        if (L[i] == LABEL_NONE)
            continue;
        score += segment_length2(segments[i]);
        label_sum += L[i];
    }
    if (!(no_best == 1 || score > score_best || (score == score_best && label_sum > sum_best)))
        return 0;
    score_best = score;
    sum_best = label_sum;
    for (int i = 0; i < n; ++i)
        labels_out[i] = L[i];
    no_best = 0;
    return 0;
}

} // namespace

int evaluate_labelling(unsigned char* labels_out, int n, const Segment* segments, int, const ModelLine*,
                       const unsigned char* labelling)
{
    return evaluate_common(labels_out, n, segments, labelling, 4, 3, 4, 7, no_best_yet, best_score,
                           best_label_sum);
}

int evaluate_labelling4(unsigned char* labels_out, int n, const Segment* segments, int, const ModelLine*,
                        const unsigned char* labelling)
{
    return evaluate_common(labels_out, n, segments, labelling, 2, 2, 2, 4, no_best_yet4, best_score4,
                           best_label_sum4);
}

void build_correspondences(int n, const Segment* segments, const unsigned char* labels, int* k,
                           ModelPoint* world, ImagePoint* image)
{
    int count = 0;
    if (segments && labels && world && image) {
        for (int i = 0; i + 1 < n; ++i) {
            if (labels[i] == LABEL_NONE || !label_in_store(labels[i]))
                continue;
            for (int j = i + 1; j < n; ++j) {
                if (labels[j] == LABEL_NONE || !label_in_store(labels[j]))
                    continue;
                ModelPoint P{};
                if (!intersect_lines_3d(model_lines[labels[i]], model_lines[labels[j]], &P))
                    continue;
                double Q[2] = {0.0, 0.0};
                if (!intersect_lines_2d(segments[i], segments[j], Q))
                    continue;
                world[count] = P;
                image[count].x = Q[0];
                image[count].y = Q[1];
                image[count].both_valid = (segments[i].valid && segments[j].valid) ? 1 : 0;
                ++count;
            }
        }
    }
    if (k)
        *k = count;
}

namespace {
void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
} // namespace

int intersect_lines_3d(ModelLine a, ModelLine b, ModelPoint* out)
{
    const double u[3] = {a.end.X - a.start.X, a.end.Y - a.start.Y, a.end.Z - a.start.Z};
    const double v[3] = {b.end.X - b.start.X, b.end.Y - b.start.Y, b.end.Z - b.start.Z};
    double w[3];
    cross(u, v, w);
    double unit_w[3] = {w[0], w[1], w[2]};
    if (!(vec3_normalize(unit_w) >= 1e-10))
        return 0;
    const double d[3] = {b.start.X - a.start.X, b.start.Y - a.start.Y, b.start.Z - a.start.Z};
    double dv[3];
    double du[3];
    cross(d, v, dv);
    cross(d, u, du);
    const double ww = dot(w, w);
    const double s = dot(dv, w) / ww;
    const double t = dot(du, w) / ww;
    const double P[3] = {a.start.X + s * u[0], a.start.Y + s * u[1], a.start.Z + s * u[2]};
    const double R[3] = {b.start.X + t * v[0], b.start.Y + t * v[1], b.start.Z + t * v[2]};
    const double e[3] = {P[0] - R[0], P[1] - R[1], P[2] - R[2]};
    if (!(dot(e, e) < 1e-10))
        return 0;
    if (out)
        *out = ModelPoint{P[0], P[1], P[2]};
    return 1;
}

int intersect_lines_2d(Segment a, Segment b, double* out)
{
    const double ux = a.end.x - a.start.x;
    const double uy = a.end.y - a.start.y;
    const double wx = b.start.x - b.end.x;
    const double wy = b.start.y - b.end.y;
    const double det = uy * wx - ux * wy;
    if (!(det * det >= 1e-10))
        return 0;
    const double dx = a.start.x - b.start.x;
    const double dy = a.start.y - b.start.y;
    const double t = (ux * dy - uy * dx) / det;
    if (out) {
        out[0] = b.start.x + t * (b.end.x - b.start.x);
        out[1] = b.start.y + t * (b.end.y - b.start.y);
    }
    return 1;
}

double vec3_normalize(double v[3])
{
    if (!v)
        return 0.0;
    const double q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (q == 0.0)
        return 0.0;
    const double len = std::sqrt(q);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
    return len;
}
