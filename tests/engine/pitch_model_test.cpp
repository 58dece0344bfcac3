/*
 * Tests the pitch model and its drawing. PitchModel fills point and line arrays that
 * build_pitch_model then overwrites, and the model tests check chosen coordinates against it. The
 * drawing tests run draw_pitch in GL feedback mode on a hidden X window and read back one record
 * per drawn primitive. PitchDrawing::SetUp sets the viewport, orthographic projection and colour
 * before each test, so every test sees the same mapping from pitch metres to window coordinates.
 * The GL context is made once and stays current for the rest of the process.
 */
#include "engine/pitch_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

// X's macros collide with names inside GoogleTest.
constexpr long kXNone = None;
#undef None
#undef Bool

namespace {

// Owns the arrays build_pitch_model writes into, sized by the model's point and line counts.
struct PitchModel {
    std::array<ModelPoint, PITCH_POINT_COUNT> points;
    std::array<ModelLine, PITCH_LINE_COUNT> lines;

    PitchModel(double length, double width)
    {
        // Filling with NaN first means any entry the builder leaves unwritten fails a
        // std::isfinite check instead of passing as zero.
        const double nan = std::nan("");
        points.fill({nan, nan, nan});
        lines.fill({{nan, nan, nan}, {nan, nan, nan}});
        build_pitch_model(length, width, points.data(), lines.data());
    }
};

// EXPECT_DOUBLE_EQ allows a few units in the last place, so computed values such as 13.84 (34 -
// 20.16) need not be bit-exact.
void expect_point(const ModelPoint& p, double X, double Y, double Z)
{
    EXPECT_DOUBLE_EQ(p.X, X);
    EXPECT_DOUBLE_EQ(p.Y, Y);
    EXPECT_DOUBLE_EQ(p.Z, Z);
}

TEST(PitchModel, PointsOfAStandardPitch)
{
    const PitchModel m(105, 68);
    for (const ModelPoint& p : m.points)
        ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
    struct Expected {
        int index;
        double X, Y, Z;
    };
    // Worked entry 21: the arc end sits 16.5 - 11 = 5.5 in front of the spot (11, 34), so Y = 34 -
    // sqrt(9.15² - 5.5²) = 34 - 7.3125... = 26.6875...
    for (const Expected& e : {Expected{0, 0, 0, 0},
                              {3, 0, 68, 0},
                              {9, 105, 68, 0},
                              {13, 16.5, 13.84, 0},
                              {14, 16.5, 54.16, 0},
                              {17, 5.5, 24.84, 0},
                              {20, 11, 34, 0},
                              {21, 16.5, 26.687510683768487, 0},
                              {24, 0, 30.34, 2.44},
                              {29, 52.5, 34, 0},
                              {33, 88.5, 13.84, 0},
                              {40, 94, 34, 0},
                              {46, 105, 37.66, 0}}) {
        SCOPED_TRACE(e.index);
        expect_point(m.points[e.index], e.X, e.Y, e.Z);
    }
    // The penalty arc ends lie on the arc around the spot and on the area's front line.
    for (int i : {21, 22}) {
        // Points 21 and 22 must lie 9.15 from spot 20, and 41 and 42 from spot 40, to within
        // 1e-12.
        const double dx = m.points[i].X - m.points[20].X, dy = m.points[i].Y - m.points[20].Y;
        EXPECT_NEAR(std::hypot(dx, dy), 9.15, 1e-12);
    }
    for (int i : {41, 42}) {
        const double dx = m.points[i].X - m.points[40].X, dy = m.points[i].Y - m.points[40].Y;
        EXPECT_NEAR(std::hypot(dx, dy), 9.15, 1e-12);
    }
}

TEST(PitchModel, LinesAreCopiesOfTheLeftHalfsPoints)
{
    const PitchModel m(100, 64);
    // Index pairs into points: entry i names the points that line i must copy exactly, start
    // first.
    const int ends[PITCH_LINE_COUNT][2] = {{0, 3},   {12, 13}, {13, 14}, {14, 15}, {16, 17},
                                           {17, 18}, {18, 19}, {23, 24}, {24, 25}, {25, 26}};
    for (int i = 0; i < PITCH_LINE_COUNT; ++i) {
        SCOPED_TRACE(i);
        const ModelLine& l = m.lines[i];
        const ModelPoint& a = m.points[ends[i][0]];
        const ModelPoint& b = m.points[ends[i][1]];
        expect_point(l.start, a.X, a.Y, a.Z);
        expect_point(l.end, b.X, b.Y, b.Z);
        EXPECT_EQ(i >= 7, l.start.Z != 0 || l.end.Z != 0)
            << "only the goal frame is off the ground";
        // With a length of 100, no line end may pass X = 50, so every line lies in the left half.
        EXPECT_LE(std::max(l.start.X, l.end.X), 50.0);
    }
}

// A GL context on an unmapped window of the X display; feedback mode needs no pixels.
// One per process, made current once and kept to the end: closing the display unloads the GL
// driver, whose own allocations the leak checker then can no longer name.
class GlContext {
public:
    // Each failing step returns early and leaves current_ false, which SetUp reports as a failed
    // assertion.
    GlContext()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        // A list that asks for an RGBA visual with at least a 16-bit depth buffer, ended by the
        // saved None value.
        int attrs[] = {GLX_RGBA, GLX_DEPTH_SIZE, 16, static_cast<int>(kXNone)};
        visual_ = glXChooseVisual(display_, DefaultScreen(display_), attrs);
        if (!visual_)
            return;
        // The final True asks for a direct-rendering context, and no other context shares its
        // lists.
        context_ = glXCreateContext(display_, visual_, nullptr, True);
        const Window root = RootWindow(display_, visual_->screen);
        colormap_ = XCreateColormap(display_, root, visual_->visual, AllocNone);
        XSetWindowAttributes swa{};
        swa.colormap = colormap_;
        // The window is never mapped. Feedback mode only needs a current drawable, not visible
        // pixels.
        window_ = XCreateWindow(display_, root, 0, 0, 64, 64, 0, visual_->depth, InputOutput,
                                visual_->visual, CWColormap, &swa);
        current_ = context_ && glXMakeCurrent(display_, window_, context_);
    }
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool current() const { return current_; }

private:
    Display* display_ = nullptr;
    XVisualInfo* visual_ = nullptr;
    GLXContext context_ = nullptr;
    Colormap colormap_ = 0;
    Window window_ = 0;
    bool current_ = false;
};

