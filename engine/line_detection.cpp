/*
 * Finds straight segments in an edge plane, working cell by cell on a grid laid over it.
 * linedet_setup stores the plane and cell sizes and sizes the shared buffers; detect_segments,
 * regions_to_segments, refine_segments and the cell fits return early until it has succeeded.
 * linedet_edge_filter turns a grey plane into edge strengths by 1-2-1 smoothing and a positive
 * Laplacian. detect_segments fits a principal direction to each cell's edge pixels and labels
 * cells into regions, joining each cell to an earlier neighbour whose direction agrees. It then
 * hands the labels to regions_to_segments, which gathers each region's pixels into a point list,
 * fits a segment, merges collinear segments and drops short ones. refine_segments gives each
 * segment only the edge pixels near it alone and refits it; segments use coordinates centred on
 * the plane.
 */
#include "engine/line_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// Plane and cell sizes from the last linedet_setup; a rejected set-up still stores them but leaves
// grid_columns and grid_rows at 0.
int image_width = 0;
int image_height = 0;
int cell_width = 0;
int cell_height = 0;
// The grid is ceil(width / cell width) by ceil(height / cell height) cells; 650 pixels with
// 16-pixel cells gives 41 columns, the last one partly outside the plane.
int grid_columns = 0;
int grid_rows = 0;
// Sixteen times the 1-2-1 weighted mean of each pixel's neighbourhood; only the band the edge
// filter fills is non-zero.
std::vector<int> smoothed;
// Region label of each cell, row-major; 0 marks a cell with no accepted direction or one on the
// grid border.
std::vector<int> label_grid;
// Cells carrying each label, indexed by label; entry 0 stays 0 because labels start at 1.
std::vector<int> label_cell_counts;
// Cosine threshold for joining cells and for merging segments; detect_segments sets it and
// segments_collinear reads it.
double direction_similarity = 0.997;
// One list of edge pixels per region or per segment, alive only during a detect or refine call.
std::vector<PointList> point_lists;
int point_list_count = 0;

