// Edge filter, cell fits, region growing, segment fitting, merging and refinement.
#include "engine/line_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A set-up module with a blank edge plane of the given size, freed after each test.
class Detector : public ::testing::Test {
protected:
    // Each test starts with a blank 320 by 240 plane and 10 by 10 pixel cells.
    void SetUp() override { use(320, 240, 10, 10); }
    void TearDown() override { linedet_free(); }

    // Sets the module up afresh and resizes the plane. The ASSERT only returns from this helper,
    // not from the calling test.
    void use(int w, int h, int cw, int ch)
    {
        W = w;
        H = h;
        ASSERT_EQ(linedet_setup(w, h, cw, ch), 1);
        edges.assign(static_cast<size_t>(w) * h, 0);
    }
    // Row-major index, using the width from the last use call.
    void set(int column, int row, unsigned char e) { edges[static_cast<size_t>(row) * W + column] = e; }
    // A run of edge pixels from (c0, r0) to (c1, r1), one pixel per column (or per row when steep).
    void run(int c0, int r0, int c1, int r1, unsigned char e = 50)
    {
        // steps is the longer of the two spans, so a mostly horizontal run gets one pixel per
        // column. For example, run(12, 10, 15, 19) has 9 steps, and the columns round from 12 +
        // i/3. With 0 steps, t stays 0 instead of dividing by zero, giving a single pixel.
        int steps = std::max(std::abs(c1 - c0), std::abs(r1 - r0));
        for (int i = 0; i <= steps; ++i) {
            double t = steps ? static_cast<double>(i) / steps : 0.0;
            set(static_cast<int>(std::lround(c0 + t * (c1 - c0))),
                static_cast<int>(std::lround(r0 + t * (r1 - r0))), e);
        }
    }
    // Reads the cell label grid, which holds grid_columns labels per row.
    int label(int cell_column, int cell_row) { return label_grid[static_cast<size_t>(cell_row) * grid_columns + cell_column]; }
    // Defaults: ratio 20, similarity 1.0, no region list, and room equal to the vector's size.
    int detect(std::vector<Segment>& out, double ratio = 20.0, double similarity = 1.0)
    {
        return detect_segments(edges.data(), ratio, out.data(), similarity, 0, nullptr,
                               static_cast<int>(out.size()));
    }

    int W = 0, H = 0;
    std::vector<unsigned char> edges;
};

// The filter as written, pixel by pixel, to check the fast one against.
std::vector<unsigned char> reference_filter(const std::vector<unsigned char>& g, int W, int H, int cw,
                                            int ch, int threshold)
{
    // First pass: 3 by 3 binomial smoothing with weights 1 2 1 / 2 4 2 / 1 2 1, which sum to 16.
    // It covers one pixel more on each side than the output band, so the second pass always has
    // smoothed neighbours. It needs cw and ch of at least 2 to keep r - 1 and c - 1 inside the
    // picture.
    std::vector<int> S(g.size(), 0);
    auto G = [&](int r, int c) { return static_cast<int>(g[static_cast<size_t>(r) * W + c]); };
    for (int r = ch - 1; r <= H - ch; ++r)
        for (int c = cw - 1; c <= W - cw; ++c)
            S[static_cast<size_t>(r) * W + c] =
                G(r - 1, c - 1) + 2 * G(r - 1, c) + G(r - 1, c + 1) + 2 * G(r, c - 1) + 4 * G(r, c) +
                2 * G(r, c + 1) + G(r + 1, c - 1) + 2 * G(r + 1, c) + G(r + 1, c + 1);
    std::vector<unsigned char> E(g.size(), 0);
    auto s = [&](int r, int c) { return S[static_cast<size_t>(r) * W + c]; };
    // The output band starts a whole cell in from every border, so everything nearer the border
    // stays 0.
    for (int r = ch; r <= H - ch - 1; ++r)
        for (int c = cw; c <= W - cw - 1; ++c) {
            // Four-neighbour Laplacian of the smoothed values. A response is kept when v >= 16 *
            // threshold and stored as v / 16 truncated, so the threshold is in grey units. For
            // example, v = 160 with threshold 10 is kept and stored as 10.
            int v = 4 * s(r, c) - s(r + 1, c) - s(r - 1, c) - s(r, c - 1) - s(r, c + 1);
            if (v >= 16 * threshold) E[static_cast<size_t>(r) * W + c] = static_cast<unsigned char>(static_cast<int>(v * 0.0625));
        }
    return E;
}

// ---------------------------------------------------------------- edge filter

