/*
 * Renders the built-in pattern by marking a supersampled boolean mask, averaging it into per-pixel
 * coverage, and mapping coverage to colour. Pattern lines are marked in one of two ways: as
 * projected image segments of constant pixel width, or by casting each sample's ray onto the Z = 0
 * plane and testing the hit point against the pattern lines. Clutter lines, random or supplied,
 * are then marked the same way in image points. After that comes optional blur, a paper-to-ink
 * blend and optional noise from the same seeded generator. The camera builders and render_project
 * share to_camera, so projected points agree with the rendered pixels.
 */
#include "tools/renderer.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using Vec3 = std::array<double, 3>;

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(Vec3 a, Vec3 b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 unit(Vec3 a)
{
    double n = std::sqrt(dot(a, a));
    // A zero vector is returned unchanged, so a degenerate look-at, such as eye equal to target,
    // yields zero axes instead of NaNs.
    if (n == 0.0) return a;
    return {a[0] / n, a[1] / n, a[2] / n};
}

Vec3 to_camera(const RenderCamera& cam, Vec3 p)
{
    const auto& R = cam.R;
    return {R[0] * p[0] + R[1] * p[1] + R[2] * p[2] + cam.T[0],
            R[3] * p[0] + R[4] * p[1] + R[5] * p[2] + cam.T[1],
            R[6] * p[0] + R[7] * p[1] + R[8] * p[2] + cam.T[2]};
}

// Squared distance from (px, py) to the segment (ax, ay)-(bx, by).
double segment_distance2(double px, double py, double ax, double ay, double bx, double by)
{
    double ex = bx - ax, ey = by - ay;
    double wx = px - ax, wy = py - ay;
    double len2 = ex * ex + ey * ey;
    // t is the projection of the point onto the segment, clamped to [0, 1] so that the nearest
    // point stays between the end points; a zero-length segment falls back to the distance from
    // its start.
    double t = len2 > 0.0 ? std::clamp((wx * ex + wy * ey) / len2, 0.0, 1.0) : 0.0;
    double dx = wx - t * ex, dy = wy - t * ey;
    return dx * dx + dy * dy;
}

struct Line2 {
    double ax, ay, bx, by;
};

// Deterministic on every platform: mt19937 is fully specified, the distributions are our own.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : gen_(seed) {}
    // Adding 0.5 keeps the value strictly between 0 and 1, so the log in gaussian never sees zero.
    double uniform() { return ((gen_() >> 5) + 0.5) * (1.0 / 134217728.0); } // (0, 1)
    double gaussian()
    {
        double u = uniform(), v = uniform();
        // Box-Muller transform: two uniforms give one standard normal, and only the cosine branch
        // is used.
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::mt19937 gen_;
};

// Sample mask of the supersampled frame; sample (i, j) sits at image point
// (i + 0.5) / s - 0.5 - W/2 in x and likewise in y.
struct Samples {
    int w, h, s;
    double x0, y0; // image point of sample (0, 0)
    std::vector<unsigned char> in;
    // For s = 4 and W = 640, x0 = 0.125 - 0.5 - 320 = -320.375. Pixel 0's four samples then fall
    // at -320.375, -320.125, -319.875 and -319.625, centred on that pixel's image point -320.
    double x(int i) const { return x0 + i / static_cast<double>(s); }
    double y(int j) const { return y0 + j / static_cast<double>(s); }
};

// Marks the samples within half_width of a segment given in image points.
void mark_image_line(Samples& m, const Line2& l, double half_width)
{
    // A zero, negative or NaN width marks nothing.
    if (!(half_width > 0.0)) return;
    double lo_x = std::min(l.ax, l.bx) - half_width, hi_x = std::max(l.ax, l.bx) + half_width;
    double lo_y = std::min(l.ay, l.by) - half_width, hi_y = std::max(l.ay, l.by) + half_width;
    double s = m.s;
    double i0 = std::floor((lo_x - m.x0) * s), i1 = std::ceil((hi_x - m.x0) * s);
    double j0 = std::floor((lo_y - m.y0) * s), j1 = std::ceil((hi_y - m.y0) * s);
    // NaN bounds fail every comparison, so a segment that is not finite is dropped here.
    if (!(i1 >= 0 && j1 >= 0 && i0 < m.w && j0 < m.h)) return; // off the frame, or not finite
    // The bounding box is clamped to the mask, so only samples that could lie within half_width
    // are tested.
    int ia = static_cast<int>(std::max(0.0, i0)), ib = static_cast<int>(std::min(m.w - 1.0, i1));
    int ja = static_cast<int>(std::max(0.0, j0)), jb = static_cast<int>(std::min(m.h - 1.0, j1));
    double hw2 = half_width * half_width;
    for (int j = ja; j <= jb; ++j) {
        double py = m.y(j);
        unsigned char* row = &m.in[static_cast<size_t>(j) * m.w];
        for (int i = ia; i <= ib; ++i)
            if (segment_distance2(m.x(i), py, l.ax, l.ay, l.bx, l.by) <= hw2) row[i] = 1;
    }
}

// The part of a pattern line in front of the camera, projected; false when none is.
bool project_line(const RenderCamera& cam, const std::array<double, 4>& pl, Line2* out)
{
    Vec3 a = to_camera(cam, {pl[0], pl[1], 0.0});
    Vec3 b = to_camera(cam, {pl[2], pl[3], 0.0});
    if (cam.f == 0.0) return false;
    // Depth in front of the camera; clip just before the camera centre.
    double da = a[2] / cam.f, db = b[2] / cam.f;
    const double near = 1e-6;
    if (da < near && db < near) return false;
    if (da < near || db < near) {
        // t is where depth crosses near, and the endpoint behind the camera is moved there. For
        // example, da = -1 and db = 3 give t of about 0.25.
        double t = (near - da) / (db - da);
        Vec3 c = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
        (da < near ? a : b) = c;
    }
    *out = {cam.f * a[0] / a[2], cam.f * a[1] / a[2], cam.f * b[0] / b[2], cam.f * b[1] / b[2]};
    return true;
}

// Marks the samples whose ray meets the pattern plane within half_width of a pattern line.
void mark_pattern_plane(Samples& m, const RenderCamera& cam, double half_width)
{
    if (!(half_width > 0.0)) return;
    const auto& R = cam.R;
    const auto& T = cam.T;
    // rtz is the z component of R^T T. A pattern point is R^T (c - T), so Z = 0 along the ray t *
    // (x, y, f) requires t * denom = rtz.
    double rtz = R[2] * T[0] + R[5] * T[1] + R[8] * T[2];
    double hw2 = half_width * half_width;
    const auto& lines = render_pattern_lines();
    for (int j = 0; j < m.h; ++j) {
        double y = m.y(j);
        for (int i = 0; i < m.w; ++i) {
            double x = m.x(i);
            // The ray c = t * (x, y, f), t > 0, meets Z = 0 where (R^T c - R^T T).z = 0.
            double denom = R[2] * x + R[5] * y + R[8] * cam.f;
            if (denom == 0.0) continue;
            double t = rtz / denom;
            // A t that is zero or negative means the plane is hit behind the camera. An infinite
            // or NaN t means no usable hit, and the sample stays unmarked.
            if (!(t > 0.0) || !std::isfinite(t)) continue;
            Vec3 c = {t * x - T[0], t * y - T[1], t * cam.f - T[2]};
            // X and Y are the first two components of R^T c, the hit point in pattern coordinates.
            double X = R[0] * c[0] + R[3] * c[1] + R[6] * c[2];
            double Y = R[1] * c[0] + R[4] * c[1] + R[7] * c[2];
            for (const auto& l : lines) {
                if (segment_distance2(X, Y, l[0], l[1], l[2], l[3]) <= hw2) {
                    m.in[static_cast<size_t>(j) * m.w + i] = 1;
                    break;
                }
            }
        }
    }
}

// Separable Gaussian blur with clamped borders.
void blur(std::vector<double>& a, int w, int h, double sigma)
{
    // The kernel spans three sigma each way. Only sigma of 0 or less gives a radius below 1, and
    // the caller never passes that. The cap keeps the kernel no wider than the image.
    int radius = static_cast<int>(std::ceil(3.0 * sigma));
    if (radius < 1) return;
    radius = std::min(radius, std::max(w, h));
    std::vector<double> k(2 * radius + 1);
    double sum = 0.0;
    // Normalising the weights to sum 1 leaves flat regions unchanged. Clamped indices repeat the
    // edge pixel beyond each border.
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k) v /= sum;
    std::vector<double> tmp(a.size());
    // A horizontal pass writes into tmp, then a vertical pass reads tmp and writes back into a.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            double acc = 0.0;
            for (int i = -radius; i <= radius; ++i)
                acc += k[i + radius] * a[static_cast<size_t>(r) * w + std::clamp(c + i, 0, w - 1)];
            tmp[static_cast<size_t>(r) * w + c] = acc;
        }
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            double acc = 0.0;
            for (int i = -radius; i <= radius; ++i)
                acc += k[i + radius] * tmp[static_cast<size_t>(std::clamp(r + i, 0, h - 1)) * w + c];
            a[static_cast<size_t>(r) * w + c] = acc;
        }
}

} // namespace

