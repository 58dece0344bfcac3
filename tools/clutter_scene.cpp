/*
 * Builds deterministic sets of straight 2-D segments in centred image coordinates, for use as
 * extra lines in rendered frames. clutter_scene creates one seeded Uniform and passes it to the
 * generator for the chosen kind, which appends (x0, y0, x1, y1) segments to a shared vector.
 * Because every random value comes from that one generator in a fixed order, a given kind, count,
 * seed and frame size always gives the same lines. The frame is described by its half-extents hw
 * and hh, so coordinates run from -hw to hw and from -hh to hh.
 */
#include "tools/clutter_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// mt19937 is fully specified; the distribution is our own, so scenes match on every platform.
class Uniform {
public:
    explicit Uniform(std::uint32_t seed) : gen_(seed) {}
    // The top 27 bits of a 32-bit draw, times 2^-27, give a value in [0, 1) that is then scaled
    // into [lo, hi), so hi itself is never returned.
    double operator()(double lo, double hi) { return lo + (hi - lo) * ((gen_() >> 5) * (1.0 / 134217728.0)); }
    // The precondition is n > 0, because n = 0 would divide by zero; the result lies in 0..n-1.
    int below(int n) { return static_cast<int>(gen_() % static_cast<std::uint32_t>(n)); }

private:
    std::mt19937 gen_;
};

using Line = std::array<double, 4>;

// Returns the segment that starts at (x, y) and runs length units in direction angle, in radians.
Line from(double x, double y, double angle, double length)
{
    return {x, y, x + length * std::cos(angle), y + length * std::sin(angle)};
}

// Short edges spread over the frame on a jittered lattice, so that few of them cross.
void random_edges(std::vector<Line>& out, int count, Uniform& u, double hw, double hh)
{
    // The column count is chosen so that lattice cells come out nearly square. For example, count
    // 100 with hw 320 and hh 240 gives ceil(sqrt(133.3)) = 12 columns and (100 + 11) / 12 = 9
    // rows, and so cells of 53.3 by 53.3.
    const int cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(count * hw / hh))));
    const int rows = std::max(1, (count + cols - 1) / cols);
    const double cw = 2 * hw / cols, ch = 2 * hh / rows;
    for (int i = 0; i < count; ++i) {
        // Family 0 is near horizontal and family 1 near vertical, each within 0.25 rad of the
        // axis; families 2 and 3 keep the uniform angle. This makes about half of the edges close
        // to the axes.
        const int family = u.below(4);
        double angle = u(0, kPi);
        if (family == 0)
            angle = u(-0.25, 0.25);
        else if (family == 1)
            angle = kPi / 2 + u(-0.25, 0.25);
        // Centred in its lattice cell and shorter than the cell, so that it meets no neighbour.
        const double length = std::max(20.0, u(0.5, 0.9) * std::min(cw, ch));
        // Edge i sits in column i % cols and row i / cols. The jittered cell centre is moved back
        // by half the length along the edge's direction, so that the segment's midpoint lands on
        // it.
        const double x = -hw + cw * (i % cols + u(0.4, 0.6)) - length / 2 * std::cos(angle);
        const double y = -hh + ch * (i / cols + u(0.4, 0.6)) - length / 2 * std::sin(angle);
        out.push_back(from(x, y, angle, length));
    }
}

// Two families of lines through a rectangle, each converging on a far vanishing point.
void grid(std::vector<Line>& out, int count, Uniform& u, double hw, double hh)
{
    // Each pass draws one rotated grid, and passes repeat until exactly count lines have been
    // added. A count of 0 or less adds nothing.
    while (count > 0) {
        const double cx = u(-hw * 0.6, hw * 0.6), cy = u(-hh * 0.6, hh * 0.6);
        const double w = u(120, 2 * hw), h = u(90, 2 * hh);
        const double turn = u(-0.3, 0.3);
        // The column cap of count / 2 + 1 leaves room for rows. For example, count 5 allows at
        // most 3 columns and then at most 5 - 3 + 1 = 3 rows, of which only 2 get drawn before
        // count reaches 0.
        const int cols = std::min(count / 2 + 1, 3 + u.below(10));
        const int rows = std::min(count - cols + 1, 3 + u.below(8));
        const double converge = u(-0.15, 0.15);
        // Rotates a grid-local point by turn and shifts it to the grid centre (cx, cy).
        auto put = [&](double ax, double ay, double bx, double by) {
            const double c = std::cos(turn), s = std::sin(turn);
            out.push_back({cx + c * ax - s * ay, cy + s * ax + c * ay, cx + c * bx - s * by,
                           cy + s * bx + c * by});
        };
        for (int i = 0; i < cols && count > 0; ++i, --count) {
            const double x = -w / 2 + w * (i + 0.5) / cols;
            // Lines are scaled by 1 - converge at one end and 1 + converge at the other, so each
            // family fans out slightly instead of staying parallel.
            put(x * (1 - converge), -h / 2, x * (1 + converge), h / 2);
        }
        for (int j = 0; j < rows && count > 0; ++j, --count) {
            const double y = -h / 2 + h * (j + 0.5) / rows;
            put(-w / 2, y * (1 - converge), w / 2, y * (1 + converge));
        }
    }
}

void rows(std::vector<Line>& out, int count, Uniform& u, double hw, double hh)
{
    while (count > 0) {
        const double y0 = u(-hh, hh * 0.6), height = u(30, 90);
        const double x0 = u(-hw, 0), width = u(150, 2 * hw);
        const double lean = u(-0.2, 0.2);
        // The two rails are height apart and both rise by lean * 20 over their width. They count
        // as two lines even when only one was left, so this kind can overshoot count by one.
        out.push_back({x0, y0, x0 + width, y0 + lean * 20});
        out.push_back({x0, y0 + height, x0 + width, y0 + height + lean * 20});
        count -= 2;
        for (double x = x0 + u(5, 25); x < x0 + width && count > 0; x += u(12, 40), --count) {
            const double top = y0 + height * u(0.5, 0.95);
            // Each stroke rises from just above the lower rail to a random top and leans by lean
            // times its height, matching the rails' tilt.
            out.push_back({x, y0 + 3, x + lean * (top - y0), top});
        }
    }
}

} // namespace

std::vector<std::array<double, 4>> clutter_scene(ClutterKind kind, int count, std::uint32_t seed,
                                                 int width, int height)
{
    std::vector<Line> out;
    Uniform u(seed);
    const double hw = width / 2.0, hh = height / 2.0;
    switch (kind) {
    case ClutterKind::Random: random_edges(out, count, u, hw, hh); break;
    case ClutterKind::Grid: grid(out, count, u, hw, hh); break;
    case ClutterKind::Rows: rows(out, count, u, hw, hh); break;
    }
    return out;
}