TEST(EdgeFilter, MatchesTheFilterAsWrittenOnRandomPictures)
{
    // A small linear congruential generator makes the pictures repeatable. Each call returns bits
    // 16 to 23 of the new state.
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0xFF; };
    struct Size {
        int w, h, cw, ch, threshold;
    };
    // The sizes include odd shapes and unequal cells. The 5 by 5 plane with 3 by 3 cells has no
    // output rows (3 to 1), so it must come out all zero.
    for (Size s : {Size{64, 48, 10, 10, 10}, Size{37, 29, 3, 5, 0}, Size{23, 41, 2, 2, 40},
                   Size{15, 15, 7, 7, 1}, Size{5, 5, 3, 3, 2}}) {
        std::vector<unsigned char> grey(static_cast<size_t>(s.w) * s.h);
        // About half the pixels are random and the rest are 40, giving both flat patches and sharp
        // steps.
        for (auto& v : grey) v = static_cast<unsigned char>(next() < 128 ? next() : 40);
        // Starting from 0xAA shows that every pixel, borders included, is written.
        std::vector<unsigned char> edges(grey.size(), 0xAA);
        ASSERT_EQ(linedet_setup(s.w, s.h, s.cw, s.ch), 1);
        linedet_edge_filter(grey.data(), s.threshold, edges.data());
        EXPECT_EQ(edges, reference_filter(grey, s.w, s.h, s.cw, s.ch, s.threshold)) << s.w << "x" << s.h;
        linedet_free();
    }
}

TEST(EdgeFilter, KeepsAResponseOfExactlySixteenTimesTheThreshold)
{
    // A lone pixel a gives v = 8a at its centre; a pixel b two columns right and one row up
    // takes b off it.
    struct Case {
        int a, b, threshold, expected;
    };
    // With b = 0, a = 20 gives v = 160 = 16 * 10, which is kept as 10. With b = 1, v = 159 falls
    // short and gives 0. For a = 40, b = 1 and threshold 19, v = 319 >= 304 is stored as truncated
    // 19.9, which is 19.
    for (Case c : {Case{20, 0, 10, 10}, Case{20, 1, 10, 0}, Case{40, 0, 20, 20}, Case{40, 1, 19, 19}}) {
        std::vector<unsigned char> grey(50 * 50, 0), edges(50 * 50, 0xAA);
        grey[25 * 50 + 25] = static_cast<unsigned char>(c.a);
        grey[26 * 50 + 27] = static_cast<unsigned char>(c.b);
        ASSERT_EQ(linedet_setup(50, 50, 10, 10), 1);
        linedet_edge_filter(grey.data(), c.threshold, edges.data());
        EXPECT_EQ(edges[25 * 50 + 25], c.expected) << c.a << " " << c.b << " " << c.threshold;
        // b sits outside the centre's 3 by 3 window, so the centre's smoothed value stays 4a.
        EXPECT_EQ(smoothed[25 * 50 + 25], 4 * c.a);
        linedet_free();
    }
}

TEST(EdgeFilter, UniformPictureGivesNoEdgesAndBordersStayClear)
{
    std::vector<unsigned char> grey(120 * 90, 77), edges(120 * 90, 0xAA);
    ASSERT_EQ(linedet_setup(120, 90, 10, 10), 1);
    // With threshold 0 every response of 0 passes the test, yet still stores 0.
    linedet_edge_filter(grey.data(), 0, edges.data());
    EXPECT_EQ(edges, std::vector<unsigned char>(edges.size(), 0));
    std::vector<Segment> out(10);
    EXPECT_EQ(detect_segments(edges.data(), 20.0, out.data(), 1.0, 0, nullptr, 10), 0);

    // A busy picture: still nothing within a cell of the border.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>((i * 37) % 256);
    linedet_edge_filter(grey.data(), 0, edges.data());
    // A full cell band, 10 pixels wide, on every side must stay 0.
    for (int r = 0; r < 90; ++r)
        for (int c = 0; c < 120; ++c)
            if (r < 10 || r >= 80 || c < 10 || c >= 110) {
                ASSERT_EQ(edges[r * 120 + c], 0) << c << "," << r;
            }
    linedet_free();
}

TEST(EdgeFilter, RefusedThresholdsAndSetUpsClearTheEdgePlane)
{
    std::vector<unsigned char> grey(60 * 40), edges(60 * 40, 0xAA);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>((i * 91) % 256);
    ASSERT_EQ(linedet_setup(60, 40, 10, 10), 1);
    // A negative threshold clears the whole plane instead of filtering.
    linedet_edge_filter(grey.data(), -1, edges.data());
    EXPECT_EQ(edges, std::vector<unsigned char>(edges.size(), 0));
    linedet_edge_filter(grey.data(), 1 << 30, edges.data()); // no response reaches it
    EXPECT_EQ(edges, std::vector<unsigned char>(edges.size(), 0));

    // A cell size below 2 in either direction, or a non-positive one, is refused. After a refused
    // setup, the filter clears the plane and detection finds nothing.
    for (auto [cw, ch] : {std::pair{1, 10}, {10, 1}, {0, 0}, {-3, 5}}) {
        EXPECT_EQ(linedet_setup(60, 40, cw, ch), 0);
        std::fill(edges.begin(), edges.end(), 0xAA);
        linedet_edge_filter(grey.data(), 10, edges.data());
        EXPECT_EQ(edges, std::vector<unsigned char>(edges.size(), 0));
        std::vector<Segment> out(4);
        EXPECT_EQ(detect_segments(edges.data(), 20.0, out.data(), 1.0, 0, nullptr, 4), 0);
    }
    // Non-positive plane sizes are refused too.
    EXPECT_EQ(linedet_setup(0, 40, 10, 10), 0);
    EXPECT_EQ(linedet_setup(60, -1, 10, 10), 0);
    linedet_free();
}

