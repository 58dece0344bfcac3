#include "engine/labelling_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "engine/matching.h"

bool pattern_lines_parallel(const ModelLine& a, const ModelLine& b)
{
    return (std::fabs(a.end.X - a.start.X) < 1e-5 && std::fabs(b.end.X - b.start.X) < 1e-5) ||
           (std::fabs(a.end.Y - a.start.Y) < 1e-5 && std::fabs(b.end.Y - b.start.Y) < 1e-5);
}

namespace {

using Word = std::uint64_t;
constexpr int kLines = LABELLING_LINES;
// Beyond this the n x n relation tables are not built.
constexpr int kMaxSegments = 1024;
// Lines tried first when several have equally few candidates: the outer rectangle, then the
// inner lines, whose sides depend on it.
constexpr std::array<int, kLines> kPreference{0, 3, 4, 6, 1, 5, 2};
// Relative rounding of a sum of at most seven non-negative terms, with room to spare: a score
// bound computed in another order than the evaluator's may be this much too low.
constexpr double kSlack = 1e-13;

// Conventions of the tree search that the tables below copy, so that each relation is judged
// exactly as the tree judges it:
// - Parallelism: segments_parallel is asked with the earlier segment (by index) first, as the
//   tree asks it; the test is not quite symmetric in floating point, so the one answer serves
//   both orders.
// - Image sides: segment_side(x, r) is the side of segment x against the line of reference
//   segment r, as the tree's side test calls it; pattern sides are model_line_side(line of x,
//   line of r) in the same order.
// - Side codes: segment x against reference r gets 0 when x's pattern line lies on r's (not
//   judged), 2 when its image segment lies on or across r's line, else the product of pattern
//   side and image side. The tree's triple test, in both orders, rejects exactly when two
//   non-zero codes against one reference differ, so a reference's non-zero codes must all agree.
// - Slots: image sides +1, -1, 0 and codes +1, -1, 2 are kept in three slots each.

int slot(int value) { return value == 1 ? 0 : (value == -1 ? 1 : 2); }

// Side code of a segment against a reference (see above).
signed char code(int lside, int iside)
{
    if (lside == 0)
        return 0;
    return static_cast<signed char>(iside == 0 ? 2 : lside * iside);
}

struct Placement {
    int index;
    int label;
};
using Labelling = std::array<Placement, kLines>; // by segment index

// True when a sorts before b in tree order: at the first segment where they differ, no label
// before any label, and lower labels before higher ones.
bool tree_order_less(const Labelling& a, const Labelling& b)
{
    for (int k = 0; k < kLines; ++k) {
        if (a[k].index != b[k].index)
            return a[k].index > b[k].index; // the other carries a label where this has none
        if (a[k].label != b[k].label)
            return a[k].label < b[k].label;
    }
    return false;
}

class LineSearch {
public:
    LineSearch(int n, const Segment* segments, const ModelLine* lines)
        : n_(n), words_((n + 63) / 64)
    {
        // Segments by rank: longest first; of equal lengths the later segment first, since tree
        // order prefers labels on later segments.
        index_.resize(n);
        std::iota(index_.begin(), index_.end(), 0);
        std::vector<double> length2(n);
        for (int i = 0; i < n; ++i)
            length2[i] = segment_length2(segments[i]);
        std::stable_sort(index_.begin(), index_.end(), [&](int a, int b) {
            return length2[a] > length2[b] || (length2[a] == length2[b] && a > b);
        });
        rank_.resize(n);
        len2_.resize(n);
        for (int r = 0; r < n; ++r) {
            rank_[index_[r]] = r;
            len2_[r] = length2[index_[r]];
        }
        const size_t set_words = static_cast<size_t>(n) * words_;
        parallel_.assign(set_words, 0);
        not_parallel_.assign(set_words, 0);
        as_reference_.assign(set_words * 3, 0);
        against_.assign(set_words * 3, 0);
        side_.assign(static_cast<size_t>(n) * n, 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (i == j)
                    continue;
                const int ri = rank_[i], rj = rank_[j];
                if (i < j) {
                    const bool p = segments_parallel(segments[i], segments[j]) != 0;
                    add(p ? parallel_.data() : not_parallel_.data(), ri, rj);
                    add(p ? parallel_.data() : not_parallel_.data(), rj, ri);
                }
                // Side of segment i against the line of segment j.
                const int side = segment_side(segments[i], segments[j]);
                side_[static_cast<size_t>(ri) * n + rj] = static_cast<signed char>(side);
                add(&as_reference_[static_cast<size_t>(slot(side)) * set_words], rj, ri);
                add(&against_[static_cast<size_t>(slot(side)) * set_words], ri, rj);
            }
        for (int a = 0; a < kLines; ++a)
            for (int b = 0; b < kLines; ++b) {
                line_parallel_[a][b] = pattern_lines_parallel(lines[a], lines[b]);
                line_side_[a][b] = model_line_side(lines[a], lines[b]);
            }
        fitting_.resize(set_words * 6);
        for (int x = 0; x < n; ++x)
            for (int p = 0; p < 2; ++p)
                for (int sl = 0; sl < 3; ++sl) {
                    const Word* par = set(p ? parallel_ : not_parallel_, 0, x);
                    const Word* side = set(as_reference_, sl, x);
                    Word* out = &fitting_[((static_cast<size_t>(x) * 2 + p) * 3 + sl) * words_];
                    for (int w = 0; w < words_; ++w)
                        out[w] = par[w] & side[w];
                }
        exact_ = sums_are_exact();
        union_.assign(words_, 0);
        for (Node& node : nodes_)
            node.sets.assign(static_cast<size_t>(kLines) * 4 * words_, 0);
    }

