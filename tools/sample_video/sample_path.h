// The camera path of the sample video: a slow circle above the pattern, tilted a little, which
// keeps the pattern in the lower left of a 640 by 480 frame, where a small canvas still shows it.
#pragma once

#include "tools/renderer.h"

#include <cmath>

namespace sample {

constexpr int FRAME_WIDTH = 640;
constexpr int FRAME_HEIGHT = 480;
constexpr int FRAME_COUNT = 72;
constexpr double FOCAL_LENGTH = -600.0;

inline RenderCamera camera_at(int frame) {
    const double pi = std::acos(-1.0);
    double a = 2.0 * pi * frame / FRAME_COUNT;
    // Looking at this point puts the pattern's centre (145, 105) about 100 pixels left of and
    // 110 pixels below the picture's centre.
    const double target[3] = {220.0, 187.5, 0.0};
    std::array<double, 3> eye{target[0] + 40.0 * std::cos(a), target[1] - 90.0 + 40.0 * std::sin(a),
                              450.0 + 20.0 * std::sin(2.0 * a)};
    return camera_look_at(FOCAL_LENGTH, eye, {target[0], target[1], target[2]}, {0, 1, 0});
}

inline RenderOptions frame_options(int frame) {
    RenderOptions options;
    options.width = FRAME_WIDTH;
    options.height = FRAME_HEIGHT;
    // Thin lines: the detector labels the pattern on most frames of this path with them.
    options.line_width = 1.5;
    options.noise_sigma = 1.0;
    options.seed = static_cast<std::uint32_t>(frame + 1);
    return options;
}

}  // namespace sample