TEST(EdgeFilter, SetUpAndFreeReleaseEachBufferOnce)
{
    EXPECT_EQ(linedet_setup(64, 48, 10, 10), 1);
    // The grid is rounded up: 64 / 10 gives 7 columns and 48 / 10 gives 5 rows, so the label grid
    // has 35 cells.
    EXPECT_EQ(grid_columns, 7);
    EXPECT_EQ(grid_rows, 5);
    EXPECT_EQ(smoothed.size(), 64u * 48u);
    EXPECT_EQ(label_grid.size(), 35u);
    // A second setup and a second free must both be harmless. After the free, even a fully set
    // edge plane yields no segments.
    EXPECT_EQ(linedet_setup(64, 48, 10, 10), 1);
    linedet_free();
    linedet_free();
    EXPECT_TRUE(smoothed.empty() && label_grid.empty() && label_cell_counts.empty());
    std::vector<unsigned char> edges(64 * 48, 1);
    std::vector<Segment> out(4);
    EXPECT_EQ(detect_segments(edges.data(), 20.0, out.data(), 1.0, 0, nullptr, 4), 0);
}

// ---------------------------------------------------------------- cell fits

TEST_F(Detector, CellFitRejectsLightAndPointLikeCells)
{
    // dx and dy start at 9 so a refused fit can be seen to leave them untouched.
    double dx = 9, dy = 9;
    set(15, 15, 200); // one pixel: no spread
    EXPECT_EQ(cell_direction_fit(edges.data(), 10, 10, 20.0, &dx, &dy), 0);
    // Four pixels of weight 1 give a total weight of 4, which is refused. Adding a fifth passes,
    // so the single fit needs a weight of at least 5. A straight row then fits exactly (1, 0).
    for (int c = 20; c < 24; ++c) set(c, 15, 1); // total weight 4
    EXPECT_EQ(cell_direction_fit(edges.data(), 20, 10, 20.0, &dx, &dy), 0);
    EXPECT_EQ(dx, 9);
    set(24, 15, 1); // weight 5
    EXPECT_EQ(cell_direction_fit(edges.data(), 20, 10, 20.0, &dx, &dy), 1);
    EXPECT_EQ(dx, 1.0);
    EXPECT_EQ(dy, 0.0);
    // Cells reaching outside the plane are refused without reading there.
    for (auto [x, y] : {std::pair{-1, 10}, {311, 10}, {10, 231}, {10, -10}})
        EXPECT_EQ(cell_direction_fit(edges.data(), x, y, 20.0, &dx, &dy), 0);
    EXPECT_EQ(cell_pair_direction_fit(edges.data(), 20, 10, 315, 10, 20.0, &dx, &dy), 0);
}