// One vertex of feedback output: window position and depth already turned back into pitch metres,
// plus its colour.
struct FbVertex {
    double X, Y, Z;
    double r, g, b;
    // Equality compares position only, so strips join and triangles group by where vertices are,
    // whatever their colour.
    bool operator==(const FbVertex& o) const { return X == o.X && Y == o.Y && Z == o.Z; }
};

// One drawn primitive as feedback reports it: joined line segments, or the triangles of one
// polygon (consecutive triangles that share a vertex).
struct Primitive {
    // True for a chain of line segments, false for a group of triangles.
    bool lines;
    // Count of segments in a strip or triangles in a polygon.
    int pieces = 0;
    std::vector<FbVertex> vertices;  // lines: the strip's vertices; polygons: distinct vertices

    int vertex_count() const { return static_cast<int>(vertices.size()); }
};

// Window coordinates back in pitch metres: the view maps X, Y to x - 50, y - 50 and Z to depth.
constexpr double kOffset = 50.0;
// Example: Z = 2.44 gives feedback depth (1 - 2.44/10)/2 = 0.378, and vertex() maps it back to 10
// * (1 - 2 * 0.378) = 2.44.
constexpr double kDepthRange = 10.0;

class PitchDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static is built on the first SetUp only and is never deleted, so the
        // display stays open.
        static const GlContext* gl = new GlContext;
        ASSERT_TRUE(gl->current()) << "no GLX context on the X display";
        // A 200-pixel viewport with a 200-unit ortho range gives one pixel per metre. A 105 by 68
        // pitch then falls at window x 50..155 and y 50..118.
        glViewport(0, 0, 200, 200);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-kOffset, 200 - kOffset, -kOffset, 200 - kOffset, -kDepthRange, kDepthRange);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Every primitive without its own colour should report exactly 10, 20, 30 in feedback.
        glColor3ub(10, 20, 30);
    }

    std::vector<Primitive> record(const ModelPoint* points)
    {
        // Room for 65536 floats. A larger drawing makes glRenderMode return a negative count, and
        // the EXPECT_GT below catches that.
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw_pitch(points);
        // Leaving feedback mode returns how many buffer values were written, and parse reads only
        // those.
        const int used = glRenderMode(GL_RENDER);
        EXPECT_GT(used, 0) << "feedback buffer overflow or nothing drawn";
        return parse(buffer, used);
    }

    static FbVertex vertex(const std::vector<GLfloat>& b, int& i)
    {
        // GL_3D_COLOR in RGBA mode gives x, y, depth and four colour values, and alpha is dropped.
        FbVertex v{b[i] - kOffset, b[i + 1] - kOffset, kDepthRange * (1 - 2.0 * b[i + 2]),
                   b[i + 3],       b[i + 4],           b[i + 5]};
        // Skips the seven values: three for position and four for colour.
        i += 7;
        return v;
    }

    static bool shares(const std::vector<FbVertex>& a, const std::vector<FbVertex>& b)
    {
        for (const FbVertex& u : a)
            for (const FbVertex& v : b)
                if (u == v)
                    return true;
        return false;
    }

    // Rebuilds primitives from the token stream. Line segments are chained while each one starts
    // where the previous one ended. Triangles are grouped while each shares a vertex position with
    // the one just before.
    static std::vector<Primitive> parse(const std::vector<GLfloat>& b, int used)
    {
        std::vector<Primitive> out;
        std::vector<FbVertex> last_triangle;
        for (int i = 0; i < used;) {
            const int token = static_cast<int>(b[i++]);
            if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                const FbVertex a = vertex(b, i), c = vertex(b, i);
                // A new strip starts after a polygon, when the segment does not continue the last
                // one, or when GL marks a reset. A closed strip therefore lists its first vertex
                // again at the end, which is why the boundary counts 5.
                if (out.empty() || !out.back().lines || !(out.back().vertices.back() == a)
                    || token == GL_LINE_RESET_TOKEN)
                    out.push_back({true, 0, {a}});
                out.back().pieces++;
                out.back().vertices.push_back(c);
            } else if (token == GL_POLYGON_TOKEN) {
                // A polygon token is followed by its vertex count, then that many vertices.
                const int count = static_cast<int>(b[i++]);
                std::vector<FbVertex> tri;
                for (int k = 0; k < count; ++k)
                    tri.push_back(vertex(b, i));
                if (out.empty() || out.back().lines || !shares(tri, last_triangle))
                    out.push_back({false, 0, {}});
                Primitive& p = out.back();
                p.pieces++;
                // Only positions not yet in the group are added, so a fan or strip of triangles
                // reports its distinct corners.
                for (const FbVertex& v : tri) {
                    bool seen = false;
                    for (const FbVertex& u : p.vertices)
                        seen = seen || u == v;
                    if (!seen)
                        p.vertices.push_back(v);
                }
                last_triangle = tri;
            } else {
                // Any other token, such as a point or pass-through, ends parsing with what was
                // collected so far.
                ADD_FAILURE() << "unexpected feedback token " << token;
                return out;
            }
        }
        return out;
    }
};

