/*
 * Tests a renderer that projects a flat pattern of lines through a pinhole camera into RGB planes,
 * checking it against geometry the tests work out themselves. Cameras come from camera_look_at or
 * camera_from_angles, and render_project maps plane points to image coordinates centred on the
 * picture. The helpers pixel and distance_to_pattern use that same projection to say where ink
 * must fall. render_pattern is then checked for exact drawing, line width, seeded noise, blur,
 * clutter, extra lines and degenerate sizes, and render_inverted_grey for its grey output.
 */
#include "tools/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct View {
    const char* name;
    RenderCamera cam;
};

// The first three cameras look at (145, 105, 0) on the pattern plane; the frontal one sits 400
// units straight above it, so with focal length -600 one pattern unit is 1.5 pixels, which later
// tests rely on.
std::vector<View> views()
{
    return {
        {"frontal", camera_look_at(-600.0, {145, 105, 400}, {145, 105, 0}, {0, 1, 0})},
        {"tilted", camera_look_at(-600.0, {40, -150, 350}, {145, 105, 0}, {0, 1, 0})},
        {"rolled", camera_look_at(-500.0, {300, 200, 300}, {145, 105, 0}, {1, 0.3, 0})},
        {"angles", camera_from_angles(-700.0, 20.0, -15.0, 10.0, {-140, -90, -500})},
    };
}

unsigned char pixel(const RgbPlanes& p, const std::vector<unsigned char>& plane, double x, double y)
{
    // Image coordinates are centred: x = 0 is column 320 of a 640 wide picture; x = -10.4, y = 5.6
    // gives column lround(309.6) = 310 and row lround(245.6) = 246.
    int c = static_cast<int>(std::lround(x + p.width / 2.0));
    int r = static_cast<int>(std::lround(y + p.height / 2.0));
    EXPECT_TRUE(c >= 0 && c < p.width && r >= 0 && r < p.height) << x << "," << y;
    // After flagging a point outside the picture, the clamp keeps the lookup inside the plane.
    c = std::clamp(c, 0, p.width - 1);
    r = std::clamp(r, 0, p.height - 1);
    return plane[static_cast<size_t>(r) * p.width + c];
}

// Distance from an image point to the nearest projected pattern line.
double distance_to_pattern(const RenderCamera& cam, double x, double y)
{
    // Stays 1e300 when no line projects, so such a point counts as paper.
    double best = 1e300;
    for (const auto& l : render_pattern_lines()) {
        double ax, ay, bx, by;
        // Lines lie at z = 0; a line with an endpoint that does not project is left out.
        if (!render_project(cam, l[0], l[1], 0, &ax, &ay) || !render_project(cam, l[2], l[3], 0, &bx, &by))
            continue;
        double ex = bx - ax, ey = by - ay;
        // t is the position of the nearest point along the segment, clamped to its ends; for
        // (0,0)-(10,0), point (4,3) gives t = 0.4 and distance 3, point (15,0) gives t = 1 and
        // distance 5.
        double t = std::clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        best = std::min(best, std::hypot(x - ax - t * ex, y - ay - t * ey));
    }
    return best;
}

TEST(RendererCamera, LookAtIsARotationThatCentresTheTarget)
{
    for (const View& v : views()) {
        const auto& R = v.cam.R;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Dot product of rows i and j of the row-major matrix; an identity result means
                // the rows are orthonormal.
                double d = R[3 * i] * R[3 * j] + R[3 * i + 1] * R[3 * j + 1] + R[3 * i + 2] * R[3 * j + 2];
                EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-12) << v.name;
            }
        // A determinant of +1 rules out a mirror, so R is a proper rotation.
        double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                     R[2] * (R[3] * R[7] - R[4] * R[6]);
        EXPECT_NEAR(det, 1.0, 1e-12) << v.name;
    }
    RenderCamera cam = views()[0].cam;
    double x, y;
    ASSERT_TRUE(render_project(cam, 145, 105, 0, &x, &y));
    EXPECT_NEAR(x, 0.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
    // The pattern lies at negative camera z, and X right, Y up in the picture.
    EXPECT_LT(cam.R[6] * 145 + cam.R[7] * 105 + cam.T[2], 0.0);
    ASSERT_TRUE(render_project(cam, 235, 155, 0, &x, &y));
    // A point 90 and 50 units off the target at depth 400 lands at 600 * 90 / 400 = 135 and 600 *
    // 50 / 400 = 75 pixels.
    EXPECT_NEAR(x, 600.0 * 90 / 400, 1e-9);
    EXPECT_NEAR(y, 600.0 * 50 / 400, 1e-9);
}