TEST_F(Detector, CellFitDirections)
{
    struct Case {
        const char* name;
        int c0, r0, c1, r1;
        // exact cases compare bit for bit. Inexact ones with dy != 0 compare within 1e-12. The
        // steep case, marked by dy = 0, only needs dy above 0.9.
        int sign_dx; // sign of dx; dy is always >= 0
        bool exact;
        double dx, dy;
    };
    const Case cases[] = {
        {"column", 15, 10, 15, 19, 0, true, 0.0, 1.0},
        {"row", 10, 14, 19, 14, 1, true, 1.0, 0.0},
        {"rising right", 10, 10, 19, 19, 1, false, std::sqrt(0.5), std::sqrt(0.5)},
        {"rising left", 19, 10, 10, 19, -1, false, -std::sqrt(0.5), std::sqrt(0.5)},
        {"steep", 12, 10, 15, 19, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        std::fill(edges.begin(), edges.end(), 0);
        run(c.c0, c.r0, c.c1, c.r1);
        double dx = 0, dy = 0;
        // Directions have unit length and dy >= 0, so the sign of dx alone tells which way the run
        // leans.
        ASSERT_EQ(cell_direction_fit(edges.data(), 10, 10, 20.0, &dx, &dy), 1) << c.name;
        EXPECT_NEAR(dx * dx + dy * dy, 1.0, 1e-12) << c.name;
        EXPECT_GE(dy, 0.0) << c.name;
        EXPECT_EQ((dx > 0) - (dx < 0), c.sign_dx) << c.name;
        if (c.exact) {
            EXPECT_EQ(dx, c.dx) << c.name;
            EXPECT_EQ(dy, c.dy) << c.name;
        } else if (c.dy != 0) {
            EXPECT_NEAR(dx, c.dx, 1e-12) << c.name;
            EXPECT_NEAR(dy, c.dy, 1e-12) << c.name;
        } else {
            EXPECT_GT(dy, 0.9) << c.name;
        }
    }
}

TEST_F(Detector, CellFitRatioTestPassesAtExactlyTheRatio)
{
    // Two full rows: moment eigenvalues 165 and 5.
    for (int c = 10; c < 20; ++c) {
        set(c, 14, 1);
        set(c, 15, 1);
    }
    double dx = 0, dy = 0;
    EXPECT_EQ(cell_direction_fit(edges.data(), 10, 10, 33.0, &dx, &dy), 1);
    EXPECT_EQ(dx, 1.0);
    EXPECT_EQ(dy, 0.0);
    EXPECT_EQ(cell_direction_fit(edges.data(), 10, 10, 33.000001, &dx, &dy), 0);
    // The pair fit applies the same test to both cells together.
    for (int c = 20; c < 30; ++c) {
        set(c, 14, 1);
        set(c, 15, 1);
    }
    EXPECT_EQ(cell_pair_direction_fit(edges.data(), 10, 10, 20, 10, 133.0, &dx, &dy), 1);
    EXPECT_EQ(cell_pair_direction_fit(edges.data(), 10, 10, 20, 10, 133.001, &dx, &dy), 0);
    // And, unlike the single fit, no minimum weight: one pixel of weight 1 per cell passes.
    std::fill(edges.begin(), edges.end(), 0);
    set(15, 15, 1);
    set(25, 15, 1);
    EXPECT_EQ(cell_pair_direction_fit(edges.data(), 10, 10, 20, 10, 20.0, &dx, &dy), 1);
    std::fill(edges.begin(), edges.end(), 0);
    EXPECT_EQ(cell_pair_direction_fit(edges.data(), 10, 10, 20, 10, 20.0, &dx, &dy), 0);
}

// ---------------------------------------------------------------- region test

TEST_F(Detector, RegionTestCountsCornersOnTheLineAsInside)
{
    // A cell counts as inside when all four of its corners are on the inside side of each segment
    // or on the line. For a segment running towards larger y, the inside is larger x. The cell at
    // 160 has its left corners on the line and is inside. The cell at 150 has its right corners on
    // the line but its left corners outside, so it is out.
    const Segment up{{160, 20, 0}, {160, 220, 0}, 1}; // pixel coordinates
    EXPECT_EQ(cell_inside_region(1, &up, 160, 100), 1);
    EXPECT_EQ(cell_inside_region(1, &up, 170, 100), 1);
    EXPECT_EQ(cell_inside_region(1, &up, 150, 100), 0); // its right corners are on the line
    EXPECT_EQ(cell_inside_region(1, &up, 155, 100), 0);
    // Reversing the segment swaps the sides.
    const Segment down{{160, 220, 0}, {160, 20, 0}, 1};
    EXPECT_EQ(cell_inside_region(1, &down, 150, 100), 1);
    EXPECT_EQ(cell_inside_region(1, &down, 160, 100), 0);
    // A clockwise square from (100, 100) to (200, 200).
    const Segment square[4] = {{{100, 100, 0}, {100, 200, 0}, 1},
                               {{100, 200, 0}, {200, 200, 0}, 1},
                               {{200, 200, 0}, {200, 100, 0}, 1},
                               {{200, 100, 0}, {100, 100, 0}, 1}};
    // The cell at (190, 190) reaches exactly 200 and is inside. The cell at (195, 150) reaches
    // 205, and the cell at (150, 95) starts at 95, so both are out.
    EXPECT_EQ(cell_inside_region(4, square, 100, 100), 1);
    EXPECT_EQ(cell_inside_region(4, square, 190, 190), 1);
    EXPECT_EQ(cell_inside_region(4, square, 195, 150), 0);
    EXPECT_EQ(cell_inside_region(4, square, 150, 95), 0);
    // No segments, or a null list, puts every cell inside.
    EXPECT_EQ(cell_inside_region(0, square, 0, 0), 1);
    EXPECT_EQ(cell_inside_region(3, nullptr, 0, 0), 1);
}

// ---------------------------------------------------------------- region growing

TEST_F(Detector, PlanesWithoutInteriorCellsDetectNothing)
{
    for (auto [w, h] : {std::pair{20, 100}, {100, 20}, {25, 25}, {1, 1}}) {
        use(w, h, 10, 10);
        std::fill(edges.begin(), edges.end(), 50);
        // Sentinel values show that nothing is written when no segment is found.
        std::vector<Segment> out(3, Segment{{7, 7, 7}, {7, 7, 7}, 7});
        EXPECT_EQ(detect(out), 0) << w << "x" << h;
        for (const Segment& s : out) EXPECT_EQ(s.valid, 7);
    }
}

TEST_F(Detector, LabelsFollowTheScanAndBordersAreClear)
{
    // The horizontal run spans cells 2 to 28 of cell row 5 (27 cells). The vertical run spans cell
    // rows 10 to 20 of column 15 (11 cells).
    run(25, 55, 284, 55);   // long horizontal line in cell row 5
    run(155, 105, 155, 204); // vertical line in column 15, rows 10 to 20
    run(52, 152, 57, 152);   // a one-cell region
    // Filling with -1 shows which cells the scan writes.
    std::fill(label_grid.begin(), label_grid.end(), -1);
    std::vector<Segment> out(10);
    int n = detect(out);
    // Labels are numbered from 1 in scan order. The one-cell region still gets label 3 but yields
    // no segment, hence 2.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(label(2, 5), 1);
    EXPECT_EQ(label(28, 5), 1);
    EXPECT_EQ(label(15, 10), 2);
    EXPECT_EQ(label(15, 20), 2);
    EXPECT_EQ(label(5, 15), 3);
    EXPECT_EQ(label_cell_counts[1], 27);
    EXPECT_EQ(label_cell_counts[2], 11);
    EXPECT_EQ(label_cell_counts[3], 1);
    for (int c = 0; c < grid_columns; ++c) EXPECT_EQ(label(c, 0), 0);
    for (int r = 1; r < grid_rows - 1; ++r) {
        EXPECT_EQ(label(0, r), 0);
        EXPECT_EQ(label(grid_columns - 1, r), 0);
    }
    // Detection leaves the last grid row as it found it, while row 0 and both side columns get
    // label 0.
    EXPECT_EQ(label(3, grid_rows - 1), -1); // the top row is not touched
    // The point lists are released before detection returns.
    EXPECT_TRUE(point_lists.empty());
    EXPECT_EQ(point_list_count, 0);

    // Output coordinates are centred: x = column - 160 and y = row - 120.
    const double w2 = 160, h2 = 120;
    EXPECT_EQ(out[0].start.x, 25 - w2);
    EXPECT_EQ(out[0].end.x, 284 - w2);
    EXPECT_EQ(out[0].start.y, 55 - h2);
    EXPECT_EQ(out[1].start.x, 155 - w2);
    EXPECT_EQ(out[1].start.y, 105 - h2);
    EXPECT_EQ(out[1].end.y, 204 - h2);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].valid, 1);
        EXPECT_EQ(out[i].start.z, 0.0);
        EXPECT_EQ(out[i].end.z, 0.0);
    }
}

