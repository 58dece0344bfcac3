// Line-segment detector: edge filter, cell fits, region growing, segment fitting and merging.
//
// Calling order: linedet_setup, linedet_edge_filter, detect_segments (and, if wanted,
// refine_segments), linedet_free. All state is module-wide; calls must not overlap.
//
// Planes are width * height bytes, row 0 the bottom row. Segments are in pixels relative to the
// image centre: x = column - width/2, y = row - height/2.
#pragma once

#include <vector>

#include "engine/types.h"

// Edge pixels gathered for one region or one segment; points and weights are parallel arrays of
// `capacity` entries, of which the first `count` are in use.
struct PointList {
    int count = 0;
    int capacity = 0;
    std::vector<Point3> points;
    std::vector<unsigned char> weights;
};

// Module state, set by linedet_setup.
extern int image_width;
extern int image_height;
extern int cell_width;
extern int cell_height;
extern int grid_columns;
extern int grid_rows;
extern std::vector<int> smoothed;          // image_width * image_height, unnormalised sums
extern std::vector<int> label_grid;        // grid_columns * grid_rows, region label per cell
extern std::vector<int> label_cell_counts; // indexed by label: the cells carrying it
extern double direction_similarity;        // 0.997 times the last similarity argument
extern std::vector<PointList> point_lists; // only during detect_segments or refine_segments
extern int point_list_count;

// Stores the sizes and allocates the buffers. Returns 1, or 0 (and allocates nothing) for sizes
// it refuses: a plane of no pixels or too many, or cells smaller than 2 pixels; with a refused
// set-up the filter clears the edge plane and nothing is detected.
int linedet_setup(int width, int height, int cell_width, int cell_height);

// Smoothing and positive Laplacian; overwrites smoothed and the whole edge plane. A negative
// threshold is refused: the edge plane is cleared.
void linedet_edge_filter(const unsigned char* grey, int threshold, unsigned char* edges);

// Grows regions over the cell grid and turns them into segments; returns the number of segments
// at the front of out. At most out_capacity segments are written: regions beyond that room are
// left out. With a region count above 0, only cells inside every directed segment of
// region_list (centred coordinates) are examined.
int detect_segments(const unsigned char* edges, double direction_ratio, Segment* out,
                    double similarity, int region_count, const Segment* region_list,
                    int out_capacity);

// Principal direction of the cell with first pixel (x, y); 1 with (dx, dy), or 0 when rejected.
int cell_direction_fit(const unsigned char* edges, int x, int y, double ratio, double* dx,
                       double* dy);

// The same fit over two cells taken together.
int cell_pair_direction_fit(const unsigned char* edges, int x1, int y1, int x2, int y2,
                            double ratio, double* dx, double* dy);

// 1 when all corners of the cell at pixel (x, y) lie on the right of, or on, every directed
// segment of the list (pixel coordinates); an empty list gives 1.
int cell_inside_region(int count, const Segment* list, int x, int y);

// Releases the buffers; a second call does nothing.
void linedet_free();

// Fits, merges and filters the segments of the labelled regions; at most out_capacity are
// written. Uses the labels and counts left by detect_segments.
int regions_to_segments(const unsigned char* edges, int label_count, Segment* out,
                        int out_capacity);

// 1 when s lies on the line through point along the unit direction, within direction_similarity.
int segments_collinear(const double direction[2], const double point[2], const Segment& s);

// Appends the non-zero edge pixels of the cell with first pixel (x, y) to the list.
void cell_append_points(const unsigned char* edges, int x, int y, PointList& list);

// Fits a segment to the list's points and sets valid to 1; an empty list gives valid 0 and a
// segment of length 0 at the origin.
void fit_segment(const PointList& list, Segment* out);

// Refits each segment from the edge pixels within tolerance of it alone; sets valid.
void refine_segments(const unsigned char* edges, int count, Segment* segments, int tolerance);
