// GL canvases in a real window: size reports, repaints, and the 2D drawing context on them.
#include "tests/platform/gui/gui_support.h"

#include <FL/Fl_Gl_Window.H>
#include <GL/gl.h>
#include <GL/glx.h>

#include <vector>

#include "platform/draw2d/cd.h"
#include "platform/gui/cdiup.h"

namespace {

// The variable exists so that registering the private display runs during static initialisation,
// before any test here starts.
const auto* environment = ::testing::AddGlobalTestEnvironment(new guitest::DisplayEnvironment);

// One callback report: the canvas it came from and two integers whose meaning depends on the list
// that holds it.
struct Report {
    Ihandle* canvas;
    int width, height;
};
// Filled by resize_cb in call order; SetUp clears it so that a test sees only its own reports.
std::vector<Report> resizes;
std::vector<Report> repaints; // width and height hold the scroll position
// Red component that repaint_cb clears to; a test sets it to 0 so that a later repaint, black, can
// be told from the earlier red one.
float red_level = 1.0f;

// Makes the canvas's own context current before glViewport, which acts on whichever context is
// current; in the 404 x 200 dialog with a gap of 4, each canvas reports 200 x 200.
int resize_cb(Ihandle* canvas, int width, int height) {
    resizes.push_back({canvas, width, height});
    IupGLMakeCurrent(canvas);
    glViewport(0, 0, width, height);
    return IUP_DEFAULT;
}

// Bound by name as the canvases' action; it clears the whole canvas to (red_level, 0, 0), and with
// BUFFER DOUBLE only the swap puts that colour on the screen.
int repaint_cb(Ihandle* canvas, float posx, float posy) {
    repaints.push_back({canvas, static_cast<int>(posx), static_cast<int>(posy)});
    IupGLMakeCurrent(canvas);
    glClearColor(red_level, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    IupGLSwapBuffers(canvas);
    return IUP_DEFAULT;
}

struct Canvases : ::testing::Test {
    Ihandle *dialog, *left, *right;
    void SetUp() override {
        // The globals are reset before IupOpen so that reports and colours from an earlier test
        // cannot leak into this one.
        resizes.clear();
        repaints.clear();
        red_level = 1.0f;
        IupOpen();
        IupGLCanvasOpen();
        IupSetFunction("resize_cb", resize_cb);
        IupSetFunction("repaint_cb", repaint_cb);
        // The action callback is named in the constructor, while the resize callback is bound
        // through RESIZE_CB below; both names must be registered first.
        left = IupGLCanvas("repaint_cb");
        right = IupGLCanvas("repaint_cb");
        for (Ihandle* c : {left, right}) {
            IupSetAttribute(c, "BUFFER", "DOUBLE");
            IupSetAttribute(c, "BORDER", "NO");
            IupSetAttribute(c, "RESIZE_CB", "resize_cb");
        }
        Ihandle* row = IupHbox(left, right, nullptr);
        // 404 wide less the gap of 4 leaves 400, split into two canvases 200 wide.
        IupSetAttribute(row, "GAP", "4");
        dialog = IupDialog(row);
        IupSetAttribute(dialog, "RASTERSIZE", "404x200");
    }
    // Paired with IupOpen in SetUp, so each test starts from a fresh toolkit.
    void TearDown() override { IupClose(); }
    void show() {
        // An ASSERT in a void helper returns only from the helper, so a failed show leaves the
        // calling test running.
        ASSERT_EQ(IupShowXY(dialog, 10, 10), IUP_NOERROR);
        guitest::pump();
    }
    // FLTK GL window behind an IUP canvas, used for its mode and to locate screen pixels.
    Fl_Gl_Window* gl(Ihandle* c) { return iupFltkGlWindow(c); }
};

// Mapping must report the left canvas and then the right before the first repaint, which comes at
// scroll position (0, 0).
TEST_F(Canvases, ReportTheirSizeWhenMappedBeforeTheFirstRepaint) {
    show();
    ASSERT_GE(resizes.size(), 2u);
    EXPECT_EQ(resizes[0].canvas, left);
    EXPECT_EQ(resizes[0].width, 200);
    EXPECT_EQ(resizes[0].height, 200);
    EXPECT_EQ(resizes[1].canvas, right);
    ASSERT_FALSE(repaints.empty());
    EXPECT_EQ(repaints[0].width, 0);
    EXPECT_EQ(repaints[0].height, 0);
    EXPECT_TRUE(gl(left)->mode() & FL_DOUBLE);
    // What the repaint drew is on the screen.
    EXPECT_EQ(guitest::screen_pixel(gl(left), 100, 100), (guitest::Rgb{255, 0, 0}));
    EXPECT_EQ(guitest::screen_pixel(gl(right), 5, 195), (guitest::Rgb{255, 0, 0}));
}

TEST_F(Canvases, ReportEveryResize) {
    show();
    resizes.clear();
    // 504 wide less the gap of 4 leaves 500, so each canvas should report 250 x 300.
    iupFltkWidget(dialog)->size(504, 300);
    guitest::pump(100);
    ASSERT_EQ(resizes.size(), 2u);
    EXPECT_EQ(resizes[0].width, 250);
    EXPECT_EQ(resizes[0].height, 300);
    EXPECT_EQ(resizes[1].width, 250);
    // Point (240, 290) lies outside the old 200 x 200 area, so red there shows that the canvas was
    // repainted after it grew.
    EXPECT_EQ(guitest::screen_pixel(gl(right), 240, 290), (guitest::Rgb{255, 0, 0}));
}

TEST_F(Canvases, SingleBufferedUnlessAskedAndViewportFollowsWithoutResizeCallback) {
    // Clearing BUFFER and RESIZE_CB before mapping gives a single-buffered canvas that never calls
    // resize_cb.
    IupSetAttribute(right, "BUFFER", nullptr);
    IupSetAttribute(right, "RESIZE_CB", nullptr);
    show();
    EXPECT_FALSE(gl(right)->mode() & FL_DOUBLE);
    for (const Report& r : resizes) EXPECT_NE(r.canvas, right);
    // GL_VIEWPORT is read from the current context, so the right canvas's context is made current
    // first; 200 x 200 shows that the viewport was set with no callback.
    IupGLMakeCurrent(right);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 200);
}

TEST_F(Canvases, DrawingCanvasShowsItsPictureWhenKilledUntilTheNextRepaint) {
    show();
    cdCanvas* canvas = cdCreateCanvas(cdContextIup(), right);
    ASSERT_NE(canvas, nullptr);
    // cdActivate makes this the canvas for the following cd calls, which take no canvas argument.
    cdActivate(canvas);
    // A green picture over the left half, a blue line along row 10.
    std::vector<unsigned char> r(100 * 200, 0), g(100 * 200, 255), b(100 * 200, 0);
    // The test expects this 100 x 200 picture to cover columns 0 to 99 of the 200-wide canvas.
    cdPutImageRectRGB(100, 200, r.data(), g.data(), b.data(), 0, 0, 0, 0, 0, 0, 0, 0);
    cdForeground(0x0000FF);
    // The check at row 199 - 10 from the top shows that cd counts y from the bottom of the canvas.
    cdLine(0, 10, 199, 10);
    // The left context is made current before the kill so that a later check can show which
    // context is current afterwards.
    IupGLMakeCurrent(left); // as the frame pump's repaint of the other canvas does
    EXPECT_EQ(guitest::screen_pixel(gl(right), 50, 100), (guitest::Rgb{255, 0, 0}))
        << "nothing shows before the canvas is killed";
    cdKillCanvas(canvas);
    guitest::pump(50);
    EXPECT_EQ(guitest::screen_pixel(gl(right), 50, 100), (guitest::Rgb{0, 255, 0}));
    EXPECT_EQ(guitest::screen_pixel(gl(right), 150, 199 - 10), (guitest::Rgb{0, 0, 255}));
    // Column 150 is right of the picture and off the line, so it keeps the red of the last
    // repaint.
    EXPECT_EQ(guitest::screen_pixel(gl(right), 150, 100), (guitest::Rgb{255, 0, 0}))
        << "the canvas starts with what the window showed";
    EXPECT_EQ(glXGetCurrentDrawable(), fl_xid(gl(left)))
        << "the context made current last stays current";

    // The next repaint of the window covers the picture.
    red_level = 0.0f;
    // With red_level now 0, this repaint clears to black, which differs from both the picture and
    // the earlier red.
    gl(right)->redraw();
    guitest::pump(50);
    EXPECT_EQ(guitest::screen_pixel(gl(right), 50, 100), (guitest::Rgb{0, 0, 0}));
}

TEST_F(Canvases, DrawingCanvasOnAWindowPartlyOffTheScreenKeepsWhatIsShown) {
    // Points (20, 50) and (20, 99) lie in the part of the left canvas still on the screen, so they
    // can be read back.
    ASSERT_EQ(IupShowXY(dialog, 1280 - 150, 10), IUP_NOERROR); // the left canvas half off
    guitest::pump();
    cdCanvas* canvas = cdCreateCanvas(cdContextIup(), left);
    ASSERT_NE(canvas, nullptr);
    cdActivate(canvas);
    cdForeground(0x00FF00);
    cdLine(0, 100, 199, 100);
    cdKillCanvas(canvas);
    guitest::pump(50);
    EXPECT_EQ(guitest::screen_pixel(gl(left), 20, 50), (guitest::Rgb{255, 0, 0}));
    EXPECT_EQ(guitest::screen_pixel(gl(left), 20, 199 - 100), (guitest::Rgb{0, 255, 0}));
}

TEST_F(Canvases, DrawingCanvasNeedsAMappedGlCanvas) {
    // cdCreateCanvas should give null before mapping, for a dialog and for a null handle, so none
    // of these calls needs a kill.
    EXPECT_EQ(cdCreateCanvas(cdContextIup(), right), nullptr) << "not mapped yet";
    show();
    EXPECT_EQ(cdCreateCanvas(cdContextIup(), dialog), nullptr) << "not a GL canvas";
    EXPECT_EQ(cdCreateCanvas(cdContextIup(), nullptr), nullptr);
}

} // namespace