TEST_F(Detector, DiagonalNeighboursFollowTheSlope)
{
    // Each run crosses cells only diagonally, so joining needs diagonal neighbours. The two
    // opposite slopes must stay apart.
    run(12, 12, 47, 47); // rising to the right through cells (1,1) .. (4,4)
    run(97, 12, 62, 47); // rising to the left through cells (9,1) .. (6,4)
    std::vector<Segment> out(10);
    ASSERT_EQ(detect(out), 2);
    EXPECT_EQ(label(1, 1), label(4, 4));
    EXPECT_EQ(label(9, 1), label(6, 4));
    EXPECT_NE(label(1, 1), label(9, 1));
}

TEST_F(Detector, DiagonalNeighbourOnTheOtherSideOfTheSlopeIsNotJoined)
{
    // A nearly vertical cell (2, 2) that leans the one way, above a short column in the cell
    // diagonally below it on the other side: their pair fit agrees with the cell's direction,
    // but only the diagonal neighbour along the slope may be joined. The second case is the
    // mirror image of the first.
    struct Case {
        const char* name;
        int column, other_column; // the two runs; the other one is in cell column 3 or 1
        int lean;                 // +1: the lower pixel lies left of the run, so it rises right
        int below_cell;
    };
    const Case cases[] = {{"rising right, labelled cell below right", 29, 30, 1, 3},
                          {"rising left, labelled cell below left", 20, 19, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(edges.begin(), edges.end(), 0);
        // A ten-pixel column fills cell (2, 2). The single weight-1 pixel beside its top end makes
        // the cell's fitted direction lean.
        for (int row = 20; row < 30; ++row) set(c.column, row, 50);
        set(c.column - c.lean, 20, 1);
        // A short column in cell row 1, in cell column 3 or 1.
        for (int row = 10; row < 13; ++row) set(c.other_column, row, 50);
        double dx, dy, px, py;
        ASSERT_EQ(cell_direction_fit(edges.data(), 20, 20, 20.0, &dx, &dy), 1);
        EXPECT_EQ((dx > 0) - (dx < 0), c.lean);
        ASSERT_EQ(cell_pair_direction_fit(edges.data(), 20, 20, 10 * c.below_cell, 10, 20.0, &px,
                                          &py),
                  1);
        // 0.997 is the join threshold at similarity 1.0, so direction alone would allow the join.
        // The labels below must still differ.
        EXPECT_GT(dx * px + dy * py, 0.997);
        std::vector<Segment> out(4);
        detect(out);
        EXPECT_NE(label(c.below_cell, 1), 0);
        EXPECT_NE(label(2, 2), 0);
        EXPECT_NE(label(2, 2), label(c.below_cell, 1));
    }
}

TEST_F(Detector, OppositeSlopesDoNotAgreeEvenWhenNearlyHorizontal)
{
    // Left cell falls slightly to the right, its right neighbour is flat: the pair fit points
    // up-left, the flat cell's direction right.
    for (int c = 10; c < 15; ++c) set(c, 16, 50);
    for (int c = 15; c < 20; ++c) set(c, 15, 50);
    for (int c = 20; c < 30; ++c) set(c, 15, 50);
    double dx, dy, px, py;
    ASSERT_EQ(cell_direction_fit(edges.data(), 20, 10, 20.0, &dx, &dy), 1);
    ASSERT_EQ(cell_pair_direction_fit(edges.data(), 20, 10, 10, 10, 20.0, &px, &py), 1);
    EXPECT_LT(px, 0.0);
    std::vector<Segment> out(4);
    // A ratio of 5 lets the stepped left cell pass its own fit.
    detect(out, 5.0);
    EXPECT_NE(label(1, 1), 0);
    EXPECT_NE(label(2, 1), 0);
    EXPECT_NE(label(1, 1), label(2, 1));
}

TEST_F(Detector, SimilarityThresholdIsStrict)
{
    // A flat cell and a slightly rising one to its right.
    for (int c = 10; c < 20; ++c) set(c, 15, 50);
    for (int c = 20; c < 25; ++c) set(c, 15, 50);
    for (int c = 25; c < 30; ++c) set(c, 16, 50);
    double dx, dy, px, py;
    ASSERT_EQ(cell_direction_fit(edges.data(), 20, 10, 20.0, &dx, &dy), 1);
    ASSERT_EQ(cell_pair_direction_fit(edges.data(), 20, 10, 10, 10, 20.0, &px, &py), 1);
    const double dot = dx * px + dy * py;
    ASSERT_LT(dot, 1.0);
    std::vector<Segment> out(4);
    // Detection sets direction_similarity to 0.997 times the given similarity. This call puts the
    // threshold just below dot, which joins the cells; the next call puts it just above, which
    // does not. So a join needs dot strictly greater than the threshold.
    detect(out, 5.0, dot / 0.997 * (1 - 1e-12));
    EXPECT_EQ(label(1, 1), label(2, 1));
    detect(out, 5.0, dot / 0.997 * (1 + 1e-12));
    EXPECT_NE(label(1, 1), label(2, 1));
    EXPECT_DOUBLE_EQ(direction_similarity, dot * (1 + 1e-12));
}

TEST_F(Detector, RegionsBeyondOneByteAreCountedWhole)
{
    // A 2 by 2 cell grid 350 columns wide. The run covers cells 1 to 348 of one row, more than 255
    // cells in a single region.
    use(700, 20, 2, 2);
    for (int c = 2; c < 698; ++c) set(c, 9, 50);
    std::vector<Segment> out(2);
    ASSERT_EQ(detect(out), 1);
    EXPECT_EQ(label_cell_counts[1], 348);
    EXPECT_EQ(out[0].start.x, 2 - 350);
    EXPECT_EQ(out[0].end.x, 697 - 350);
}

TEST_F(Detector, NeverWritesBeyondTheCallersRoom)
{
    // Eleven separate horizontal lines, each several cells long.
    for (int k = 0; k < 11; ++k) run(25, 15 + 20 * k, 95, 15 + 20 * k);
    const Segment sentinel{{7, 7, 7}, {7, 7, 7}, 7};
    std::vector<Segment> out(6, sentinel);
    // There is room for only 4 of the 11 lines. They come back in scan order with y = row - 120,
    // and out[4] and out[5] keep their sentinels.
    EXPECT_EQ(detect_segments(edges.data(), 20.0, out.data(), 1.0, 0, nullptr, 4), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i].start.y, 15 + 20 * i - 120.0);
    EXPECT_EQ(out[4].valid, 7);
    EXPECT_EQ(out[5].valid, 7);
    // A null output with no room returns 0.
    EXPECT_EQ(detect_segments(edges.data(), 20.0, nullptr, 1.0, 0, nullptr, 0), 0);
    std::vector<Segment> room(11);
    EXPECT_EQ(detect(room), 11);
}

