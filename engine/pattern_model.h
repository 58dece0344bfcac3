// The planar target: the built-in line pattern and the model store that matching labels against.
#pragma once

#include "engine/types.h"

// Model store. The index of a line in model_lines is the label the matcher gives a segment.
// The arrays belong to the store; they are null while the store is empty.
extern int model_point_count;
extern ModelPoint* model_points;
extern int model_line_count;
extern ModelLine* model_lines;

// The built-in pattern (10 points, 7 lines) as pattern_init built it; null before and after.
extern ModelPoint* pattern_points;
extern ModelLine* pattern_lines;

// Builds the built-in pattern and installs a copy in the store. Returns 1.
int pattern_init();
// Releases pattern_points and pattern_lines (the store keeps its copy).
void pattern_free();
// Writes the ten points and seven lines of a W by H pattern shifted by 55 in X and Y.
void build_pattern(double W, double H, ModelPoint* points, ModelLine* lines);

// Replaces the store with copies of the given arrays. Returns 1 (0 when out of memory).
int model_set(int point_count, const ModelPoint* points, int line_count, const ModelLine* lines);
// Empties the store.
void model_clear();
// Most points, and most lines, that a model file may announce: a million lines take 48 MB. A
// larger count is refused before anything is allocated for it.
constexpr int MODEL_MAX_RECORDS = 1 << 20;

// Fills the store from a model text file: point count, points as X Y Z, line count, lines as two
// zero-based point indices. Returns 1 when the whole model was read, else 0; a read that stops
// part-way keeps the counts as read and the entries read so far.
int model_load(const char* path);

// The store's own arrays (not copies), valid until the store next changes.
ModelPoint* model_get_points(int* count);
ModelLine* model_get_lines(int* count);