    bool run(std::vector<unsigned char>& best)
    {
        Node& root = nodes_[0];
        for (int l = 0; l < kLines; ++l) {
            root.seg[l] = -1;
            root.agreed[l] = 0;
            Word* c = candidates(root, l);
            for (int r = 0; r < n_; ++r)
                c[r >> 6] |= Word{1} << (r & 63);
        }
        root.placed = 0;
        root.score = 0.0;
        search(0);
        if (!have_best_)
            return false;
        best.assign(n_, LABEL_NONE);
        for (const Placement& p : best_)
            best[p.index] = static_cast<unsigned char>(p.label);
        return true;
    }

    LabellingSearchStats stats() const
    {
        return {nodes_visited_, near_ties_, near_ties_ > LABELLING_NEAR_TIE_LIMIT};
    }

private:
    // One node of the line tree: the lines placed so far and, for every line still open, the
    // segments that could carry it given them.
    struct Node {
        std::array<int, kLines> seg{};           // rank of the segment carrying the line, or -1
        std::array<signed char, kLines> agreed{}; // agreement code of a placed line as reference
        int placed = 0;
        double score = 0.0;
        // Per line: candidates, then the candidates whose own reference code is +1, -1 and 2
        // (the code the placed segments give when the candidate is the reference).
        std::vector<Word> sets;
    };

    void add(Word* sets, int owner, int member) const
    {
        sets[static_cast<size_t>(owner) * words_ + (member >> 6)] |= Word{1} << (member & 63);
    }
    const Word* set(const std::vector<Word>& sets, int which, int owner) const
    {
        return &sets[(static_cast<size_t>(which) * n_ + owner) * words_];
    }
    Word* candidates(Node& node, int line) const { return &node.sets[static_cast<size_t>(line) * 4 * words_]; }
    const Word* candidates(const Node& node, int line) const
    {
        return &node.sets[static_cast<size_t>(line) * 4 * words_];
    }
    Word* coded(Node& node, int line, int s) const
    {
        return &node.sets[(static_cast<size_t>(line) * 4 + 1 + s) * words_];
    }
    const Word* coded(const Node& node, int line, int s) const
    {
        return &node.sets[(static_cast<size_t>(line) * 4 + 1 + s) * words_];
    }
    static bool has(const Word* set, int r) { return (set[r >> 6] >> (r & 63)) & 1; }

    // Whether every score (and every bound) is a sum that floating point holds exactly: all
    // squared lengths are multiples of one power of two, and all of them together stay below
    // 2^53 such units. Then ties are ties and can be decided by tree order alone.
    bool sums_are_exact() const
    {
        int lowest = INT32_MAX;
        for (double t : len2_) {
            if (t == 0.0)
                continue;
            int exponent = 0;
            const double m = std::frexp(t, &exponent);
            const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
            lowest = std::min(lowest, exponent - 53 + std::countr_zero(mantissa));
        }
        if (lowest == INT32_MAX)
            return true;
        double units = 0.0;
        for (double t : len2_) {
            units += std::ldexp(t, -lowest);
            if (!(units <= 9007199254740992.0))
                return false;
        }
        return true;
    }