TEST_F(Detector, SimilarityIsSetOnEveryCall)
{
    std::vector<Segment> out(4);
    // The similarity is stored even when the edge plane is null, and again after the module is
    // freed.
    EXPECT_EQ(detect_segments(nullptr, 20.0, out.data(), 0.8, 0, nullptr, 4), 0);
    EXPECT_DOUBLE_EQ(direction_similarity, 0.997 * 0.8);
    linedet_free();
    EXPECT_EQ(detect_segments(edges.data(), 20.0, out.data(), 0.5, 0, nullptr, 4), 0);
    EXPECT_DOUBLE_EQ(direction_similarity, 0.997 * 0.5);
}

// ---------------------------------------------------------------- gathering, merging, filtering

TEST_F(Detector, RegionsOnOneEdgeAcrossAGapMerge)
{
    // The gap leaves two separate regions (cells 5 to 12 and 16 to 23). They merge into one
    // segment from column 52 to column 231, with y between rows 100 and 101.
    run(52, 100, 120, 100);
    run(163, 101, 231, 101);
    std::vector<Segment> out(4);
    ASSERT_EQ(detect(out), 1);
    EXPECT_NE(label(6, 10), label(17, 10));
    EXPECT_EQ(out[0].start.x, 52 - 160.0);
    EXPECT_EQ(out[0].end.x, 231 - 160.0);
    EXPECT_GT(out[0].start.y, 100 - 120.0 - 1e-9);
    EXPECT_LT(out[0].end.y, 101 - 120.0 + 1e-9);
}

TEST_F(Detector, SegmentsNoLongerThanACellDiagonalAreDropped)
{
    // Diagonals of equal weights fit exactly: 11 pixels give a squared length of 200.
    run(15, 15, 25, 25);
    std::vector<Segment> out(4);
    EXPECT_EQ(detect(out), 0);
    EXPECT_EQ(out[0].start.x, 15 - 160.0); // fitted, then dropped
    EXPECT_EQ(out[0].end.x, 25 - 160.0);
    // Extending the run to (26,26) gives a squared length of 242, which is kept.
    run(15, 15, 26, 26);
    ASSERT_EQ(detect(out), 1);
    EXPECT_EQ(out[0].end.x - out[0].start.x, 11.0);
}

