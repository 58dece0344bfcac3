// The detector on rendered views of the pattern: every segment lies on a projected pattern line.
#include "engine/line_detection.h"
#include "tools/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

// End points (ax, ay) and (bx, by) of one pattern line, in the image coordinates that
// render_project writes.
struct Line2 {
    double ax, ay, bx, by;
};

// Each pattern line holds its two ends as l[0], l[1] and l[2], l[3] on the z = 0 plane. A failed
// projection is recorded as a test failure, but the line is still pushed, so the result keeps one
// entry per pattern line.
std::vector<Line2> projected_lines(const RenderCamera& cam)
{
    std::vector<Line2> out;
    for (const auto& l : render_pattern_lines()) {
        Line2 p;
        EXPECT_TRUE(render_project(cam, l[0], l[1], 0, &p.ax, &p.ay));
        EXPECT_TRUE(render_project(cam, l[2], l[3], 0, &p.bx, &p.by));
        out.push_back(p);
    }
    return out;
}

// Distance to the segment, not to the infinite line. t is the projection parameter clamped to
// 0..1, so a point beyond an end is measured to that end. For example, for the line (0,0)-(10,0)
// and the point (13,4), t = 1.3 is clamped to 1 and the distance is hypot(3, 4) = 5.
double distance_to(const Line2& l, double x, double y)
{
    double ex = l.bx - l.ax, ey = l.by - l.ay;
    double t = std::clamp(((x - l.ax) * ex + (y - l.ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    return std::hypot(x - l.ax - t * ex, y - l.ay - t * ey);
}

// Runs the whole chain on one frame: inverted grey picture, edge filter, then detection with ratio
// 20, similarity 1.0, no region and room for 100 segments. The module is set up and freed inside
// each call, so calls do not share state, and the vector is cut to the count returned.
std::vector<Segment> detect(const RgbPlanes& frame, int threshold)
{
    std::vector<unsigned char> grey = render_inverted_grey(frame);
    std::vector<unsigned char> edges(grey.size());
    std::vector<Segment> segments(100);
    EXPECT_EQ(linedet_setup(frame.width, frame.height, 10, 10), 1);
    linedet_edge_filter(grey.data(), threshold, edges.data());
    int n = detect_segments(edges.data(), 20.0, segments.data(), 1.0, 0, nullptr, 100);
    linedet_free();
    segments.resize(static_cast<size_t>(n));
    return segments;
}

// One view of the pattern, with the edge threshold used for it.
struct Case {
    std::string name;
    RenderCamera cam;
    RenderOptions opt;
    int threshold;
};

// All four views aim at the same pattern point (145, 105, 0). The noisy view adds noise and blur
// and doubles the edge threshold to 20.
std::vector<Case> cases()
{
    RenderOptions plain;
    RenderOptions noisy;
    noisy.noise_sigma = 4.0;
    noisy.blur_sigma = 0.7;
    noisy.seed = 7;
    return {
        {"frontal", camera_look_at(-600.0, {145, 105, 400}, {145, 105, 0}, {0, 1, 0}), plain, 10},
        {"tilted", camera_look_at(-600.0, {40, -150, 350}, {145, 105, 0}, {0, 1, 0}), plain, 10},
        {"rolled", camera_look_at(-550.0, {250, 230, 330}, {145, 105, 0}, {1, 0.4, 0}), plain, 10},
        {"noisy tilted", camera_look_at(-600.0, {250, -120, 380}, {145, 105, 0}, {0, 1, 0}), noisy, 20},
    };
}

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RenderedPattern : public ::testing::TestWithParam<Case> {};

TEST_P(RenderedPattern, SegmentsLieOnThePatternLinesAndCoverThemAll)
{
    const Case& c = GetParam();
    RgbPlanes frame = render_pattern(c.cam, c.opt);
    std::vector<Segment> segments = detect(frame, c.threshold);
    std::vector<Line2> lines = projected_lines(c.cam);
    // At least as many segments as the seven pattern lines that the loops below index.
    ASSERT_GE(segments.size(), 7u);
    // Summed length of the accepted segments assigned to each pattern line.
    std::array<double, 7> covered{};
    for (const Segment& s : segments) {
        EXPECT_EQ(s.valid, 1);
        EXPECT_LE(s.start.x, s.end.x);
        EXPECT_EQ(s.start.z, 0.0);
        EXPECT_EQ(s.end.z, 0.0);
        // Both end points on one and the same pattern line.
        int best = -1;
        double worst = 1e300;
        // A line's score is the larger of the two end-point distances, so a segment matches a line
        // only if both ends are near it. The lowest score picks the line.
        for (int i = 0; i < 7; ++i) {
            double d = std::max(distance_to(lines[i], s.start.x, s.start.y),
                                distance_to(lines[i], s.end.x, s.end.y));
            if (d < worst) {
                worst = d;
                best = i;
            }
        }
        EXPECT_LE(worst, 1.0) << c.name << ": segment (" << s.start.x << ", " << s.start.y
                              << ") - (" << s.end.x << ", " << s.end.y << ")";
        // Only segments that passed the 1 pixel test add their length. Overlapping segments on one
        // line both count.
        if (best >= 0 && worst <= 1.0)
            covered[best] += std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
    }
    for (int i = 0; i < 7; ++i) {
        const Line2& l = lines[i];
        double length = std::hypot(l.bx - l.ax, l.by - l.ay);
        EXPECT_GT(covered[i], 0.5 * length) << c.name << ": line " << i;
    }
}

// Test names must not contain spaces, so "noisy tilted" becomes noisy_tilted.
INSTANTIATE_TEST_SUITE_P(Views, RenderedPattern, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(RenderedPatternRegion, ARegionListKeepsTheSearchOnItsRightSide)
{
    // Uses the frontal view with plain options. The setup below uses a fixed 640 by 480 rather
    // than the frame's own size.
    RgbPlanes frame = render_pattern(cases()[0].cam, RenderOptions{});
    std::vector<unsigned char> grey = render_inverted_grey(frame);
    std::vector<unsigned char> edges(grey.size());
    std::vector<Segment> out(100);
    ASSERT_EQ(linedet_setup(640, 480, 10, 10), 1);
    linedet_edge_filter(grey.data(), 10, edges.data());
    int all = detect_segments(edges.data(), 20.0, out.data(), 1.0, 0, nullptr, 100);
    bool left_side = false;
    // Output coordinates are centred on the picture, so x < -10 means a start point clearly in the
    // left half. Without such segments, the region check below would prove nothing.
    for (int i = 0; i < all; ++i) left_side |= out[i].start.x < -10.0;
    EXPECT_TRUE(left_side);

    // Upwards along x = 0: the right half of the picture is inside.
    const Segment bound{{0, -100, 0}, {0, 100, 0}, 1};
    // With the single bounding segment, only segments on its inside may come back. That must be a
    // nonempty, strict subset of the unrestricted result, and every start must have x >= 0.
    int n = detect_segments(edges.data(), 20.0, out.data(), 1.0, 1, &bound, 100);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, all);
    for (int i = 0; i < n; ++i) EXPECT_GE(out[i].start.x, 0.0);
    linedet_free();
}

} // namespace