    // Upper bound of what the open lines in `open` (a bit per line) can add: the smaller of the
    // sum of each line's longest candidate and the sum of the longest segments that can still
    // carry one of them. False when they cannot all get a segment of their own.
    bool bound(const Node& node, unsigned open, double* out)
    {
        std::fill(union_.begin(), union_.end(), 0);
        double each = 0.0;
        int count = 0;
        for (int l = 0; l < kLines; ++l) {
            if (!(open >> l & 1))
                continue;
            ++count;
            const Word* c = candidates(node, l);
            int first = -1;
            for (int w = 0; w < words_; ++w) {
                if (first < 0 && c[w])
                    first = 64 * w + std::countr_zero(c[w]);
                union_[w] |= c[w];
            }
            if (first < 0)
                return false;
            each += len2_[first];
        }
        double longest = 0.0;
        int taken = 0;
        for (int w = 0; w < words_ && taken < count; ++w)
            for (Word bits = union_[w]; bits && taken < count; bits &= bits - 1, ++taken)
                longest += len2_[64 * w + std::countr_zero(bits)];
        if (taken < count)
            return false;
        *out = std::min(each, longest);
        return true;
    }

    // Where a branch that can score at most `reach` stands against the best labelling so far.
    enum class Standing {
        Open,    // it may score higher, or there is no best yet
        Below,   // it cannot reach the best
        Tie,     // exact sums: it can at most equal the best, and only tree order decides
        NearTie, // inexact sums: only rounding could tell it from the best
    };

    Standing standing(double reach) const
    {
        if (!have_best_)
            return Standing::Open;
        if (exact_)
            return reach < best_score_ ? Standing::Below
                                       : (reach == best_score_ ? Standing::Tie : Standing::Open);
        if (reach * (1.0 + kSlack) < best_score_)
            return Standing::Below;
        if (reach * (1.0 - kSlack) > best_score_)
            return Standing::Open;
        return Standing::NearTie;
    }

    // Counts a near tie about to be explored; false once they are past the limit, and the branch
    // is then cut with the best so far kept. Many segments of exactly one fractional length
    // (drawn grids, duplicated segments) make such ties by the million.
    bool admit_near_tie() { return ++near_ties_ <= LABELLING_NEAR_TIE_LIMIT; }

    // Whether some completion of the node could come before the best labelling in tree order.
    // Relaxed: each open line needs only some candidate after the first difference.
    bool may_precede_best(const Node& node)
    {
        std::array<int, kLines> last{}; // highest segment index among each open line's candidates
        unsigned open = 0;
        for (int l = 0; l < kLines; ++l) {
            if (node.seg[l] >= 0)
                continue;
            open |= 1u << l;
            last[l] = -1;
            const Word* c = candidates(node, l);
            for (int w = 0; w < words_; ++w)
                for (Word bits = c[w]; bits; bits &= bits - 1)
                    last[l] = std::max(last[l], index_[64 * w + std::countr_zero(bits)]);
        }
        auto fits_after = [&](int position, unsigned lines) {
            for (int l = 0; l < kLines; ++l)
                if ((lines >> l & 1) && last[l] <= position)
                    return false;
            return true;
        };
        // Positions that either labelling labels, in order.
        std::array<Placement, 2 * kLines> marks{};
        int count = 0;
        for (int l = 0; l < kLines; ++l)
            if (node.seg[l] >= 0)
                marks[count++] = {index_[node.seg[l]], l};
        for (const Placement& p : best_)
            marks[count++] = {p.index, -1 - p.label};
        std::sort(marks.begin(), marks.begin() + count,
                  [](const Placement& a, const Placement& b) { return a.index < b.index; });
        unsigned free = open;
        for (int k = 0; k < count;) {
            const int position = marks[k].index;
            int mine = -1, theirs = -1; // the node's label here, the best's label here
            for (; k < count && marks[k].index == position; ++k) {
                if (marks[k].label >= 0)
                    mine = marks[k].label;
                else
                    theirs = -1 - marks[k].label;
            }
            if (mine >= 0) {
                if (theirs < 0 || mine > theirs)
                    return false;
                if (mine < theirs)
                    return fits_after(position, free);
                continue;
            }
            // Open here, labelled in the best: no label, or a lower open line, comes first.
            if (fits_after(position, free))
                return true;
            const int r = rank_[position];
            for (int l = 0; l < theirs; ++l)
                if ((free >> l & 1) && has(candidates(node, l), r) && fits_after(position, free & ~(1u << l)))
                    return true;
            if (!((free >> theirs) & 1) || !has(candidates(node, theirs), r))
                return false;
            free &= ~(1u << theirs);
        }
        return false;
    }