TEST(RendererCamera, ProjectFollowsTheCameraModelAndRefusesPointsBehind)
{
    RenderCamera cam = camera_from_angles(-650.0, 5.0, 10.0, -20.0, {-100, -80, -450});
    const double P[3] = {200, 70, 0};
    double c[3];
    // Camera coordinates are R times the point plus T, with R stored row by row.
    for (int i = 0; i < 3; ++i) c[i] = cam.R[3 * i] * P[0] + cam.R[3 * i + 1] * P[1] + cam.R[3 * i + 2] * P[2] + cam.T[i];
    double x = 0, y = 0;
    ASSERT_TRUE(render_project(cam, P[0], P[1], P[2], &x, &y));
    EXPECT_DOUBLE_EQ(x, cam.f * c[0] / c[2]);
    EXPECT_DOUBLE_EQ(y, cam.f * c[1] / c[2]);

    // The eye sits at z = 400 looking towards z = 800, so the pattern at z = 0 is behind it.
    RenderCamera behind = camera_look_at(-600.0, {145, 105, 400}, {145, 105, 800}, {0, 1, 0});
    // Both outputs are preset to 7 to see that a refused projection leaves them untouched.
    x = y = 7;
    EXPECT_FALSE(render_project(behind, 145, 105, 0, &x, &y));
    EXPECT_EQ(x, 7);
    RenderCamera zero = cam;
    // A focal length of 0 is refused as well.
    zero.f = 0;
    EXPECT_FALSE(render_project(zero, 145, 105, 0, &x, &y));
}

// Every pixel well inside a projected line is ink and every pixel well away from all is paper.
TEST(RendererDrawing, DrawsExactlyTheProjectedPattern)
{
    for (const View& v : views()) {
        RenderOptions opt;
        opt.line_width = 3.0;
        RgbPlanes p = render_pattern(v.cam, opt);
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.red.size(), 640u * 480u);
        int ink = 0;
        for (int r = 0; r < p.height; ++r)
            for (int c = 0; c < p.width; ++c) {
                // Pixel (c, r) is taken at c - 320, r - 240, the same centring the pixel helper
                // uses.
                double d = distance_to_pattern(v.cam, c - 320.0, r - 240.0);
                size_t i = static_cast<size_t>(r) * p.width + c;
                if (d < 1.5 - 0.55) {
                    ASSERT_EQ(p.green[i], 20) << v.name << " " << c << "," << r;
                    ++ink;
                } else if (d > 1.5 + 0.55) {
                    ASSERT_EQ(p.green[i], 230) << v.name << " " << c << "," << r;
                }
                // Every pixel must be grey, with red and blue equal to green.
                ASSERT_EQ(p.red[i], p.green[i]);
                ASSERT_EQ(p.blue[i], p.green[i]);
            }
        EXPECT_GT(ink, 500) << v.name;
    }
}