TEST_F(Detector, OneCellRegionsGiveNothingAndWriteNothing)
{
    // Cell (5, 5) and cell (15, 13) each hold one whole run, so neither region can join another.
    run(52, 52, 57, 52);
    run(152, 132, 152, 137);
    const Segment sentinel{{7, 7, 7}, {7, 7, 7}, 7};
    std::vector<Segment> out(2, sentinel);
    EXPECT_EQ(detect(out), 0);
    EXPECT_EQ(out[0].valid, 7);
    EXPECT_EQ(out[1].valid, 7);
}

TEST(Collinearity, AnglesAreSeenFromTheMidpoint)
{
    // segments_collinear reads this global, so it must be set here.
    direction_similarity = 0.997;
    const double u[2] = {1, 0}, m[2] = {0, 0};
    auto seg = [](double x0, double y0, double x1, double y1) {
        return Segment{{x0, y0, 0}, {x1, y1, 0}, 1};
    };
    // For an end point at (129, 10), the direction from m has dot 129 / sqrt(129² + 10²) ≈ 0.99701
    // with u, just above 0.997. At 128 the dot is ≈ 0.99696, below it. The same limit holds on the
    // negative side.
    EXPECT_EQ(segments_collinear(u, m, seg(129, 10, 200, 10)), 1);
    EXPECT_EQ(segments_collinear(u, m, seg(128, 10, 200, 10)), 0);
    EXPECT_EQ(segments_collinear(u, m, seg(-200, 10, -129, 10)), 1);
    EXPECT_EQ(segments_collinear(u, m, seg(-200, 10, -128, 10)), 0);
    EXPECT_EQ(segments_collinear(u, m, seg(-50, 0, 50, 0)), 1);     // through the point
    EXPECT_EQ(segments_collinear(u, m, seg(200, 10, 300, 30)), 0);  // not parallel
    EXPECT_EQ(segments_collinear(u, m, seg(300, 10, 300, 10)), 1);  // a zero vector passes
    const double diag[2] = {std::sqrt(0.5), std::sqrt(0.5)};
    // A segment on the diagonal through m passes. One on the perpendicular through m fails.
    EXPECT_EQ(segments_collinear(diag, m, seg(100, 100, 150, 150)), 1);
    EXPECT_EQ(segments_collinear(diag, m, seg(100, -100, 150, -150)), 0);
}

// ---------------------------------------------------------------- point lists and fits

PointList points(std::initializer_list<std::array<double, 3>> xyw)
{
    // Builds a list from x, y, weight triples, with count and capacity both set to the number of
    // points.
    PointList l;
    for (const auto& p : xyw) {
        l.points.push_back({p[0], p[1], 0});
        l.weights.push_back(static_cast<unsigned char>(p[2]));
    }
    l.count = l.capacity = static_cast<int>(l.points.size());
    return l;
}

TEST(SegmentFit, Cases)
{
    struct Case {
        const char* name;
        PointList list;
        Point3 start, end;
    };
    // diagonal holds 21 points on y = x. band holds three rows around y = 5, with weight 8 on the
    // centre row and 2 on the outer rows.
    PointList diagonal, band;
    for (int i = 0; i <= 20; ++i) {
        diagonal.points.push_back({double(i), double(i), 0});
        diagonal.weights.push_back(3);
        for (int r = -1; r <= 1; ++r) {
            band.points.push_back({double(i), 5.0 + r, 0});
            band.weights.push_back(static_cast<unsigned char>(r == 0 ? 8 : 2));
        }
    }
    diagonal.count = diagonal.capacity = static_cast<int>(diagonal.points.size());
    band.count = band.capacity = static_cast<int>(band.points.size());
    // The expected ends do not follow heavy weights: a weight of 200 at x = 5 still gives x = 4.5.
    // Several cases end exactly on corners of the points' bounding box.
    const Case cases[] = {
        {"one column", points({{4, 9, 200}, {4, -3, 1}, {4, 2, 9}}), {4, -3, 0}, {4, 9, 0}},
        {"two columns", points({{4, 0, 1}, {5, 10, 1}, {5, 5, 200}, {4, 3, 1}}), {4.5, 0, 0}, {4.5, 10, 0}},
        {"two rows", points({{0, 1, 1}, {8, 2, 1}, {3, 2, 90}, {-4, 1, 1}}), {-4, 1.5, 0}, {8, 1.5, 0}},
        {"y = x", diagonal, {0, 0, 0}, {20, 20, 0}},
        {"symmetric band", band, {0, 4, 0}, {20, 6, 0}},
        {"single point", points({{3, 4, 10}}), {3, 4, 0}, {3, 4, 0}},
    };
    for (const Case& c : cases) {
        // The preset 9s and the invalid flag show that fit_segment writes every field.
        Segment s{{9, 9, 9}, {9, 9, 9}, 0};
        fit_segment(c.list, &s);
        EXPECT_EQ(s.valid, 1) << c.name;
        EXPECT_EQ(s.start.x, c.start.x) << c.name;
        EXPECT_EQ(s.start.y, c.start.y) << c.name;
        EXPECT_EQ(s.end.x, c.end.x) << c.name;
        EXPECT_EQ(s.end.y, c.end.y) << c.name;
        EXPECT_EQ(s.start.z, 0.0) << c.name;
    }
    Segment s{{9, 9, 9}, {9, 9, 9}, 1};
    fit_segment(PointList{}, &s);
    EXPECT_EQ(s.valid, 0);
}