    // Keeps only the candidates of open lines whose code against the placed reference (line a on
    // segment s) is `agreed`.
    void keep_agreeing(Node& node, int a, int s, signed char agreed) const
    {
        for (int l = 0; l < kLines; ++l) {
            const int sigma = line_side_[l][a];
            if (node.seg[l] >= 0 || sigma == 0)
                continue;
            const Word* allowed = set(as_reference_, agreed == 2 ? 2 : slot(agreed * sigma), s);
            Word* c = candidates(node, l);
            for (int w = 0; w < words_; ++w)
                c[w] &= allowed[w];
        }
    }

    // The child of `from` with line b on segment y (a candidate of b). False when some open
    // line is left without candidates.
    bool place(const Node& from, Node& to, int b, int y) const
    {
        std::copy(from.sets.begin(), from.sets.end(), to.sets.begin());
        to.seg = from.seg;
        to.agreed = from.agreed;
        to.placed = from.placed + 1;
        to.score = from.score + len2_[y];
        to.seg[b] = y;
        signed char own = 0;
        for (int s = 0; s < 3; ++s)
            if (has(coded(from, b, s), y))
                own = static_cast<signed char>(s == 0 ? 1 : (s == 1 ? -1 : 2));
        to.agreed[b] = own;
        // y as one of the others of each placed reference that had no code yet.
        for (int a = 0; a < kLines; ++a) {
            if (a == b || to.seg[a] < 0 || to.agreed[a] != 0)
                continue;
            const int s = to.seg[a];
            const signed char c = code(line_side_[b][a], side_[static_cast<size_t>(y) * n_ + s]);
            if (c == 0)
                continue;
            to.agreed[a] = c;
            keep_agreeing(to, a, s, c);
        }
        if (own != 0)
            keep_agreeing(to, b, y, own);
        for (int l = 0; l < kLines; ++l) {
            if (to.seg[l] >= 0)
                continue;
            Word* c = candidates(to, l);
            const Word* par = set(line_parallel_[l][b] ? parallel_ : not_parallel_, 0, y);
            Word any = 0;
            const int sigma = line_side_[b][l];
            if (sigma == 0) {
                for (int w = 0; w < words_; ++w)
                    any |= c[w] &= par[w];
            } else {
                // y as one of the others of each candidate reference: its code must agree with
                // the codes the candidate already has.
                const Word* c_pos = set(against_, slot(sigma), y);
                const Word* c_neg = set(against_, slot(-sigma), y);
                const Word* c_two = set(against_, 2, y);
                Word* k_pos = coded(to, l, 0);
                Word* k_neg = coded(to, l, 1);
                Word* k_two = coded(to, l, 2);
                for (int w = 0; w < words_; ++w) {
                    const Word conflict = (c_pos[w] & (k_neg[w] | k_two[w])) |
                                          (c_neg[w] & (k_pos[w] | k_two[w])) |
                                          (c_two[w] & (k_pos[w] | k_neg[w]));
                    any |= c[w] &= par[w] & ~conflict;
                    k_pos[w] |= c_pos[w];
                    k_neg[w] |= c_neg[w];
                    k_two[w] |= c_two[w];
                }
            }
            if (!any)
                return false;
        }
        return true;
    }

    // Drops each open line's candidates whose code as a reference the placed segments already
    // fix, and which then leave some other open line without a segment on the side that code
    // demands (and parallel as the pattern lines are). False when an open line is left with none.
    bool keep_supported(Node& node) const
    {
        for (int l = 0; l < kLines; ++l) {
            if (node.seg[l] >= 0)
                continue;
            // The open lines whose side against line l is judged: their candidates, and where
            // in the fitting table their parallel test and side lie for each code of l's.
            std::array<const Word*, kLines> others{};
            std::array<std::array<int, 3>, kLines> offset{};
            int count = 0;
            for (int o = 0; o < kLines; ++o) {
                const int sigma = line_side_[o][l];
                if (o == l || node.seg[o] >= 0 || sigma == 0)
                    continue;
                others[count] = candidates(node, o);
                const int parallel = line_parallel_[l][o] ? 1 : 0;
                offset[count] = {parallel * 3 + slot(sigma), parallel * 3 + slot(-sigma), parallel * 3 + 2};
                ++count;
            }
            Word* c = candidates(node, l);
            for (int s = 0; s < 3 && count > 0; ++s) {
                const Word* coded_s = coded(node, l, s);
                for (int w = 0; w < words_; ++w)
                    for (Word bits = c[w] & coded_s[w]; bits; bits &= bits - 1) {
                        const int x = 64 * w + std::countr_zero(bits);
                        const Word* fit = &fitting_[static_cast<size_t>(x) * 6 * words_];
                        for (int q = 0; q < count; ++q) {
                            const Word* f = fit + offset[q][s] * words_;
                            const Word* other = others[q];
                            Word meet = 0;
                            for (int v = 0; v < words_; ++v)
                                meet |= other[v] & f[v];
                            if (!meet) {
                                c[w] &= ~(Word{1} << (x & 63));
                                break;
                            }
                        }
                    }
            }
            Word any = 0;
            for (int w = 0; w < words_; ++w)
                any |= c[w];
            if (!any)
                return false;
        }
        return true;
    }