TEST_F(PitchDrawing, DrawsEveryMarkingWithItsVertexCount)
{
    // The expected list below fixes the drawing order, and later tests index prims by it (2 and 6
    // goal frames, 11 and 12 penalty arcs, 18 to 21 poles, 22 to 25 flags).
    const PitchModel m(105, 68);
    const std::vector<Primitive> prims = record(m.points.data());

    // Strips of k vertices, loops and independent lines, and polygons, in drawing order.
    struct Expected {
        bool lines;
        int vertices;
        const char* what;
    };
    const std::vector<Expected> expected = {
        {true, 4, "left penalty area"},
        {true, 4, "left goal area"},
        {true, 4, "left goal frame"},
        {true, 5, "boundary"},
        {true, 4, "right penalty area"},
        {true, 4, "right goal area"},
        {true, 4, "right goal frame"},
        {true, 2, "halfway line"},
        {false, 8, "left penalty spot"},
        {false, 8, "right penalty spot"},
        {true, 37, "centre circle (closed)"},
        {true, 21, "left penalty arc"},
        {true, 21, "right penalty arc"},
        {true, 10, "corner arc"},
        {true, 10, "corner arc"},
        {true, 10, "corner arc"},
        {true, 10, "corner arc"},
        {false, 12, "centre spot"},
        {true, 2, "flag pole"},
        {true, 2, "flag pole"},
        {true, 2, "flag pole"},
        {true, 2, "flag pole"},
        {false, 4, "flag"},
        {false, 4, "flag"},
        {false, 4, "flag"},
        {false, 4, "flag"},
    };
    // A different count makes every index below meaningless, so this stops the test.
    ASSERT_EQ(prims.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(testing::Message() << i << ": " << expected[i].what);
        EXPECT_EQ(prims[i].lines, expected[i].lines);
        EXPECT_EQ(prims[i].vertex_count(), expected[i].vertices);
        // Only the flags have a colour of their own.
        const bool flag = i >= 22;
        for (const FbVertex& v : prims[i].vertices) {
            EXPECT_NEAR(v.r, flag ? 1.0 : 10 / 255.0, 1e-6);
            EXPECT_NEAR(v.g, flag ? 1.0 : 20 / 255.0, 1e-6);
            EXPECT_NEAR(v.b, flag ? 0.0 : 30 / 255.0, 1e-6);
        }
    }

    // draw_pitch leaves the flag colour current instead of restoring the one set in SetUp.
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 0.0f);
}

