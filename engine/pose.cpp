/*
 * Runs one frame of pattern tracking. locate_pattern labels the detected segments with
 * match_lines, turns the labels into world/image point pairs, paints the frame, marks the pairs
 * and then passes them to estimate_pose. estimate_pose fits a homography to the pairs and samples
 * it on a 10 x 10 grid (homography_grid with 0, 0, 180, 100). It calibrates the camera from that
 * grid and draws the pattern lines through the new camera. Both functions write the shared camera
 * and homography globals and draw on the current canvas, so a frame's drawing and matrices come
 * from the calibration that just ran.
 */
#include "engine/pose.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "engine/calibration.h"
#include "engine/camera.h"
#include "engine/homography.h"
#include "engine/matching.h"
#include "engine/pattern_model.h"
#include "platform/draw2d/cd.h"

namespace {

// The pair marks are drawn in kYellow and the projected pattern lines in kBlue.
constexpr long kYellow = 0xFFFF00;
constexpr long kBlue = 0x0000FF;
// estimate_pose draws exactly this many entries of pattern_lines.
constexpr int kPatternLineCount = 7;
// This gives 10 x 10 = 100 synthetic pairs for calibrate_coplanar.
constexpr int kGridSide = 10;

// Canvas coordinates far beyond any canvas but safely inside int.
constexpr double kCanvasLimit = 1 << 30;
// A pulled end lies within 2^28 of a point that is itself within 2^28 of the origin. It therefore
// stays within 2^29 per coordinate, well inside int's 2^31.
constexpr double kReach = 1 << 28;

// Both coordinates of a mark must pass before truncation, because casting a NaN or out-of-range
// double to int is undefined.
bool in_canvas_range(double v) { return std::isfinite(v) && std::fabs(v) <= kCanvasLimit; }

// Moves p along the line towards q until it is within kReach of q in both coordinates.
void pull_toward(double qx, double qy, double& px, double& py) {
    // d is the larger coordinate distance. Scaling both differences by kReach / d keeps the
    // direction: with q = (0, 0) and p = (2^30, 2^29), d = 2^30 and p becomes (2^28, 2^27).
    const double d = std::max(std::fabs(px - qx), std::fabs(py - qy));
    if (d <= kReach) return;
    px = qx + (px - qx) * (kReach / d);
    py = qy + (py - qy) * (kReach / d);
}

// Shortens the segment a-b (finite ends) so that its ends can be truncated to int, keeping its
// part near the canvas: both ends are pulled to within kReach of the segment's point nearest
// the canvas origin. False when that point is itself far from every canvas.
bool bring_into_canvas_range(double& ax, double& ay, double& bx, double& by) {
    // Dividing by the largest magnitude (at least 1) keeps the squares and products below overflow
    // even for ends near the double maximum.
    const double scale = std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by), 1.0});
    const double sax = ax / scale, say = ay / scale, dx = (bx - ax) / scale, dy = (by - ay) / scale;
    const double length2 = dx * dx + dy * dy;
    // t is the position of the point nearest the origin along a to b, clamped to the segment, and
    // a zero-length segment uses a. For example, a = (-8, 2) and b = (8, 2) give scale 8 and t =
    // 0.5, so m = (0, 2).
    const double t = length2 > 0 ? std::clamp(-(sax * dx + say * dy) / length2, 0.0, 1.0) : 0.0;
    const double mx = (sax + t * dx) * scale, my = (say + t * dy) * scale;
    // If even the nearest point is beyond 2^28, the segment cannot cross any canvas and nothing is
    // drawn.
    if (std::max(std::fabs(mx), std::fabs(my)) > kReach) return false;
    pull_toward(mx, my, ax, ay);
    pull_toward(mx, my, bx, by);
    return true;
}

// Projects both ends with the current camera globals, shifts them by the canvas centre, drops
// non-finite ends and shortens the rest before truncating.
void draw_pattern_line(double cx, double cy, const ModelLine& line) {
    double a[2], b[2];
    project_point(focal_length, camera_translation, camera_rotation, line.start, a);
    project_point(focal_length, camera_translation, camera_rotation, line.end, b);
    double ax = cx + a[0], ay = cy + a[1], bx = cx + b[0], by = cy + b[1];
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
    if (!bring_into_canvas_range(ax, ay, bx, by)) return;
    cdLine(static_cast<int>(std::trunc(ax)), static_cast<int>(std::trunc(ay)),
           static_cast<int>(std::trunc(bx)), static_cast<int>(std::trunc(by)));
}

} // namespace

