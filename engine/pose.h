// The per-frame pose pipeline: labels the detected segments with the built-in pattern, forms the
// point pairs, calibrates the camera from them and draws the frame, the pairs and the projected
// pattern on the active 2D canvas.
//
// Writes the camera globals of engine/camera.h (focal_length, camera_rotation,
// camera_translation, pobs) and engine/homography.h's homography. Not re-entrant.
#pragma once

#include "engine/types.h"

// Most records that locate_pattern copies into image_points_out: the pairs of a complete
// labelling of the built-in pattern (4 vertical lines times 3 horizontal ones).
constexpr int POSE_MAX_IMAGE_POINTS = 12;

// One frame: n segments (centred pixels) of a width x height frame whose planes red, green and
// blue (bottom row first) are drawn as the processed frame. Marks each point pair in yellow,
// copies at most POSE_MAX_IMAGE_POINTS of them into image_points_out, then runs estimate_pose.
// Returns the number of point pairs. Note the order: height before width.
int locate_pattern(int n, const Segment* segments, ImagePoint* image_points_out, int height,
                   int width, const unsigned char* red, const unsigned char* green,
                   const unsigned char* blue, double modelview_out[16], double projection_out[16]);

// Fits the homography of the k pairs, calibrates the camera from a 10 x 10 grid through it,
// updates pobs, draws the seven pattern lines with the resulting camera in blue, 2 pixels wide
// (a line whose projected ends are not finite is left out), and writes the overlay's modelview
// and projection (640 x 480 image) matrices. A stage that fails keeps the earlier camera values.
// Note the order: width before height.
void estimate_pose(const ModelPoint* world, const ImagePoint* image, int k, int width, int height,
                   double modelview_out[16], double projection_out[16]);
