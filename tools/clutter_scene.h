// Straight edges of ordinary scenes, as extra lines for the renderer: what a camera pointed at a
// room, a desk or a building front adds to the pattern's lines. The matcher's speed depends on
// how many of them are parallel and how they lie on each other's sides, so the kinds differ in
// exactly that.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

enum class ClutterKind {
    Random, // edges of any length and direction, many of them near horizontal or vertical
    Grid,   // tiles, windows, shelving: two families of parallel lines, slightly converging
    Rows,   // books, keys, fences: rows of short parallel strokes between long rails
};

// About `count` lines (x0, y0, x1, y1) in centred image points over a width x height frame; the
// same seed gives the same lines.
std::vector<std::array<double, 4>> clutter_scene(ClutterKind kind, int count, std::uint32_t seed,
                                                 int width = 640, int height = 480);
