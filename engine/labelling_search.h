// The labelling that the seven-line evaluator keeps, found without visiting the whole tree.
//
// For that evaluator the tree search's result does not depend on the order in which it visits
// labellings: a complete labelling (each of the seven lines on one segment) is consistent or not
// whatever order its segments were labelled in, and every consistent one is reached. The
// evaluator keeps the one with the largest score (squared lengths summed in segment order), and
// of equal scores the first in tree order: the smallest, segment by segment, with no label before
// label 0 before label 1 and so on. This search decides line by line which segment carries each
// pattern line and cuts every branch that can neither score higher nor tie with a smaller one.
#pragma once

#include <vector>

#include "engine/types.h"

// Lines of the model that the search places: the store's first seven.
constexpr int LABELLING_LINES = 7;

// Branches that only rounding can tell from the best (near ties, when scores are not exact
// sums) that the search explores; beyond them it keeps the best found so far.
constexpr long long LABELLING_NEAR_TIE_LIMIT = 20000;

// What one search did.
struct LabellingSearchStats {
    long long nodes = 0;      // branches of the line tree entered
    long long near_ties = 0;  // of them and their candidates, those only rounding could decide
    bool limited = false;     // near ties went past the limit: the result may not be the best
};

// Fills best (n entries, LABEL_NONE where unlabelled) with that labelling of the n segments
// against lines[0..6], using the parallel test's current parameters. Returns 1 when a complete
// consistent labelling exists, 0 when none does, and -1 when it cannot decide exactly (a segment
// of non-finite or huge length, or more segments than it tabulates): the caller then searches the
// whole tree. stats, when given, tells what the search did.
int best_complete_labelling(int n, const Segment* segments, const ModelLine* lines,
                            std::vector<unsigned char>& best, LabellingSearchStats* stats);

// Squared length of a segment, as the evaluator scores it.
inline double segment_length2(const Segment& s)
{
    const double dx = s.end.x - s.start.x;
    const double dy = s.end.y - s.start.y;
    return dx * dx + dy * dy;
}

// Whether the matcher treats two pattern lines as parallel (both of constant X or both of
// constant Y).
bool pattern_lines_parallel(const ModelLine& a, const ModelLine& b);