namespace {

// Largest plane the detector accepts; keeps every index and sum well inside its type.
constexpr long long max_plane_pixels = 1LL << 28;

// The set-up was accepted and its buffers exist.
bool set_up = false;

// Scratch for the non-zero pixels of one or two cells, sized at set-up.
struct EdgePixel {
    // e is the pixel's edge strength, used as its weight in the fit.
    int column, row, e;
};
// Reserved at set-up for two cells' pixels, as a pair fit gathers, so gathering does not
// reallocate.
std::vector<EdgePixel> cell_pixels;

bool plane_size_valid(int w, int h)
{
    return w > 0 && h > 0 && static_cast<long long>(w) * h <= max_plane_pixels;
}

// The row is widened to size_t before multiplying, so large planes do not overflow int.
size_t at(int column, int row) { return static_cast<size_t>(row) * image_width + column; }

// The cell with first pixel (x, y) lies wholly inside the plane.
bool cell_in_plane(int x, int y)
{
    // x <= width - cell width keeps the cell's last column inside the plane.
    return set_up && x >= 0 && y >= 0 && x <= image_width - cell_width &&
           y <= image_height - cell_height;
}

// Appends the cell's non-zero pixels to cell_pixels, row by row, each row left to right.
void gather_cell(const unsigned char* edges, int x, int y)
{
    for (int row = y; row < y + cell_height; ++row) {
        const unsigned char* p = edges + at(0, row);
        for (int column = x; column < x + cell_width; ++column)
            if (p[column] != 0) cell_pixels.push_back({column, row, p[column]});
    }
}

// Principal direction of the pixels in cell_pixels; min_weight 0 skips the weight test.
int direction_fit(long long min_weight, double ratio, double* dx, double* dy)
{
    // Weighted centroid first, then the weighted scatter about it; its eigenvalues are (T - r) / 2
    // and (T + r) / 2.
    long long M = 0, X = 0, Y = 0;
    for (const EdgePixel& p : cell_pixels) {
        M += p.e;
        X += static_cast<long long>(p.e) * p.column;
        Y += static_cast<long long>(p.e) * p.row;
    }
    if (M < min_weight || M == 0) return 0;
    double mx = static_cast<double>(X) / static_cast<double>(M);
    double my = static_cast<double>(Y) / static_cast<double>(M);
    double Sxx = 0.0, Sxy = 0.0, Syy = 0.0;
    for (const EdgePixel& p : cell_pixels) {
        double cx = p.column - mx, cy = p.row - my;
        Sxx += p.e * cx * cx;
        Sxy += p.e * cx * cy;
        Syy += p.e * cy * cy;
    }
    double d = Sxx - Syy;
    double q = d * d + 4.0 * Sxy * Sxy;
    // A q near 0 means equal eigenvalues, as for a round blob or a single pixel, so there is no
    // preferred direction.
    if (q < 1e-8) return 0;
    double r = std::sqrt(q);
    double T = Sxx + Syy;
    // Accepts only when the larger eigenvalue is at least ratio times the smaller, that is when
    // the pixels are elongated enough.
    if (ratio * (T - r) > T + r) return 0;
    // The returned unit vector always has dy >= 0, so only the sign of dx tells which way a line
    // leans; detect_segments relies on that.
    if (Sxx < 1e-8) {
        *dx = 0.0;
        *dy = 1.0;
    } else if (Syy < 1e-8) {
        *dx = 1.0;
        *dy = 0.0;
    } else if (std::fabs(Sxy) < 1e-8) {
        *dx = d > 0 ? 1.0 : 0.0;
        *dy = d > 0 ? 0.0 : 1.0;
    } else {
        // (k, 1) is the eigenvector of the larger eigenvalue. Pixels (0,0), (1,1), (2,2) of equal
        // weight e give Sxx = Syy = Sxy = 2e, d = 0, r = 4e, k = 1, so the direction is (0.707,
        // 0.707).
        double k = (d + r) / (2.0 * Sxy);
        double uy = 1.0 / std::sqrt(k * k + 1.0);
        *dx = k * uy;
        *dy = uy;
    }
    return 1;
}

int initial_list_capacity()
{
    // Half a cell's pixels, clamped to 1..65536; a 16 by 16 cell gives 128.
    long long c = static_cast<long long>(cell_width) * cell_height / 2;
    return static_cast<int>(std::clamp(c, 1LL, 1LL << 16));
}

PointList empty_list()
{
    PointList l;
    l.capacity = initial_list_capacity();
    return l; // storage is taken on first append
}

void list_append(PointList& list, double x, double y, unsigned char w)
{
    // Capacity doubles when the count reaches it, and the vectors grow only when full. With
    // capacity 128 the first append allocates 128 entries, and the 129th doubles that to 256.
    if (list.count >= list.capacity) list.capacity = std::max(1, list.capacity * 2);
    if (static_cast<size_t>(list.count) >= list.points.size()) {
        list.points.resize(list.capacity);
        list.weights.resize(list.capacity);
    }
    list.points[list.count] = {x, y, 0.0};
    list.weights[list.count] = w;
    ++list.count;
}

// List a takes list b's points after its own; b is left empty.
void list_absorb(PointList& a, PointList& b)
{
    // Capacity jumps to twice the combined count. b keeps its storage while its count drops to 0,
    // so later fits and merges skip it.
    int combined = a.count + b.count;
    if (combined > a.capacity) a.capacity = 2 * combined;
    if (static_cast<size_t>(combined) > a.points.size()) {
        a.points.resize(a.capacity);
        a.weights.resize(a.capacity);
    }
    std::copy_n(b.points.begin(), b.count, a.points.begin() + a.count);
    std::copy_n(b.weights.begin(), b.count, a.weights.begin() + a.count);
    a.count = combined;
    b.count = 0;
}

void release_point_lists()
{
    // Swapping with an empty vector releases the memory, not only the elements.
    std::vector<PointList>().swap(point_lists);
    point_list_count = 0;
}

void create_point_lists(int count)
{
    // Every list starts with count 0 and no storage; a count of zero or less leaves no lists.
    point_lists.assign(static_cast<size_t>(std::max(count, 0)), empty_list());
    point_list_count = count;
}

double squared_length(const Segment& s)
{
    double ex = s.end.x - s.start.x, ey = s.end.y - s.start.y;
    return ex * ex + ey * ey;
}

} // namespace