TEST(SegmentFit, GeneralLineIsClippedToThePointsBox)
{
    // y = 0.5 x + 1 over x 0..20 with a symmetric wobble, weights equal.
    PointList l;
    for (int i = 0; i <= 20; ++i) {
        // The wobble alternates ±0.25 and is 0 at both ends, so the points' box is exactly x 0 to
        // 20.
        double wobble = (i % 2 ? 0.25 : -0.25) * (i == 0 || i == 20 ? 0 : 1);
        l.points.push_back({double(i), 0.5 * i + 1 + wobble, 0});
        l.weights.push_back(5);
    }
    l.count = l.capacity = 21;
    Segment s{};
    fit_segment(l, &s);
    EXPECT_LE(s.start.x, s.end.x);
    EXPECT_NEAR(s.start.x, 0.0, 0.1);
    EXPECT_NEAR(s.end.x, 20.0, 0.1);
    EXPECT_NEAR((s.end.y - s.start.y) / (s.end.x - s.start.x), 0.5, 0.01);
}

TEST_F(Detector, AppendingACellTakesItsPixelsRowByRowAndGrows)
{
    PointList l;
    // With room for only 2 entries, appending 4 pixels forces the list to grow.
    l.capacity = 2;
    l.points.resize(2);
    l.weights.resize(2);
    set(13, 12, 5);
    set(11, 12, 6);
    set(19, 19, 7);
    set(10, 10, 8);
    set(20, 10, 99); // next cell
    cell_append_points(edges.data(), 10, 10, l);
    ASSERT_EQ(l.count, 4);
    EXPECT_EQ(l.capacity, 4);
    // Pixels come row by row and left to right within a row, with centred coordinates. The pixel
    // at column 20 belongs to the next cell and is skipped.
    const double expect[4][3] = {{10, 10, 8}, {11, 12, 6}, {13, 12, 5}, {19, 19, 7}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.points[i].x, expect[i][0] - 160);
        EXPECT_EQ(l.points[i].y, expect[i][1] - 120);
        EXPECT_EQ(l.weights[i], expect[i][2]);
    }
    // Cells that reach outside the plane add nothing.
    cell_append_points(edges.data(), 315, 10, l); // outside: nothing
    cell_append_points(edges.data(), -5, 10, l);
    EXPECT_EQ(l.count, 4);
}

// ---------------------------------------------------------------- refinement

TEST_F(Detector, RefinementRefitsFromNearbyPixelsOnly)
{
    // The horizontal run lies at centred y = -60 and the vertical run at centred x = -10. The
    // starting segments are only rough guesses.
    run(50, 60, 250, 60);
    run(150, 30, 150, 200);
    Segment segs[2] = {{{-100, -62, 0}, {80, -59, 0}, 0}, {{-11, -80, 0}, {-9, 70, 0}, 0}};
    refine_segments(edges.data(), 2, segs, 4);
    EXPECT_EQ(segs[0].valid, 1);
    EXPECT_EQ(segs[1].valid, 1);
    // The pixels near the crossing belong to neither; the rest are on the lines.
    EXPECT_NEAR(segs[0].start.y, -60, 1e-9);
    EXPECT_NEAR(segs[0].end.y, -60, 1e-9);
    EXPECT_NEAR(segs[1].start.x, -10, 1e-9);
    EXPECT_GT(segs[0].start.x, -105);
    EXPECT_LT(segs[0].end.x, 85);

    // Nothing within reach: invalid, end points kept.
    Segment far{{100, 100, 0}, {120, 100, 0}, 1};
    // No edge pixel within reach 2 leaves the segment invalid, with its end points unchanged.
    refine_segments(edges.data(), 1, &far, 2);
    EXPECT_EQ(far.valid, 0);
    EXPECT_EQ(far.start.x, 100);
    EXPECT_EQ(far.end.x, 120);
    // A count of 0 changes nothing.
    refine_segments(edges.data(), 0, &far, 2);
    EXPECT_EQ(far.valid, 0);
    // Refinement also releases its point lists.
    EXPECT_TRUE(point_lists.empty());
}

TEST_F(Detector, RefinementPointSegmentClaimsItsWholeBox)
{
    // Row 130 is centred y = 10. The extra pixel at row 125 (y = 5) is within reach 6, which pulls
    // start.y below 10.
    for (int c = 150; c <= 170; ++c) set(c, 130, 40); // y = 10 centred
    set(160, 125, 40);
    Segment point{{0, 10, 0}, {0, 10, 0}, 0};
    refine_segments(edges.data(), 1, &point, 6);
    EXPECT_EQ(point.valid, 1);
    // Box strictly inside -6 .. 6 around (0, 10): columns 155..165 of row 130 and the pixel below.
    EXPECT_EQ(point.start.x, -5);
    EXPECT_EQ(point.end.x, 5);
    EXPECT_LT(point.start.y, 10);
}

} // namespace