    void leaf(const Node& node)
    {
        Labelling found{};
        for (int l = 0; l < kLines; ++l)
            found[l] = {index_[node.seg[l]], l};
        std::sort(found.begin(), found.end(),
                  [](const Placement& a, const Placement& b) { return a.index < b.index; });
        // Summed in segment order, as the evaluator sums.
        double score = 0.0;
        for (const Placement& p : found)
            score += len2_[rank_[p.index]];
        if (!have_best_ || score > best_score_ ||
            (score == best_score_ && tree_order_less(found, best_))) {
            have_best_ = true;
            best_score_ = score;
            best_ = found;
        }
    }

    void search(int depth)
    {
        ++nodes_visited_;
        Node& node = nodes_[depth];
        if (node.placed == kLines) {
            leaf(node);
            return;
        }
        // With one or two lines placed few candidates have a code yet: not worth the check.
        if (kLines - node.placed <= 5 && !keep_supported(node))
            return;
        // The open line with the fewest candidates.
        int line = -1, fewest = INT32_MAX;
        unsigned open = 0;
        for (int l : kPreference) {
            if (node.seg[l] >= 0)
                continue;
            open |= 1u << l;
            int count = 0;
            const Word* c = candidates(node, l);
            for (int w = 0; w < words_; ++w)
                count += std::popcount(c[w]);
            if (count < fewest) {
                fewest = count;
                line = l;
            }
        }
        double rest = 0.0;
        if (!bound(node, open, &rest))
            return;
        switch (standing(node.score + rest)) {
        case Standing::Below:
            return;
        case Standing::Tie:
            if (!may_precede_best(node))
                return;
            break;
        case Standing::NearTie:
            if (!admit_near_tie())
                return;
            break;
        case Standing::Open:
            break;
        }
        double others = 0.0;
        if (!bound(node, open & ~(1u << line), &others))
            return;
        const Word* c = candidates(node, line);
        for (int w = 0; w < words_; ++w)
            for (Word bits = c[w]; bits; bits &= bits - 1) {
                const int y = 64 * w + std::countr_zero(bits);
                // Candidates come longest first: once one cannot reach the best, none can. An
                // exact tie is left to the child, which knows its placements for tree order.
                const Standing s = standing(node.score + len2_[y] + others);
                if (s == Standing::Below || (s == Standing::NearTie && !admit_near_tie()))
                    return;
                if (place(node, nodes_[depth + 1], line, y))
                    search(depth + 1);
            }
    }

    int n_;
    int words_;
    std::vector<int> index_; // segment index of each rank
    std::vector<int> rank_;  // rank of each segment index
    std::vector<double> len2_;
    // Per segment (by rank) sets of segments: parallel to it, not parallel to it; with it as
    // reference, the segments on each of its sides (slot); it against each reference.
    std::vector<Word> parallel_, not_parallel_, as_reference_, against_;
    // Per segment x, for not parallel / parallel and each side slot: the segments that are both
    // (not) parallel to x and on that side of x's line.
    std::vector<Word> fitting_;
    std::vector<signed char> side_; // side of rank x against rank r at x * n + r
    bool line_parallel_[kLines][kLines]{};
    int line_side_[kLines][kLines]{};
    bool exact_ = false;
    std::array<Node, kLines + 1> nodes_;
    std::vector<Word> union_; // scratch of bound()
    bool have_best_ = false;
    double best_score_ = 0.0;
    Labelling best_{};
    long long nodes_visited_ = 0;
    long long near_ties_ = 0;
};

} // namespace

int best_complete_labelling(int n, const Segment* segments, const ModelLine* lines,
                            std::vector<unsigned char>& best, LabellingSearchStats* stats)
{
    if (n <= 0 || n > kMaxSegments || !segments || !lines)
        return -1;
    // Scores must be finite sums for the bounds to mean anything.
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = segment_length2(segments[i]);
        if (!std::isfinite(t))
            return -1;
        total += t;
    }
    if (!(total <= DBL_MAX / 64))
        return -1;
    LineSearch search(n, segments, lines);
    const bool found = search.run(best);
    if (stats)
        *stats = search.stats();
    return found ? 1 : 0;
}