RenderCamera camera_look_at(double f, std::array<double, 3> eye, std::array<double, 3> target,
                            std::array<double, 3> up)
{
    // The z axis points from target to eye; x = up × z points right and y = z × x points up. y is
    // already unit length, since z and x are orthonormal unless up is parallel to the view
    // direction.
    Vec3 z = unit(sub(eye, target)); // the camera looks along -z
    Vec3 x = unit(cross(up, z));
    Vec3 y = cross(z, x);
    RenderCamera cam;
    cam.f = f;
    cam.R = {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]};
    // T = -R * eye, so the eye maps to the camera origin.
    cam.T = {-dot(x, eye), -dot(y, eye), -dot(z, eye)};
    return cam;
}

RenderCamera camera_from_angles(double f, double ax, double ay, double az, std::array<double, 3> T)
{
    const double k = 3.14159265358979323846 / 180.0;
    double cx = std::cos(ax * k), sx = std::sin(ax * k);
    double cy = std::cos(ay * k), sy = std::sin(ay * k);
    double cz = std::cos(az * k), sz = std::sin(az * k);
    // Rz * Ry * Rx
    RenderCamera cam;
    cam.f = f;
    cam.R = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
             sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
             -sy,     cy * sx,                cy * cx};
    cam.T = T;
    return cam;
}

