// Random planes of random sizes, cell sizes and thresholds, degenerate ones included: every call
// stays inside its buffers (the sanitizer build checks) and keeps its promises.
#include "engine/line_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Each round draws a plane whose sides and cell sizes are sometimes zero or negative, and a
// threshold that is sometimes negative. It then runs setup, edge filtering, detection, the cell
// fits and refinement, and frees the module before the next round.
TEST(LineDetectionFuzz, RandomPlanesStayInsideTheirBuffers)
{
    std::mt19937 rng(2024);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int detected = 0; // rounds that reached merging and filtering with segments
    for (int round = 0; round < 300; ++round) {
        // About one round in four gets a side from -2 to 6, so empty and negative planes occur.
        const int w = pick(0, 3) == 0 ? pick(-2, 6) : pick(1, 160);
        const int h = pick(0, 3) == 0 ? pick(-2, 6) : pick(1, 120);
        // About one cell size in six is below 2, which setup must reject.
        const int cw = pick(0, 5) == 0 ? pick(-1, 2) : pick(2, 14);
        const int ch = pick(0, 5) == 0 ? pick(-1, 2) : pick(2, 14);
        const int threshold = pick(0, 6) == 0 ? pick(-50, -1) : pick(0, 60);
        // This is zero whenever either side is not positive, and the product is taken in size_t.
        const size_t size = w > 0 && h > 0 ? static_cast<size_t>(w) * h : 0;

        // Exactly sized buffers, so that any stray access is caught.
        std::vector<unsigned char> grey(size), edges(size, 0xAA);
        // Style 0 is noise, style 1 lights every seventh pixel and style 2 lights every ninth row;
        // the guard keeps the row division away from zero.
        const int style = pick(0, 2);
        for (size_t i = 0; i < size; ++i)
            grey[i] = static_cast<unsigned char>(style == 0 ? pick(0, 255)
                                                 : style == 1 ? ((i % 7 == 0) ? 255 : 0)
                                                              : ((i / (w > 0 ? w : 1)) % 9 == 0 ? 250 : 10));
        // Setup must succeed exactly when the plane is non-empty and both cell sizes are at least
        // 2.
        const int ok = linedet_setup(w, h, cw, ch);
        EXPECT_EQ(ok, w > 0 && h > 0 && cw >= 2 && ch >= 2);
        // An empty plane passes null rather than an empty vector's data pointer.
        linedet_edge_filter(size ? grey.data() : nullptr, threshold, size ? edges.data() : nullptr);
        // The edges start at 0xAA, so every byte reading 0 proves the filter cleared them.
        if (!ok || threshold < 0) {
            for (unsigned char e : edges) ASSERT_EQ(e, 0);
        }
        if (ok) {
            // A band ch rows deep and cw columns wide along each edge must hold no edges.
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    if (r < ch || r >= h - ch || c < cw || c >= w - cw) {
                        ASSERT_EQ(edges[static_cast<size_t>(r) * w + c], 0);
                    }
        }

        // There is room for 0 to 8 segments; with 0 the output pointer is null, so the count must
        // be 0.
        const int room = pick(0, 8);
        std::vector<Segment> out(static_cast<size_t>(room));
        std::vector<Segment> region;
        // About one round in three passes one to four random region segments.
        for (int k = pick(0, 2) == 0 ? pick(1, 4) : 0; k > 0; --k)
            region.push_back({{double(pick(-90, 90)), double(pick(-70, 70)), 0},
                              {double(pick(-90, 90)), double(pick(-70, 70)), 0}, 1});
        const double ratio = pick(0, 1) ? 20.0 : pick(1, 40) / 2.0;
        const double similarity = pick(0, 1) ? 1.0 : pick(0, 100) / 100.0;
        int n = detect_segments(size ? edges.data() : nullptr, ratio, room ? out.data() : nullptr,
                                similarity, static_cast<int>(region.size()),
                                region.empty() ? nullptr : region.data(), room);
        ASSERT_GE(n, 0);
        ASSERT_LE(n, room);
        detected += n > 0;
        // Each returned segment must be marked valid, ordered by x and have finite y values.
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(out[i].valid, 1);
            EXPECT_LE(out[i].start.x, out[i].end.x);
            EXPECT_TRUE(std::isfinite(out[i].start.y) && std::isfinite(out[i].end.y));
        }
        // Detection must leave the shared point_lists empty when it returns.
        EXPECT_TRUE(point_lists.empty());

        // Cells anywhere, also off the plane.
        double dx, dy;
        for (int k = 0; k < 5; ++k) {
            // The coordinates reach 20 beyond every side of the plane.
            int x = pick(-20, w + 20), y = pick(-20, h + 20);
            cell_direction_fit(size ? edges.data() : nullptr, x, y, ratio, &dx, &dy);
            cell_pair_direction_fit(size ? edges.data() : nullptr, x, y, pick(-20, w + 20),
                                    pick(-20, h + 20), ratio, &dx, &dy);
            PointList list;
            cell_append_points(size ? edges.data() : nullptr, x, y, list);
            // A list filled from any cell must never report more points than its capacity.
            EXPECT_LE(list.count, list.capacity);
        }

        // Refinement of arbitrary segments, non-finite ones included.
        std::vector<Segment> segs = out;
        // NaN and infinite endpoints, and a span whose squared length overflows, are added
        // alongside any detected segments.
        segs.push_back({{nan, 0, 0}, {1, inf, 0}, 1});
        segs.push_back({{-1e300, -1e300, 0}, {1e300, 1e300, 0}, 1});
        segs.push_back({{double(pick(-100, 100)), double(pick(-100, 100)), 0},
                        {double(pick(-100, 100)), double(pick(-100, 100)), 0}, 1});
        // The last argument is drawn from -3 to 1000, so negative values are included.
        refine_segments(size ? edges.data() : nullptr, static_cast<int>(segs.size()), segs.data(),
                        pick(-3, 1000));
        EXPECT_TRUE(point_lists.empty());
        // The module is freed each round so that the next setup starts from nothing.
        linedet_free();
    }
    // More than 20 rounds with segments show that the rounds reach merging and filtering, not only
    // the early exits.
    EXPECT_GT(detected, 20);
}

} // namespace