int linedet_setup(int width, int height, int cw, int ch)
{
    // Earlier buffers are released first, so a rejected set-up leaves set_up false and every
    // detecting call returning early.
    linedet_free();
    image_width = width;
    image_height = height;
    cell_width = cw;
    cell_height = ch;
    grid_columns = 0;
    grid_rows = 0;
    // The edge filter's band starts at column cw - 1 and reads one column before it, so cells need
    // at least 2 pixels each way; the same holds for rows.
    if (!plane_size_valid(width, height) || cw < 2 || ch < 2) return 0;
    grid_columns = static_cast<int>(std::ceil(static_cast<double>(width) / cw));
    grid_rows = static_cast<int>(std::ceil(static_cast<double>(height) / ch));
    size_t cells = static_cast<size_t>(grid_columns) * grid_rows;
    smoothed.resize(static_cast<size_t>(width) * height);
    label_grid.resize(cells);
    label_cell_counts.resize(cells);
    cell_pixels.reserve(2 * static_cast<size_t>(std::min(cw, width)) * std::min(ch, height));
    set_up = true;
    return 1;
}

void linedet_free()
{
    std::vector<int>().swap(label_grid);
    std::vector<int>().swap(label_cell_counts);
    std::vector<int>().swap(smoothed);
    std::vector<EdgePixel>().swap(cell_pixels);
    set_up = false;
}

void linedet_edge_filter(const unsigned char* grey, int threshold, unsigned char* edges)
{
    // With an invalid plane size the edges buffer is left untouched. With a valid size it is
    // cleared before the other checks, so a rejected call still yields an all-zero plane.
    if (!edges || !plane_size_valid(image_width, image_height)) return;
    const int W = image_width, H = image_height, cw = cell_width, ch = cell_height;
    std::memset(edges, 0, static_cast<size_t>(W) * H);
    if (!set_up || !grey || threshold < 0) return;

    // Smoothing band: rows ch-1 .. H-ch, columns cw-1 .. W-cw. The 1-2-1 kernel is separable and
    // the sums are integers, so row sums of the three rows give the same values.
    std::fill(smoothed.begin(), smoothed.end(), 0);
    // The band is the plane less a margin of cw-1 columns and ch-1 rows; its row sums read one
    // pixel beyond it, which stays inside the plane.
    const int c0 = cw - 1, c1 = W - cw;
    const int r0 = ch - 1, r1 = H - ch;
    if (c0 <= c1 && r0 <= r1) {
        const int n = c1 - c0 + 1;
        std::vector<int> rows(3 * static_cast<size_t>(n));
        auto row_sum = [&](int r, int* out) {
            const unsigned char* g = grey + at(c0, r);
            for (int i = 0; i < n; ++i) out[i] = g[i - 1] + 2 * g[i] + g[i + 1];
        };
        // Three row-sum buffers roll upward: after each row, below takes mid, mid takes above, and
        // the old below buffer becomes above for the next row's sums.
        int* below = rows.data();
        int* mid = below + n;
        int* above = mid + n;
        row_sum(r0 - 1, below);
        row_sum(r0, mid);
        for (int r = r0; r <= r1; ++r) {
            row_sum(r + 1, above);
            int* s = &smoothed[at(c0, r)];
            for (int i = 0; i < n; ++i) s[i] = below[i] + 2 * mid[i] + above[i];
            std::swap(below, mid);
            std::swap(mid, above);
        }
    }

    // Positive Laplacian, compared with the threshold scaled by 16.
    const long long limit = 16LL * threshold;
    // Smoothed values are at most 16 * 255, so v cannot exceed four times that; returning here
    // also keeps lim within int.
    if (limit > 16 * 4080) return; // no response can reach it
    const int lim = static_cast<int>(limit);
    // The Laplacian reads a smoothed neighbour on each side, so it covers the band less one more
    // pixel per side; every other edge pixel stays 0.
    for (int r = ch; r <= H - ch - 1; ++r) {
        const int* s = &smoothed[at(0, r)];
        const int* sb = s - W;
        const int* sa = s + W;
        unsigned char* e = edges + at(0, r);
        for (int c = cw; c <= W - cw - 1; ++c) {
            int v = 4 * s[c] - sa[c] - sb[c] - s[c - 1] - s[c + 1];
            // The stored strength is v shifted down by 4: with threshold 10 the limit is 160, and
            // v = 200 stores 12.
            e[c] = v >= lim ? static_cast<unsigned char>(v >> 4) : 0;
        }
    }
}