int locate_pattern(int n, const Segment* segments, ImagePoint* image_points_out, int height,
                   int width, const unsigned char* red, const unsigned char* green,
                   const unsigned char* blue, double modelview_out[16], double projection_out[16]) {
    // A negative count or a null segment array is handled as a frame with no segments.
    if (n < 0 || !segments) n = 0;
    // Room for every pair that n segments can give.
    const size_t room = std::max<size_t>(1, static_cast<size_t>(n) * (n > 0 ? n - 1 : 0) / 2);
    std::vector<ModelPoint> world;
    std::vector<ImagePoint> image;
    std::vector<unsigned char> labels;
    int k = 0;
    try {
        // All buffers are sized before anything writes into them, so build_correspondences can
        // write up to room pairs.
        world.resize(room);
        image.resize(room);
        labels.assign(static_cast<size_t>(n), LABEL_NONE);
    } catch (const std::bad_alloc&) {
        n = 0; // no room to search: the frame goes on as one without a labelling
    }
    if (n > 0) {
        match_lines(labels.data(), n, segments, 0, nullptr, 7, 7, 1.0, 1.2, evaluate_labelling);
        build_correspondences(n, segments, labels.data(), &k, world.data(), image.data());
        // Clamping keeps the loops below inside the vectors, and the 2^30 cap keeps the bound in
        // int range.
        k = std::clamp<int>(k, 0, static_cast<int>(std::min<size_t>(room, 1u << 30)));
    }

    // The frame is painted first, so the marks and lines drawn later lie on top of it; an empty
    // size skips it.
    if (width > 0 && height > 0) {
        cdPutImageRectRGB(width, height, red, green, blue, 0, 0, width, height, 0, 0, 0, 0);
    }
    cdForeground(kYellow);
    const double half_width = width * 0.5, half_height = height * 0.5;
    for (int i = 0; i < k; ++i) {
        // Every pair is marked, but only the first 12 are copied out.
        if (image_points_out && i < POSE_MAX_IMAGE_POINTS) image_points_out[i] = image[i];
        // Pairs are centred, so adding the half sizes gives canvas coordinates: with width 640, x
        // = -20 becomes 300.
        const double x = half_width + image[i].x, y = half_height + image[i].y;
        if (in_canvas_range(x) && in_canvas_range(y)) {
            cdMark(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y)));
        }
    }

    // This runs even with k = 0, because the vectors hold at least one element.
    estimate_pose(world.data(), image.data(), k, width, height, modelview_out, projection_out);
    return k;
}

void estimate_pose(const ModelPoint* world, const ImagePoint* image, int k, int width, int height,
                   double modelview_out[16], double projection_out[16]) {
    // A negative count or null arrays are treated as zero pairs.
    if (k < 0 || !world || !image) k = 0;
    // This is integer division: width 641 gives cx 320, while locate_pattern uses 320.5.
    const int cx = width / 2, cy = height / 2;

    // The order matters. The homography global must be fitted before the grid samples it, and
    // calibration must finish before camera_position and the drawing read the camera globals.
    fit_homography(homography, k, world, image);
    ModelPoint grid_world[kGridSide * kGridSide] = {};
    ImagePoint grid_image[kGridSide * kGridSide] = {};
    homography_grid(0.0, 0.0, 180.0, 100.0, homography, kGridSide, kGridSide, grid_world, grid_image);
    calibrate_coplanar(kGridSide * kGridSide, grid_world, grid_image, &focal_length,
                       camera_translation, camera_rotation);
    camera_position(camera_translation, camera_rotation, pobs);

    cdForeground(kBlue);
    cdLineWidth(2);
    // A null pattern_lines skips drawing but still writes the matrices.
    if (pattern_lines) {
        for (int i = 0; i < kPatternLineCount; ++i) draw_pattern_line(cx, cy, pattern_lines[i]);
    }

    if (modelview_out) modelview_matrix(camera_translation, camera_rotation, modelview_out);
    // The frustum always uses the negated focal length, near 10, far 1000 and a 640 x 480 image,
    // whatever width and height are.
    if (projection_out) frustum_matrix(-focal_length, 10, 1000, 640, 480, projection_out);
}