bool render_project(const RenderCamera& cam, double X, double Y, double Z, double* x, double* y)
{
    Vec3 c = to_camera(cam, {X, Y, Z});
    // The same front test as project_line; a NaN depth also fails it, and then the outputs stay
    // untouched.
    if (cam.f == 0.0 || !(c[2] / cam.f > 0.0)) return false;
    *x = cam.f * c[0] / c[2];
    *y = cam.f * c[1] / c[2];
    return true;
}

const std::array<std::array<double, 4>, 7>& render_pattern_lines()
{
    // A function-local static is built once, so the returned reference stays valid for the
    // program's life.
    static const std::array<std::array<double, 4>, 7> lines{{
        {55, 55, 55, 155},   // X = 55
        {145, 55, 145, 155}, // X = 145
        {205, 85, 205, 155}, // X = 205, from the inner horizontal line up
        {235, 55, 235, 155}, // X = 235
        {55, 155, 235, 155}, // Y = 155
        {55, 85, 205, 85},   // Y = 85
        {55, 55, 235, 55},   // Y = 55
    }};
    return lines;
}

RgbPlanes render_pattern(const RenderCamera& cam, const RenderOptions& opt)
{
    RgbPlanes out;
    const int W = opt.width, H = opt.height;
    // The product is taken in 64 bits so that it cannot overflow. Frames with a size of 0 or less,
    // or with more than 2^26 pixels, return planes that are empty and have size 0.
    if (W <= 0 || H <= 0 || static_cast<long long>(W) * H > (1LL << 26)) return out;
    // The supersample factor is clamped to 1..8, so the mask holds up to 64 samples per pixel.
    const int s = std::clamp(opt.supersample, 1, 8);
    out.width = W;
    out.height = H;

    Samples m{W * s, H * s, s, 0.0, 0.0, {}};
    m.x0 = 0.5 / s - 0.5 - W / 2.0;
    m.y0 = 0.5 / s - 0.5 - H / 2.0;
    m.in.assign(static_cast<size_t>(m.w) * m.h, 0);

    // The Pattern path casts a ray for every sample and tests all seven lines, costing W*s*H*s
    // hits. The Pixels path projects only the seven segments.
    if (opt.width_unit == LineWidthUnit::Pattern) {
        mark_pattern_plane(m, cam, opt.line_width / 2.0);
    } else {
        for (const auto& pl : render_pattern_lines()) {
            Line2 l;
            if (project_line(cam, pl, &l)) mark_image_line(m, l, opt.line_width / 2.0);
        }
    }

    // One generator supplies both the clutter end points and the later noise, so changing
    // clutter_lines also changes the noise of every pixel.
    Noise rng(opt.seed);
    for (int k = 0; k < opt.clutter_lines; ++k) {
        // End points anywhere over a frame a quarter larger on each side, so that lines cross edges.
        double ax = (rng.uniform() * 1.5 - 0.75) * W, ay = (rng.uniform() * 1.5 - 0.75) * H;
        double bx = (rng.uniform() * 1.5 - 0.75) * W, by = (rng.uniform() * 1.5 - 0.75) * H;
        mark_image_line(m, {ax, ay, bx, by}, opt.clutter_width / 2.0);
    }
    for (const auto& l : opt.extra_lines)
        mark_image_line(m, {l[0], l[1], l[2], l[3]}, opt.clutter_width / 2.0);

    // Coverage of each pixel: the share of its samples on a line.
    std::vector<double> cover(static_cast<size_t>(W) * H, 0.0);
    // With s = 4 a pixel has 16 samples, so 6 marked samples give a coverage of 0.375.
    const double per = 1.0 / (s * s);
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) {
            int n = 0;
            for (int j = 0; j < s; ++j) {
                // The samples of pixel (c, r) are mask rows r*s to r*s+s-1 and columns c*s to
                // c*s+s-1.
                const unsigned char* row = &m.in[static_cast<size_t>(r * s + j) * m.w + c * s];
                for (int i = 0; i < s; ++i) n += row[i];
            }
            cover[static_cast<size_t>(r) * W + c] = n * per;
        }
    if (opt.blur_sigma > 0.0) blur(cover, W, H, opt.blur_sigma);

    std::vector<unsigned char>* planes[3] = {&out.red, &out.green, &out.blue};
    for (int ch = 0; ch < 3; ++ch) planes[ch]->resize(cover.size());
    for (size_t i = 0; i < cover.size(); ++i)
        for (int ch = 0; ch < 3; ++ch) {
            // Blend from paper to ink by coverage. With paper 230, ink 20 and coverage 0.375, v =
            // 230 - 210 * 0.375 = 151.25, which rounds to 151.
            double v = opt.paper[ch] + (opt.ink[ch] - opt.paper[ch]) * cover[i];
            // Noise is drawn per channel per pixel, in that order, before rounding and clamping to
            // 0..255.
            if (opt.noise_sigma > 0.0) v += opt.noise_sigma * rng.gaussian();
            (*planes[ch])[i] = static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L));
        }
    return out;
}

std::vector<unsigned char> render_inverted_grey(const RgbPlanes& planes)
{
    std::vector<unsigned char> grey(planes.green.size());
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<unsigned char>(255 - static_cast<int>(planes.green[i] * 0.587));
    return grey;
}

std::vector<unsigned char> render_packed_rgb(const RgbPlanes& planes)
{
    // The size comes from red; green and blue must be at least as long, as render_pattern makes
    // them.
    std::vector<unsigned char> packed(planes.red.size() * 3);
    for (size_t i = 0; i < planes.red.size(); ++i) {
        packed[3 * i] = planes.red[i];
        packed[3 * i + 1] = planes.green[i];
        packed[3 * i + 2] = planes.blue[i];
    }
    return packed;
}