int cell_direction_fit(const unsigned char* edges, int x, int y, double ratio, double* dx,
                       double* dy)
{
    // Both fits share cell_pixels and clear it first, so no pixels carry over from an earlier
    // call.
    if (!edges || !dx || !dy || !cell_in_plane(x, y)) return 0;
    cell_pixels.clear();
    gather_cell(edges, x, y);
    // A single cell needs a total edge strength of at least 5.
    return direction_fit(5, ratio, dx, dy);
}

int cell_pair_direction_fit(const unsigned char* edges, int x1, int y1, int x2, int y2,
                            double ratio, double* dx, double* dy)
{
    if (!edges || !dx || !dy || !cell_in_plane(x1, y1) || !cell_in_plane(x2, y2)) return 0;
    cell_pixels.clear();
    gather_cell(edges, x1, y1);
    gather_cell(edges, x2, y2);
    // Passing 0 skips the weight test for the pair, though a pair with no pixels still fails.
    return direction_fit(0, ratio, dx, dy);
}

int cell_inside_region(int count, const Segment* list, int x, int y)
{
    if (!list) return 1;
    const double corners[4][2] = {{double(x), double(y)},
                                  {double(x) + cell_width, double(y)},
                                  {double(x), double(y) + cell_height},
                                  {double(x) + cell_width, double(y) + cell_height}};
    // Each region segment bounds a half-plane. A corner whose cross product with the segment is
    // 1e-5 or more lies on the wrong side and rejects the cell, while a count of 0 accepts every
    // cell.
    for (int i = 0; i < count; ++i) {
        const Segment& s = list[i];
        for (const auto& p : corners) {
            double c = (s.end.x - s.start.x) * (p[1] - s.start.y) -
                       (s.end.y - s.start.y) * (p[0] - s.start.x);
            if (c >= 1e-5) return 0;
        }
    }
    return 1;
}

int detect_segments(const unsigned char* edges, double direction_ratio, Segment* out,
                    double similarity, int region_count, const Segment* region_list,
                    int out_capacity)
{
    // Set on every call, also one that finds nothing to detect: segments_collinear reads it.
    direction_similarity = 0.997 * similarity;
    if (!set_up || !edges) return 0;
    const int W = image_width, H = image_height, cw = cell_width, ch = cell_height;
    const int gc = grid_columns;

    // Region segments come in centred coordinates; adding half the plane size moves them into
    // pixel coordinates, where the cells are tested.
    std::vector<Segment> region;
    if (region_count > 0 && region_list) {
        region.assign(region_list, region_list + region_count);
        for (Segment& s : region) {
            s.start.x += W / 2.0;
            s.start.y += H / 2.0;
            s.end.x += W / 2.0;
            s.end.y += H / 2.0;
        }
    }

    std::fill(label_cell_counts.begin(), label_cell_counts.end(), 0);
    // Row 0 stays unlabelled so the first scanned row finds zeros below it; each labelled row also
    // zeroes its first and last columns.
    std::fill_n(label_grid.begin(), gc, 0);
    int next_label = 1;
    for (int r = 1; r <= grid_rows - 2; ++r) {
        int* labels = &label_grid[static_cast<size_t>(r) * gc];
        const int* below = labels - gc;
        labels[0] = 0;
        for (int c = 1; c <= gc - 2; ++c) {
            const int x = c * cw, y = r * ch;
            double dx, dy;
            if ((!region.empty() &&
                 !cell_inside_region(static_cast<int>(region.size()), region.data(), x, y)) ||
                !cell_direction_fit(edges, x, y, direction_ratio, &dx, &dy)) {
                labels[c] = 0;
                continue;
            }
            // Neighbours already visited: below left (for a line rising to the right), below,
            // below right (rising to the left), left.
            struct Neighbour {
                bool tried;
                int label, x, y;
            };
            // A diagonal neighbour is tried only on the side the cell's direction leads back to:
            // with dy >= 0, dx >= 0 points back toward below-left and dx <= 0 toward below-right.
            const Neighbour neighbours[4] = {
                {dx >= 0, below[c - 1], x - cw, y - ch},
                {true, below[c], x, y - ch},
                {dx <= 0, below[c + 1], x + cw, y - ch},
                {true, labels[c - 1], x - cw, y},
            };
            int label = 0;
            // The cell joins the first labelled neighbour whose two-cell fit lies within
            // direction_similarity of the cell's own direction. Labels are never merged, so one
            // line may carry several labels, and only the collinear merge in regions_to_segments
            // can rejoin them.
            for (const Neighbour& n : neighbours) {
                double px, py;
                if (n.tried && n.label != 0 &&
                    cell_pair_direction_fit(edges, x, y, n.x, n.y, direction_ratio, &px, &py) &&
                    dx * px + dy * py > direction_similarity) {
                    label = n.label;
                    break;
                }
            }
            // Only interior cells get labels, so next_label stays below the cell count and always
            // indexes label_cell_counts.
            if (label == 0) label = next_label++;
            labels[c] = label;
            ++label_cell_counts[label];
        }
        labels[gc - 1] = 0;
    }

    // Lists made here, one per label, are enough for regions_to_segments, so it uses them rather
    // than making its own.
    create_point_lists(next_label);
    int n = regions_to_segments(edges, next_label, out, out_capacity);
    release_point_lists();
    return n;
}