TEST(RendererDrawing, PatternCornersAreDarkAndCellCentresLight)
{
    // Points where pattern lines meet; they must get the full ink colour in every view and both
    // width units.
    const double corners[][2] = {{55, 55}, {55, 85}, {55, 155}, {145, 55}, {145, 85},
                                 {145, 155}, {235, 55}, {205, 85}, {205, 155}, {235, 155}};
    // Points inside pattern cells, which must stay paper.
    const double cells[][2] = {{100, 70}, {100, 120}, {190, 70}, {175, 120}, {220, 120}};
    for (LineWidthUnit unit : {LineWidthUnit::Pixels, LineWidthUnit::Pattern}) {
        for (const View& v : views()) {
            RenderOptions opt;
            opt.width_unit = unit;
            opt.line_width = unit == LineWidthUnit::Pixels ? 3.0 : 2.5;
            opt.ink = {200, 10, 40};
            opt.paper = {250, 240, 230};
            RgbPlanes p = render_pattern(v.cam, opt);
            for (const auto& k : corners) {
                double x, y;
                ASSERT_TRUE(render_project(v.cam, k[0], k[1], 0, &x, &y));
                EXPECT_EQ(pixel(p, p.red, x, y), 200) << v.name << " " << k[0] << "," << k[1];
                EXPECT_EQ(pixel(p, p.green, x, y), 10);
                EXPECT_EQ(pixel(p, p.blue, x, y), 40);
            }
            for (const auto& k : cells) {
                double x, y;
                ASSERT_TRUE(render_project(v.cam, k[0], k[1], 0, &x, &y));
                EXPECT_EQ(pixel(p, p.green, x, y), 240) << v.name;
            }
        }
    }
}

TEST(RendererDrawing, PatternWidthShrinksWithDistance)
{
    // A printed line of 4 units is 4 * 600 / 400 = 6 pixels wide in the frontal view.
    RenderOptions opt;
    opt.width_unit = LineWidthUnit::Pattern;
    opt.line_width = 4.0;
    // Without supersampling a pixel is either ink or paper; a 6 pixel wide line then covers 5 to 7
    // whole pixels of this row, depending on where its edges fall.
    opt.supersample = 1;
    RenderCamera cam = views()[0].cam;
    RgbPlanes p = render_pattern(cam, opt);
    double x, y;
    ASSERT_TRUE(render_project(cam, 55, 120, 0, &x, &y));
    int r = static_cast<int>(std::lround(y + 240));
    int c0 = static_cast<int>(std::lround(x + 320));
    int dark = 0;
    // Counts ink pixels in 41 columns centred on the projected point (55, 120).
    for (int c = c0 - 20; c <= c0 + 20; ++c) dark += p.green[static_cast<size_t>(r) * p.width + c] == 20;
    EXPECT_GE(dark, 5);
    EXPECT_LE(dark, 7);
}

TEST(RendererOptions, SameSeedSameFrameOtherSeedOtherNoise)
{
    RenderOptions opt;
    opt.noise_sigma = 8.0;
    opt.blur_sigma = 1.0;
    opt.clutter_lines = 5;
    RgbPlanes a = render_pattern(views()[1].cam, opt);
    RgbPlanes b = render_pattern(views()[1].cam, opt);
    EXPECT_EQ(a.green, b.green);
    // Changing only the seed must change the noisy picture.
    opt.seed = 2;
    RgbPlanes c = render_pattern(views()[1].cam, opt);
    EXPECT_NE(a.green, c.green);
}

TEST(RendererOptions, NoiseHasTheGivenSpreadAndBlurSoftensEdges)
{
    // Looking away, no pattern is drawn, so the picture holds paper and noise only.
    RenderCamera away = camera_look_at(-600.0, {145, 105, 400}, {145, 105, 800}, {0, 1, 0});
    RenderOptions opt;
    opt.noise_sigma = 10.0;
    // Paper at 128 is 12.8 sigma from 0 and from 255, so clipping hardly alters the measured
    // spread.
    opt.paper = {128, 128, 128};
    RgbPlanes p = render_pattern(away, opt);
    double sum = 0, sum2 = 0;
    for (unsigned char v : p.green) {
        sum += v;
        sum2 += (v - 128.0) * (v - 128.0);
    }
    double n = static_cast<double>(p.green.size());
    EXPECT_NEAR(sum / n, 128.0, 0.2);
    EXPECT_NEAR(std::sqrt(sum2 / n), 10.0, 0.3);

    RenderOptions sharp;
    sharp.supersample = 1;
    RenderOptions soft = sharp;
    soft.blur_sigma = 2.0;
    RgbPlanes a = render_pattern(views()[0].cam, sharp);
    RgbPlanes b = render_pattern(views()[0].cam, soft);
    long long ink_a = 0, ink_b = 0;
    int grey_levels = 0;
    for (size_t i = 0; i < a.green.size(); ++i) {
        // Ink is counted as darkness below paper 230; blurring spreads it out, so its total may
        // change by at most 1 percent.
        ink_a += 230 - a.green[i];
        ink_b += 230 - b.green[i];
        // Counts pixels that are neither full ink nor full paper, which blurred edges must
        // produce.
        grey_levels += b.green[i] != 20 && b.green[i] != 230;
    }
    EXPECT_NEAR(static_cast<double>(ink_b), static_cast<double>(ink_a), 0.01 * ink_a);
    EXPECT_GT(grey_levels, 1000);
}

