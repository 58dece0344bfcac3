// Synthetic frames of the built-in line pattern, as a given camera sees it.
//
// The renderer is the ground truth of the engine's tests: every pixel is decided from the exact
// camera model, so a point that the camera maps to (x, y) lies at that pixel.
//
// Camera model (the engine's own): a pattern point P = (X, Y, Z) has camera coordinates
// c = R * P + T (R row-major) and image point (f * cx / cz, f * cy / cz) in pixels relative to the
// image centre, x to the right and y upwards. The calibration yields a negative f, so the pattern
// lies at negative camera z, as in OpenGL's eye space; a point is in front of the camera when
// cz / f > 0 (this holds for either sign of f).
//
// Pixel grid: the pixel at column c and row r of a W by H frame (row 0 the bottom row) is the
// image point (c - W/2, r - H/2); planes are W * H bytes, bottom row first.
//
// A typical camera, 600 pixels focal length, looking straight at the pattern's centre from
// 400 units above it (the pattern fills about 270 by 150 pixels):
//
//     RenderCamera cam = camera_look_at(-600.0, {145, 105, 400}, {145, 105, 0}, {0, 1, 0});
//
// and a tilted one, seen from the lower left:
//
//     RenderCamera cam = camera_look_at(-600.0, {40, -150, 350}, {145, 105, 0}, {0, 1, 0});
//
// camera_look_at follows gluLookAt: the camera looks along its -z axis, so it goes with a negative
// focal length (with a positive one the picture is that of a camera looking the other way).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct RenderCamera {
    double f = -600.0;                                  // focal length in pixels, as calibrated
    std::array<double, 9> R{1, 0, 0, 0, 1, 0, 0, 0, 1}; // rotation, row-major
    std::array<double, 3> T{0, 0, 0};                   // translation
};

// Camera at eye (pattern units) looking at target, with up giving the picture's upward direction.
RenderCamera camera_look_at(double f, std::array<double, 3> eye, std::array<double, 3> target,
                            std::array<double, 3> up);

// Camera with R = Rz(az) * Ry(ay) * Rx(ax) (angles in degrees, rotations about the camera's axes
// applied to pattern points) and translation T.
RenderCamera camera_from_angles(double f, double ax, double ay, double az, std::array<double, 3> T);

// Image point of a pattern point; false (outputs untouched) when it is not in front of the camera.
bool render_project(const RenderCamera& cam, double X, double Y, double Z, double* x, double* y);

// How a line's width is measured.
enum class LineWidthUnit {
    Pixels,  // constant width in the picture
    Pattern, // printed width on the pattern plane, foreshortened as a real camera sees it
};

struct RenderOptions {
    int width = 640;
    int height = 480;
    // The detector's cells need edge pixels 20 times longer than wide: about 2 pixels at most.
    double line_width = 1.5;
    LineWidthUnit width_unit = LineWidthUnit::Pixels;
    std::array<unsigned char, 3> ink{20, 20, 20};      // line colour
    std::array<unsigned char, 3> paper{230, 230, 230}; // ground colour
    int supersample = 4;      // samples per pixel along each axis, 1 to 8 (1: a pixel is in or out)
    double blur_sigma = 0.0;  // Gaussian blur, pixels; 0 for none
    double noise_sigma = 0.0; // additive Gaussian noise, grey levels; 0 for none
    int clutter_lines = 0;    // extra random dark lines anywhere in the picture
    double clutter_width = 2.0; // their width in pixels, and that of extra_lines
    // Further dark lines given in image points (x0, y0, x1, y1), such as clutter_scene makes.
    std::vector<std::array<double, 4>> extra_lines;
    std::uint32_t seed = 1;   // the same seed gives the same frame
};

// Three byte planes of width * height, bottom row first.
struct RgbPlanes {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> red, green, blue;
};

// Renders the built-in pattern (the 180 by 100 rectangle at X 55..235, Y 55..155 with its three
// inner lines). Sizes of 0 or less give empty planes.
RgbPlanes render_pattern(const RenderCamera& cam, const RenderOptions& opt);

// The seven lines of the built-in pattern (start X, Y, end X, Y; Z = 0), in label order.
const std::array<std::array<double, 4>, 7>& render_pattern_lines();

// The grey plane that the application makes from a frame: 255 - trunc(green * 0.587), so dark
// lines become bright ridges.
std::vector<unsigned char> render_inverted_grey(const RgbPlanes& planes);

// The planes interleaved as R G B R G B ..., bottom row first: the imaging layer's packed RGB.
std::vector<unsigned char> render_packed_rgb(const RgbPlanes& planes);