int regions_to_segments(const unsigned char* edges, int label_count, Segment* out,
                        int out_capacity)
{
    if (!set_up || !edges || !out || out_capacity <= 0) return 0;
    const int gc = grid_columns, cw = cell_width, ch = cell_height;
    // Clamping keeps every label read from label_cell_counts in range.
    label_count = std::clamp(label_count, 0, static_cast<int>(label_cell_counts.size()));

    // List n belongs to the n-th region of at least two cells, in label order.
    std::vector<int> list_of(static_cast<size_t>(label_count), -1);
    std::vector<int> cells_left(static_cast<size_t>(label_count), 0);
    int n = 0;
    // Counts 0, 3, 1, 2 for labels 0..3 give label 1 list 0 and label 3 list 1. One-cell regions,
    // and regions beyond out_capacity, get no list.
    for (int j = 0; j < label_count && n < out_capacity; ++j)
        if (label_cell_counts[j] >= 2) {
            list_of[j] = n++;
            cells_left[j] = label_cell_counts[j];
        }
    if (n == 0) return 0;

    // Lists from detect_segments are reused when there are enough of them; otherwise this call
    // makes its own and releases them.
    const bool own_lists = point_lists.size() < static_cast<size_t>(n);
    if (own_lists) create_point_lists(n);
    for (int i = 0; i < n; ++i) point_lists[i].count = 0;

    // One scan gathers every region: each list receives its cells in scan order, as a scan per
    // region would, and stops at the region's cell count.
    for (int r = 1; r <= grid_rows - 2; ++r)
        for (int c = 1; c <= gc - 2; ++c) {
            int j = label_grid[static_cast<size_t>(r) * gc + c];
            if (j < 0 || j >= label_count || list_of[j] < 0 || cells_left[j] == 0) continue;
            --cells_left[j];
            cell_append_points(edges, c * cw, r * ch, point_lists[list_of[j]]);
        }
    for (int i = 0; i < n; ++i) fit_segment(point_lists[i], &out[i]);

    // Merge collinear segments until a pass merges nothing.
    for (bool merged = true; merged;) {
        merged = false;
        // Each live segment of nonzero length absorbs every later live segment collinear with its
        // direction and midpoint, then is refitted. The refit can bring new segments into line, so
        // passes repeat; they end because each merge empties a list.
        for (int a = 0; a < n - 1; ++a) {
            if (point_lists[a].count == 0) continue;
            const Segment& sa = out[a];
            double len = std::sqrt(squared_length(sa));
            if (len == 0.0) continue; // no direction to merge along
            const double u[2] = {(sa.end.x - sa.start.x) / len, (sa.end.y - sa.start.y) / len};
            const double m[2] = {(sa.start.x + sa.end.x) / 2, (sa.start.y + sa.end.y) / 2};
            bool absorbed = false;
            for (int b = a + 1; b < n; ++b) {
                if (point_lists[b].count == 0 || !segments_collinear(u, m, out[b])) continue;
                list_absorb(point_lists[a], point_lists[b]);
                absorbed = true;
            }
            if (absorbed) {
                fit_segment(point_lists[a], &out[a]);
                merged = true;
            }
        }
    }

    // Keep the segments longer than a cell's diagonal, in order.
    const double min_length2 = static_cast<double>(cw) * cw + static_cast<double>(ch) * ch;
    int kept = 0;
    for (int a = 0; a < n; ++a)
        if (point_lists[a].count != 0 && squared_length(out[a]) > min_length2) out[kept++] = out[a];
    if (own_lists) release_point_lists();
    return kept;
}

