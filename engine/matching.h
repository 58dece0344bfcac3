// Labelling of image segments with the lines of the model store (interpretation-tree search),
// and the point pairs formed where labelled lines cross.
#pragma once

#include "engine/types.h"

// Leaf evaluator: judges one complete labelling; non-zero stops the whole search.
using MatchLeaf = int (*)(unsigned char* labels_out, int n, const Segment* segments, int line_count,
                          const ModelLine* lines, const unsigned char* labelling);

// Parallelism test parameters; match_lines sets them (2 * y_scale, 0.65 * parallel_factor).
extern double parallel_y_stretch;
extern double parallel_threshold;

// Best-so-far state of the two leaf evaluators; an all-unlabelled labelling resets it.
extern int no_best_yet;
extern double best_score;
extern int best_label_sum;
extern int no_best_yet4;
extern double best_score4;
extern int best_label_sum4;

// Search nodes (match_search calls, leaves included) that the last match_lines call visited; for
// the seven-line evaluator, the branches of the line-by-line search that stands in for the tree.
extern long long match_nodes_visited;

// Searches every consistent labelling of the n segments with labels 0..label_count-1 (each used at
// most once, fixed_labels given to the first fixed_count segments) and hands each complete one to
// leaf, which keeps the best in labels_out. Arguments that break the preconditions (label_count
// above 255, fixed_count not below n or above label_count, repeated or out-of-range fixed labels,
// a store with fewer lines than label_count) make it return without searching. With
// evaluate_labelling on seven free labels, only the labelling it would keep matters: that one is
// found line by line (engine/labelling_search.h) and handed to it alone.
void match_lines(unsigned char* labels_out, int n, const Segment* segments, int fixed_count,
                 const unsigned char* fixed_labels, int min_labelled, int label_count,
                 double y_scale, double parallel_factor, MatchLeaf leaf);

// The same search, node by node through match_search and match_consistent, without the
// per-call relation tables; kept as the reference the fast search is checked against.
void match_lines_plain(unsigned char* labels_out, int n, const Segment* segments, int fixed_count,
                       const unsigned char* fixed_labels, int min_labelled, int label_count,
                       double y_scale, double parallel_factor, MatchLeaf leaf);

// One level of the plain search over the call state of match_lines_plain. 1 when a leaf stopped.
int match_search(int depth, int unlabelled, unsigned char* labelling);
// 1 when the label of segment c agrees with the labels of segments 0..c-1 (uniqueness,
// parallelism, relative sides), else 0.
int match_consistent(const Segment* segments, int c, const unsigned char* labelling);

// Side of segment a's end points relative to the infinite line of b: +1, -1, or 0 (on it/crossing).
int segment_side(Segment a, Segment b);
// The same for pattern lines (X and Y only).
int model_line_side(ModelLine a, ModelLine b);
// 1 when the two segments are near parallel, with vertical extents stretched.
int segments_parallel(Segment a, Segment b);

// Accepts labellings that use each of the seven built-in lines once (4 vertical, 3 horizontal);
// keeps the one with the largest sum of squared segment lengths. Returns 0.
int evaluate_labelling(unsigned char* labels_out, int n, const Segment* segments, int line_count,
                       const ModelLine* lines, const unsigned char* labelling);
// The same for a four-line model (two lines of labels 0-1, two of labels 2-3). Returns 0.
int evaluate_labelling4(unsigned char* labels_out, int n, const Segment* segments, int line_count,
                        const ModelLine* lines, const unsigned char* labelling);

// Point pairs: for each two labelled segments (i < j) whose pattern lines cross, the pattern
// crossing and the crossing of the two image lines. Writes *k pairs.
void build_correspondences(int n, const Segment* segments, const unsigned char* labels, int* k,
                           ModelPoint* world, ImagePoint* image);
// Crossing of two infinite lines in space: 1 and out set, or 0 when parallel or skew.
int intersect_lines_3d(ModelLine a, ModelLine b, ModelPoint* out);
// Crossing of two infinite image lines (x, y into out[0], out[1]): 1, or 0 when parallel.
int intersect_lines_2d(Segment a, Segment b, double* out);
// Divides v by its length and returns the length; a zero vector is left as it is (returns 0).
double vec3_normalize(double v[3]);