TEST_F(PitchDrawing, GoalFramesStandAndFlagsPointIntoThePitch)
{
    const PitchModel m(105, 68);
    const std::vector<Primitive> prims = record(m.points.data());
    ASSERT_GE(prims.size(), 26u);

    // Feedback is single precision, so window coordinates near 150 only keep about 1e-5 relative
    // accuracy.
    const double tol = 1e-3;  // float feedback of window coordinates and depth
    for (int k : {2, 6}) {
        const Primitive& frame = prims[k];
        ASSERT_EQ(frame.vertex_count(), 4);
        // The frame goes up a post, across the bar at 2.44 and down the other post, from Y 30.34
        // to 37.66 (34 ± 3.66).
        const double heights[] = {0, 2.44, 2.44, 0};
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(frame.vertices[j].Z, heights[j], tol);
        EXPECT_NEAR(frame.vertices[0].Y, 30.34, tol);
        EXPECT_NEAR(frame.vertices[3].Y, 37.66, tol);
    }

    const double corners[4][2] = {{0, 0}, {0, 68}, {105, 0}, {105, 68}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        const Primitive& pole = prims[18 + c];
        EXPECT_NEAR(pole.vertices[0].X, corners[c][0], tol);
        EXPECT_NEAR(pole.vertices[0].Y, corners[c][1], tol);
        EXPECT_NEAR(pole.vertices[0].Z, 0.0, tol);
        EXPECT_NEAR(pole.vertices[1].Z, 1.5, tol);
        // For every corner the flag's vertices must lie within 0.4 above the corner in both X and
        // Y, and between 1.5 and 1.7 high.
        for (const FbVertex& v : prims[22 + c].vertices) {
            EXPECT_GE(v.X, corners[c][0] - tol);
            EXPECT_LE(v.X, corners[c][0] + 0.4 + tol);
            EXPECT_GE(v.Y, corners[c][1] - tol);
            EXPECT_LE(v.Y, corners[c][1] + 0.4 + tol);
            EXPECT_GE(v.Z, 1.5 - tol);
            EXPECT_LE(v.Z, 1.7 + tol);
        }
    }
}

// The penalty arcs end on the area fronts, within the rounding of their end angle.
TEST_F(PitchDrawing, PenaltyArcsMeetTheAreaFronts)
{
    const PitchModel m(105, 68);
    const std::vector<Primitive> prims = record(m.points.data());
    ASSERT_GE(prims.size(), 13u);
    const std::vector<FbVertex>& left = prims[11].vertices;
    const std::vector<FbVertex>& right = prims[12].vertices;
    auto near = [](const FbVertex& v, const ModelPoint& p) {
        EXPECT_NEAR(v.X, p.X, 0.01);
        EXPECT_NEAR(v.Y, p.Y, 0.01);
    };
    // The left arc runs from point 21 to point 22, and the right one from 42 to 41. The 0.01
    // tolerance covers the arc's rounded end angle.
    near(left.front(), m.points[21]);
    near(left.back(), m.points[22]);
    near(right.front(), m.points[42]);
    near(right.back(), m.points[41]);
}

TEST_F(PitchDrawing, LeavesMatricesAndLineWidthAlone)
{
    GLdouble before[16], after[16];
    GLfloat width_before, width_after;
    glGetDoublev(GL_MODELVIEW_MATRIX, before);
    glGetFloatv(GL_LINE_WIDTH, &width_before);
    // A pitch of a different size from the other tests, checked for state left behind rather than
    // for geometry.
    const PitchModel m(90, 45);
    record(m.points.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    glGetFloatv(GL_LINE_WIDTH, &width_after);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]);
    EXPECT_EQ(width_before, width_after);
    // draw_pitch must also finish with the modelview matrix selected, as SetUp left it.
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

}  // namespace