int segments_collinear(const double direction[2], const double point[2], const Segment& s)
{
    // Works with squares to avoid roots: a test passes when |v·u| >= similarity * |v| for unit u.
    // A reversed vector therefore passes too, and so does a zero vector, since 0 > 0 is false.
    const double t2 = direction_similarity * direction_similarity;
    const double ux = direction[0], uy = direction[1];
    auto along = [&](double vx, double vy) {
        double d = vx * ux + vy * uy;
        return !(t2 * (vx * vx + vy * vy) > d * d);
    };
    return along(s.end.x - s.start.x, s.end.y - s.start.y) &&
           along(s.start.x - point[0], s.start.y - point[1]) &&
           along(s.end.x - point[0], s.end.y - point[1]);
}

void cell_append_points(const unsigned char* edges, int x, int y, PointList& list)
{
    if (!edges || !cell_in_plane(x, y)) return;
    // Coordinates are centred on the plane: in a 640-wide plane, column 0 becomes -320.
    const double w2 = image_width / 2.0, h2 = image_height / 2.0;
    for (int row = y; row < y + cell_height; ++row) {
        const unsigned char* p = edges + at(0, row);
        for (int column = x; column < x + cell_width; ++column)
            if (p[column] != 0) list_append(list, column - w2, row - h2, p[column]);
    }
}

void fit_segment(const PointList& list, Segment* out)
{
    if (!out) return;
    // Counts beyond the stored points are cut to them; an empty list, or weights too short for the
    // count, yields a zero, invalid segment.
    const int count = std::clamp(list.count, 0, static_cast<int>(list.points.size()));
    if (count == 0 || list.weights.size() < static_cast<size_t>(count)) {
        *out = Segment{{0, 0, 0}, {0, 0, 0}, 0};
        return;
    }
    const Point3* p = list.points.data();
    const unsigned char* w = list.weights.data();
    double xmin = p[0].x, xmax = p[0].x, ymin = p[0].y, ymax = p[0].y;
    for (int i = 0; i < count; ++i) {
        if (p[i].x < xmin) xmin = p[i].x;
        else if (p[i].x > xmax) xmax = p[i].x;
        if (p[i].y < ymin) ymin = p[i].y;
        else if (p[i].y > ymax) ymax = p[i].y;
    }
    out->valid = 1;
    // Plain, unweighted mean of one coordinate.
    auto mean = [&](double Point3::*axis) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i) sum += p[i].*axis;
        return sum / count;
    };
    // An x spread under 2 makes the segment vertical at the plain mean x, spanning the y range,
    // and the next case does the same for y; neither uses the weights.
    if (xmax - xmin < 2.0) {
        double x = mean(&Point3::x);
        out->start = {x, ymin, 0.0};
        out->end = {x, ymax, 0.0};
        return;
    }
    if (ymax - ymin < 2.0) {
        double y = mean(&Point3::y);
        out->start = {xmin, y, 0.0};
        out->end = {xmax, y, 0.0};
        return;
    }
    // Otherwise a weighted least-squares fit of y = kx + b is made, with k = N / D.
    long long M = 0;
    double Sx = 0.0, Sy = 0.0, Sxy = 0.0, Sxx = 0.0;
    for (int i = 0; i < count; ++i) {
        M += w[i];
        Sx += w[i] * p[i].x;
        Sy += w[i] * p[i].y;
        Sxy += w[i] * p[i].x * p[i].y;
        Sxx += w[i] * p[i].x * p[i].x;
    }
    double Md = static_cast<double>(M);
    double D = Md * Sxx - Sx * Sx;
    double N = Md * Sxy - Sx * Sy;
    // A zero slope or a degenerate x spread falls back to the bounding box's diagonal.
    if (D == 0.0 || N == 0.0) {
        out->start = {xmin, ymin, 0.0};
        out->end = {xmax, ymax, 0.0};
        return;
    }
    double k = N / D;
    double b = (Sy - Sx * k) / Md;
    // These are the points where the line meets the lines of the box's four sides; sorted by x,
    // the middle two are where it crosses the box. A box of x 0..10 and y 0..4 with k = 0.5 and b
    // = 0 gives the segment (0, 0) to (8, 4).
    Point3 c[4] = {{xmin, k * xmin + b, 0.0},
                   {xmax, k * xmax + b, 0.0},
                   {(ymin - b) / k, ymin, 0.0},
                   {(ymax - b) / k, ymax, 0.0}};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (c[j].x < c[i].x) std::swap(c[i], c[j]);
    out->start = c[1];
    out->end = c[2];
}