TEST(RendererOptions, ClutterAddsDarkLinesOutsideThePattern)
{
    RenderOptions opt;
    opt.clutter_lines = 6;
    opt.clutter_width = 2.0;
    RenderCamera cam = views()[0].cam;
    RgbPlanes plain = render_pattern(cam, RenderOptions{});
    RgbPlanes busy = render_pattern(cam, opt);
    int extra = 0;
    for (size_t i = 0; i < plain.green.size(); ++i) {
        // Clutter only darkens: no pixel may be lighter than without it.
        EXPECT_LE(busy.green[i], plain.green[i]);
        extra += busy.green[i] < plain.green[i];
    }
    EXPECT_GT(extra, 200);
}

TEST(RendererOptions, ExtraLinesLieWhereTheyAreGiven)
{
    // Looking away again, so the extra line is the only thing drawn.
    RenderCamera away = camera_look_at(-600.0, {145, 105, 400}, {145, 105, 800}, {0, 1, 0});
    RenderOptions opt;
    opt.clutter_width = 2.0;
    opt.extra_lines = {{-200.0, -200.0, 200.0, -200.0}};
    RgbPlanes p = render_pattern(away, opt);
    // y = -200 is row 40; the line covers x = -200..200, columns 120..520.
    auto green = [&](int r, int c) { return p.green[static_cast<size_t>(r) * p.width + c]; };
    for (int c : {125, 320, 515}) {
        EXPECT_LT(green(40, c), 100) << c;
        // Row 44 is 4 rows off the line, beyond a 2 pixel wide line, so it stays paper.
        EXPECT_EQ(green(44, c), 230) << c;
    }
    // Columns 100 and 540 lie 20 columns past the ends of the line.
    EXPECT_EQ(green(40, 100), 230);
    EXPECT_EQ(green(40, 540), 230);
}

TEST(RendererOptions, DegenerateSizesGiveEmptyPlanes)
{
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 10}, {1 << 20, 1 << 20}}) {
        RenderOptions opt;
        opt.width = w;
        opt.height = h;
        RgbPlanes p = render_pattern(views()[0].cam, opt);
        // 1 << 20 squared is 2^40 pixels, treated like a zero size.
        EXPECT_EQ(p.width * p.height, 0);
        EXPECT_TRUE(p.red.empty() && p.green.empty() && p.blue.empty());
    }
    RenderOptions tiny;
    tiny.width = 1;
    tiny.height = 1;
    tiny.supersample = 100;
    // A supersample of 100 still yields a single output pixel.
    EXPECT_EQ(render_pattern(views()[0].cam, tiny).green.size(), 1u);
}

TEST(RendererGrey, InvertsTheScaledGreen)
{
    RgbPlanes p;
    p.width = 3;
    p.height = 1;
    // Only green is set; red and blue are left empty, so the grey result is taken from green
    // alone.
    p.green = {0, 255, 100};
    EXPECT_EQ(render_inverted_grey(p), (std::vector<unsigned char>{255, 106, 197}));
}

} // namespace