void refine_segments(const unsigned char* edges, int count, Segment* segments, int tolerance)
{
    if (count <= 0 || !segments || !edges || !set_up) return;
    const int W = image_width, H = image_height;
    const double tol = tolerance;

    // The box is the segment's box widened by the tolerance, in pixel coordinates, and limit is
    // length squared times tolerance squared. The cross product below equals distance times
    // length, so c * c <= limit keeps only pixels within the tolerance of the line.
    struct Claim {
        double lo_x, hi_x, lo_y, hi_y; // pixel coordinates
        double limit;
    };
    std::vector<Claim> claims(static_cast<size_t>(count));
    // This is the union of the widened boxes in centred coordinates; it starts at the plane's
    // opposite sides, so lo_x never exceeds W/2 and hi_x never drops below -W/2.
    double lo_x = W / 2.0, hi_x = -W / 2.0, lo_y = H / 2.0, hi_y = -H / 2.0;
    for (int l = 0; l < count; ++l) {
        const Point3& S = segments[l].start;
        const Point3& E = segments[l].end;
        double bx0 = std::min(S.x, E.x) - tol, bx1 = std::max(S.x, E.x) + tol;
        double by0 = std::min(S.y, E.y) - tol, by1 = std::max(S.y, E.y) + tol;
        lo_x = std::min(lo_x, bx0);
        hi_x = std::max(hi_x, bx1);
        lo_y = std::min(lo_y, by0);
        hi_y = std::max(hi_y, by1);
        claims[l] = {bx0 + W / 2.0, bx1 + W / 2.0, by0 + H / 2.0, by1 + H / 2.0,
                     squared_length(segments[l]) * tol * tol};
    }

    // Window in whole pixels, inside the plane's border. std::max / std::min keep the first
    // argument when the other is not a number.
    const double w2 = W / 2, h2 = H / 2;
    // The outer clamps only keep far-off bounds convertible to int.
    const int k0 = static_cast<int>(std::min(double(W), std::max(1.0, lo_x + w2)));
    const int k1 = static_cast<int>(std::max(0.0, std::min(W - 1.0, hi_x + w2)));
    const int j0 = static_cast<int>(std::min(double(H), std::max(1.0, lo_y + h2)));
    const int j1 = static_cast<int>(std::max(0.0, std::min(H - 1.0, hi_y + h2)));

    // The global lists are replaced, one per segment, and freed at the end.
    create_point_lists(count);
    for (int j = j0; j <= j1; ++j)
        for (int k = k0; k <= k1; ++k) {
            unsigned char e = edges[at(k, j)];
            if (e == 0) continue;
            const double px = k - W / 2.0, py = j - H / 2.0;
            int owner = -1;
            for (int l = 0; l < count; ++l) {
                const Claim& b = claims[l];
                // The comparisons are strict, so a pixel lying on a box edge is not claimed.
                if (!(b.lo_x < k && k < b.hi_x && b.lo_y < j && j < b.hi_y)) continue;
                const Point3& S = segments[l].start;
                const Point3& E = segments[l].end;
                double c = (E.x - S.x) * (py - S.y) - (px - S.x) * (E.y - S.y);
                if (!(c * c <= b.limit)) continue;
                if (owner >= 0) {
                    owner = -2; // near two segments: belongs to neither
                    break;
                }
                owner = l;
            }
            if (owner >= 0) list_append(point_lists[owner], px, py, e);
        }
    for (int l = 0; l < count; ++l) {
        // A segment with fewer than two claimed pixels keeps its old end points but is marked
        // invalid.
        if (point_lists[l].count >= 2) fit_segment(point_lists[l], &segments[l]);
        else segments[l].valid = 0;
    }
    release_point_lists();
}
