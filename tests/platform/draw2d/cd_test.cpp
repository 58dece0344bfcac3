// The drawing layer checked pixel by pixel through image-RGB canvases.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/draw2d/cd.h"
#include "platform/draw2d/cd_context.h"

namespace {

using Pixel = std::pair<int, int>; // column, row (row 0 at the bottom)
using PixelSet = std::set<Pixel>;

// An unusual colour that no test draws with, so changed() can tell every drawn pixel from
// untouched ones, even pixels drawn in the default black.
constexpr long kBackground = 0x102030;

// Three planes filled with one colour, drawn on through a fresh canvas per call.
struct Raster {
    // Each plane holds width * height bytes in rows, and row 0 is the bottom row, as at() and the
    // Pixel pairs expect.
    int width, height;
    std::vector<unsigned char> r, g, b;

    // Each plane starts with one channel of the colour: for 0x102030 every red byte is 0x10, every
    // green 0x20 and every blue 0x30.
    Raster(int w, int h, long colour = kBackground)
        : width(w), height(h), r(w * h, colour >> 16 & 0xFF), g(w * h, colour >> 8 & 0xFF),
          b(w * h, colour & 0xFF) {}

    // The canvas gets pointers into the three vectors and writes straight into them, so the
    // vectors must not be resized while a canvas made from data() is alive.
    cdImageRGBData data() { return {width, height, r.data(), g.data(), b.data()}; }

    // Creates a canvas over the planes, makes it active, runs the drawing steps and kills it. If
    // creation or activation fails, the ASSERT returns from draw before the steps run, and the
    // test fails.
    void draw(const std::function<void()>& steps) {
        // The canvas was given the address of d, so d has to outlive it; it does, because
        // cdKillCanvas runs before draw returns.
        cdImageRGBData d = data();
        cdCanvas* canvas = cdCreateCanvas(cdContextImageRGB(), &d);
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(cdActivate(canvas), CD_OK);
        steps();
        cdKillCanvas(canvas);
    }

    // Packs the three channels as 0xRRGGBB, the same layout as the colours given to cdForeground.
    // This makes drawn colours and expected colours directly comparable.
    long at(int x, int y) const {
        const size_t i = static_cast<size_t>(y) * width + x;
        return long{r[i]} << 16 | long{g[i]} << 8 | b[i];
    }

    // Every pixel that differs from the background.
    PixelSet changed() const {
        PixelSet s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) != kBackground) s.insert({x, y});
        return s;
    }
};

// Inclusive at both ends: rect(3, 4, 12, 4) is the 10 pixels from column 3 to column 12 on row 4.
PixelSet rect(int x0, int y0, int x1, int y1) {
    PixelSet s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}

TEST(Canvas, OriginIsBottomLeftAndYGoesUp) {
    Raster raster(8, 6);
    raster.draw([] {
        cdForeground(0xFF0000);
        cdLine(0, 0, 0, 0);
        cdForeground(0x00FF00);
        cdLine(7, 5, 7, 5);
    });
    // Element 0 of a plane is the first byte of the bottom row, so a pixel drawn at (0, 0) lands
    // there.
    EXPECT_EQ(raster.r[0], 0xFF); // plane element 0 is the bottom-left pixel
    EXPECT_EQ(raster.at(7, 5), 0x00FF00);
    EXPECT_EQ(raster.changed(), (PixelSet{{0, 0}, {7, 5}}));
}

TEST(Canvas, StartsWithThePlanesAndKeepsWhatIsNotDrawn) {
    Raster raster(5, 4);
    // Index 2 * 5 + 3 is pixel (3, 2). Its red byte is changed before the canvas exists, so it
    // shows whether making a canvas clears the planes.
    raster.r[2 * 5 + 3] = 7;
    // The foreground is still the default black, which differs from kBackground, so this line
    // shows up in changed().
    raster.draw([] { cdLine(0, 0, 1, 0); });
    EXPECT_EQ(raster.r[2 * 5 + 3], 7);
    EXPECT_EQ(raster.changed(), (PixelSet{{0, 0}, {1, 0}, {3, 2}}));
}

TEST(Canvas, ForegroundAndLineWidthReportTheValueBefore) {
    Raster raster(4, 4);
    raster.draw([] {
        EXPECT_EQ(cdForeground(CD_QUERY), CD_BLACK);
        EXPECT_EQ(cdForeground(0xFFFF00), CD_BLACK);
        EXPECT_EQ(cdForeground(CD_QUERY), 0xFFFF00);
        EXPECT_EQ(cdLineWidth(CD_QUERY), 1);
        EXPECT_EQ(cdLineWidth(2), 1);
        // A width of 0 still reports the 2 set before it, and is then stored as 1.
        EXPECT_EQ(cdLineWidth(0), 2);
        EXPECT_EQ(cdLineWidth(CD_QUERY), 1); // widths below 1 become 1
    });
}

TEST(Canvas, TopByteOfAColourIsIgnored) {
    Raster raster(3, 3);
    raster.draw([] {
        cdForeground(0x7F00FF00);
        cdLine(1, 1, 1, 1);
    });
    EXPECT_EQ(raster.at(1, 1), 0x00FF00);
}

struct LineCase {
    const char* name;
    int width;
    int x1, y1, x2, y2;
    PixelSet expected;
};

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, CoversExactlyItsPixels) {
    const LineCase& c = GetParam();
    Raster raster(20, 16);
    raster.draw([&] {
        cdForeground(CD_WHITE);
        cdLineWidth(c.width);
        cdLine(c.x1, c.y1, c.x2, c.y2);
    });
    EXPECT_EQ(raster.changed(), c.expected);
}

// Makes n pixels starting at (x, y), stepping one column right and step_y rows each time. For
// example, diagonal(2, 3, 8, 1) runs from (2, 3) to (9, 10).
PixelSet diagonal(int x, int y, int n, int step_y) {
    PixelSet s;
    for (int i = 0; i < n; ++i) s.insert({x + i, y + i * step_y});
    return s;
}

// A width of 2 adds the row above a horizontal line, or the column to the right of a vertical one;
// a width of 3 adds one on each side. Ends past the 20 x 16 canvas are clipped, and INT_MIN to
// INT_MAX must not overflow.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTest,
    testing::Values(
        LineCase{"horizontal_1", 1, 3, 4, 12, 4, rect(3, 4, 12, 4)},
        LineCase{"horizontal_reversed", 1, 12, 4, 3, 4, rect(3, 4, 12, 4)},
        LineCase{"horizontal_2", 2, 3, 4, 12, 4, rect(3, 4, 12, 5)},
        LineCase{"horizontal_3", 3, 3, 4, 12, 4, rect(3, 3, 12, 5)},
        LineCase{"vertical_1", 1, 6, 2, 6, 11, rect(6, 2, 6, 11)},
        LineCase{"vertical_2", 2, 6, 2, 6, 11, rect(6, 2, 7, 11)},
        LineCase{"vertical_3", 3, 6, 2, 6, 11, rect(5, 2, 7, 11)},
        LineCase{"diagonal_up", 1, 2, 3, 9, 10, diagonal(2, 3, 8, 1)},
        LineCase{"diagonal_down", 1, 2, 10, 9, 3, diagonal(2, 10, 8, -1)},
        LineCase{"single_pixel", 1, 5, 5, 5, 5, PixelSet{{5, 5}}},
        LineCase{"crossing_the_edge", 1, -4, 0, 3, 0, rect(0, 0, 3, 0)},
        LineCase{"from_far_outside", 1, INT_MIN, 7, INT_MAX, 7, rect(0, 7, 19, 7)},
        LineCase{"wholly_outside", 1, -50, -3, 80, -3, PixelSet{}},
        LineCase{"far_off_point", 1, INT_MAX, INT_MAX, INT_MAX, INT_MAX, PixelSet{}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(Canvas, AShallowLineHasOnePixelPerColumnAndItsEnds) {
    Raster raster(30, 10);
    raster.draw([] {
        cdForeground(CD_WHITE);
        // From (1, 2) to (25, 7) the line moves 24 columns and 5 rows, so it covers 25 columns,
        // with exactly one pixel in each.
        cdLine(1, 2, 25, 7);
    });
    const PixelSet s = raster.changed();
    EXPECT_TRUE(s.count({1, 2}));
    EXPECT_TRUE(s.count({25, 7}));
    for (int x = 1; x <= 25; ++x) {
        int in_column = 0;
        for (int y = 0; y < 10; ++y) in_column += s.count({x, y});
        EXPECT_EQ(in_column, 1) << "column " << x;
    }
    EXPECT_EQ(s.size(), 25u);
}

TEST(Canvas, NoAntialiasing) {
    Raster raster(40, 40);
    raster.draw([] {
        cdForeground(0xFFFFFF);
        cdLineWidth(3);
        cdLine(2, 5, 37, 31);
        cdMark(20, 10);
    });
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const long c = raster.at(x, y);
            EXPECT_TRUE(c == kBackground || c == 0xFFFFFF) << x << "," << y << " " << std::hex << c;
        }
}

// The mark at (14, 12) reaches 5 pixels in each direction. That gives arms from column 9 to 19 and
// row 7 to 17, and two diagonals of 11 pixels each. It is drawn one pixel wide whatever the line
// width, and it leaves the stored width unchanged.
TEST(Mark, IsAStarOfSizeTenOnePixelWide) {
    Raster raster(30, 30);
    raster.draw([] {
        cdForeground(0xFFFF00);
        cdLineWidth(4); // marks keep to one pixel
        cdMark(14, 12);
        EXPECT_EQ(cdLineWidth(CD_QUERY), 4);
    });
    PixelSet star = rect(9, 12, 19, 12);
    star.merge(rect(14, 7, 14, 17));
    star.merge(diagonal(9, 7, 11, 1));
    star.merge(diagonal(9, 17, 11, -1));
    EXPECT_EQ(raster.changed(), star);
    EXPECT_EQ(raster.at(9, 7), 0xFFFF00);
}

// A mark at the corner keeps only the parts of its arms that are inside the canvas, 6 pixels each.
// Marks whose centre is far outside draw nothing, even with INT_MAX and INT_MIN as coordinates.
TEST(Mark, IsCutAtTheCanvasEdge) {
    Raster raster(10, 10);
    raster.draw([] {
        cdForeground(CD_WHITE);
        cdMark(0, 0);
        cdMark(-1000, 5);
        cdMark(INT_MAX, INT_MIN);
    });
    PixelSet corner = rect(0, 0, 5, 0);
    corner.merge(rect(0, 0, 0, 5));
    corner.merge(diagonal(0, 0, 6, 1));
    EXPECT_EQ(raster.changed(), corner);
}

// An image of 4 x 3 whose pixel (x, y) has red 10 * x + 1, green 10 * y + 1 and blue 99.
struct Image {
    // Each pixel's colour encodes its own position. For example, pixel (3, 2) has red 31, green 21
    // and blue 99, which is 0x1F1563.
    static constexpr int w = 4, h = 3;
    std::vector<unsigned char> r, g, b;
    Image() : r(w * h), g(w * h), b(w * h, 99) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                r[y * w + x] = static_cast<unsigned char>(10 * x + 1);
                g[y * w + x] = static_cast<unsigned char>(10 * y + 1);
            }
    }
    static long colour(int x, int y) { return long{10 * x + 1} << 16 | long{10 * y + 1} << 8 | 99; }
};

struct PutCase {
    const char* name;
    // The image is drawn at x, y on the canvas with size w by h. The part of the image used runs
    // from xmin to xmax and from ymin to ymax, both inclusive.
    int x, y, w, h, xmin, xmax, ymin, ymax;
    // Canvas pixel -> image pixel it must show, for every pixel the call draws.
    std::vector<std::pair<Pixel, Pixel>> shown;
};

class PutImageTest : public testing::TestWithParam<PutCase> {};

// Checks that each listed canvas pixel shows its image pixel, and that no other canvas pixel
// changed.
TEST_P(PutImageTest, DrawsTheChosenPart) {
    const PutCase& c = GetParam();
    Image image;
    Raster raster(10, 8);
    raster.draw([&] {
        cdPutImageRectRGB(Image::w, Image::h, image.r.data(), image.g.data(), image.b.data(), c.x,
                          c.y, c.w, c.h, c.xmin, c.xmax, c.ymin, c.ymax);
    });
    PixelSet expected;
    for (const auto& [canvas_pixel, image_pixel] : c.shown) {
        expected.insert(canvas_pixel);
        EXPECT_EQ(raster.at(canvas_pixel.first, canvas_pixel.second),
                  Image::colour(image_pixel.first, image_pixel.second))
            << canvas_pixel.first << "," << canvas_pixel.second;
    }
    EXPECT_EQ(raster.changed(), expected);
}

// Maps all 12 image pixels one to one onto the canvas, offset by (x, y).
std::vector<std::pair<Pixel, Pixel>> whole_at(int x, int y) {
    std::vector<std::pair<Pixel, Pixel>> v;
    for (int j = 0; j < Image::h; ++j)
        for (int i = 0; i < Image::w; ++i) v.push_back({{x + i, y + j}, {i, j}});
    return v;
}

// These cases show a max of 0 meaning the last row or column, and a size of 0 meaning the image
// size. In "halved", columns 0 to 3 go into 2 canvas columns, which show image columns 1 and 3. In
// "doubled", three image rows (ymax 0 means the last row) fill two canvas rows, showing rows 0 and
// 2. A part outside the image, reversed bounds and negative values draw nothing.
INSTANTIATE_TEST_SUITE_P(
    PutImage, PutImageTest,
    testing::Values(
        PutCase{"zero_max_is_last_row_and_column", 0, 0, 4, 3, 0, 0, 0, 0, whole_at(0, 0)},
        PutCase{"explicit_bounds", 0, 0, 4, 3, 0, 3, 0, 2, whole_at(0, 0)},
        PutCase{"zero_size_is_the_image_size", 0, 0, 0, 0, 0, 0, 0, 0, whole_at(0, 0)},
        PutCase{"placed", 5, 4, 4, 3, 0, 0, 0, 0, whole_at(5, 4)},
        PutCase{"inner_part", 2, 1, 2, 1, 1, 2, 1, 1, {{{2, 1}, {1, 1}}, {{3, 1}, {2, 1}}}},
        PutCase{"zero_xmax_with_xmin", 0, 0, 1, 1, 3, 0, 2, 0, {{{0, 0}, {3, 2}}}},
        PutCase{"doubled",
                0,
                0,
                4,
                2,
                0,
                1,
                0,
                0,
                {{{0, 0}, {0, 0}}, {{1, 0}, {0, 0}}, {{2, 0}, {1, 0}}, {{3, 0}, {1, 0}},
                 {{0, 1}, {0, 2}}, {{1, 1}, {0, 2}}, {{2, 1}, {1, 2}}, {{3, 1}, {1, 2}}}},
        PutCase{"halved", 0, 0, 2, 1, 0, 3, 0, 1, {{{0, 0}, {1, 1}}, {{1, 0}, {3, 1}}}},
        PutCase{"cut_at_the_canvas", 8, 6, 4, 3, 0, 0, 0, 0,
                {{{8, 6}, {0, 0}}, {{9, 6}, {1, 0}}, {{8, 7}, {0, 1}}, {{9, 7}, {1, 1}}}},
        PutCase{"off_the_canvas", -10, 0, 4, 3, 0, 0, 0, 0, {}},
        PutCase{"xmin_past_xmax", 0, 0, 4, 3, 3, 1, 0, 0, {}},
        PutCase{"part_outside_the_image", 0, 0, 4, 3, 0, 4, 0, 0, {}},
        PutCase{"negative_min", 0, 0, 4, 3, -1, 0, 0, 0, {}},
        PutCase{"negative_size", 0, 0, -4, 3, 0, 0, 0, 0, {}}),
    [](const testing::TestParamInfo<PutCase>& info) { return info.param.name; });

TEST(PutImage, RefusesMissingPlanesAndEmptyImages) {
    Image image;
    Raster raster(6, 6);
    raster.draw([&] {
        // Three calls that must each draw nothing: one has a missing red plane, one a width of 0,
        // one a negative height.
        cdPutImageRectRGB(4, 3, nullptr, image.g.data(), image.b.data(), 0, 0, 0, 0, 0, 0, 0, 0);
        cdPutImageRectRGB(0, 3, image.r.data(), image.g.data(), image.b.data(), 0, 0, 0, 0, 0, 0, 0, 0);
        cdPutImageRectRGB(4, -3, image.r.data(), image.g.data(), image.b.data(), 0, 0, 0, 0, 0, 0, 0, 0);
    });
    EXPECT_TRUE(raster.changed().empty());
}

TEST(Canvas, DrawingGoesToTheActiveCanvasOnly) {
    Raster first(6, 6), second(6, 6);
    cdImageRGBData d1 = first.data(), d2 = second.data();
    cdCanvas* c1 = cdCreateCanvas(cdContextImageRGB(), &d1);
    cdCanvas* c2 = cdCreateCanvas(cdContextImageRGB(), &d2);
    ASSERT_TRUE(c1 && c2);
    cdActivate(c1);
    cdForeground(CD_WHITE);
    cdLine(0, 0, 0, 0);
    cdActivate(c2);
    // Attributes belong to each canvas, so the foreground set on c1 does not carry over to c2.
    EXPECT_EQ(cdForeground(CD_QUERY), CD_BLACK); // each canvas has its own attributes
    cdForeground(CD_WHITE);
    cdLine(5, 5, 5, 5);
    cdKillCanvas(c2); // the active one: nothing is active afterwards
    cdLine(1, 1, 1, 1);
    cdMark(3, 3);
    // Drawing after the active canvas is killed goes nowhere, and c1 does not become active again.
    // The image call reads first's planes but must not draw into them.
    cdPutImageRectRGB(6, 6, first.r.data(), first.g.data(), first.b.data(), 0, 0, 0, 0, 0, 0, 0, 0);
    cdKillCanvas(c1);
    EXPECT_EQ(first.changed(), (PixelSet{{0, 0}}));
    EXPECT_EQ(second.changed(), (PixelSet{{5, 5}}));
}

TEST(Canvas, WithoutAnActiveCanvasNothingHappens) {
    // Activating null fails. Without an active canvas, the setters return the defaults, black and
    // width 1.
    EXPECT_EQ(cdActivate(nullptr), CD_ERROR);
    cdLine(0, 0, 10, 10);
    cdMark(1, 1);
    EXPECT_EQ(cdForeground(0xFF), CD_BLACK);
    EXPECT_EQ(cdLineWidth(3), 1);
    cdKillCanvas(nullptr);
}

TEST(Canvas, BadDataIsRefused) {
    Raster raster(4, 4);
    cdImageRGBData no_plane = raster.data();
    no_plane.green = nullptr;
    cdImageRGBData empty = raster.data();
    empty.width = 0;
    cdImageRGBData too_big = raster.data();
    // A height of 40000 is refused before any drawing, so the 4 x 4 planes are never used past
    // their end.
    too_big.height = 40000;
    EXPECT_EQ(cdCreateCanvas(cdContextImageRGB(), nullptr), nullptr);
    EXPECT_EQ(cdCreateCanvas(cdContextImageRGB(), &no_plane), nullptr);
    EXPECT_EQ(cdCreateCanvas(cdContextImageRGB(), &empty), nullptr);
    EXPECT_EQ(cdCreateCanvas(cdContextImageRGB(), &too_big), nullptr);
    EXPECT_EQ(cdCreateCanvas(nullptr, &raster), nullptr);
}

// A context of another layer: starts white when it loads nothing and gets the finished picture
// as packed RGB, bottom row first.
struct Sink {
    int width = 3, height = 2;
    int kills = 0;
    std::vector<unsigned char> picture;
};

// Reports the sink's size, keeps the sink itself as the canvas state, and returns 1 to accept.
int sink_create(void* data, int* w, int* h, void** state) {
    auto* sink = static_cast<Sink*>(data);
    *w = sink->width;
    *h = sink->height;
    *state = sink;
    return 1;
}

// Copies w * h * 3 bytes of packed RGB, but only when a picture is passed.
void sink_kill(void* state, const unsigned char* rgb, int w, int h) {
    auto* sink = static_cast<Sink*>(state);
    ++sink->kills;
    if (rgb) sink->picture.assign(rgb, rgb + w * h * 3);
}

TEST(Context, AnotherLayerReceivesThePictureOnKill) {
    cdContext context = {sink_create, nullptr, sink_kill};
    Sink sink;
    cdCanvas* canvas = cdCreateCanvas(&context, &sink);
    ASSERT_NE(canvas, nullptr);
    cdActivate(canvas);
    cdForeground(0x123456);
    cdLine(2, 0, 2, 0);
    // Nothing reaches the sink before the canvas is killed.
    EXPECT_EQ(sink.kills, 0);
    cdKillCanvas(canvas);
    EXPECT_EQ(sink.kills, 1);
    std::vector<unsigned char> expected(3 * 2 * 3, 0xFF);
    // Bottom row first, so pixel (2, 0) is the third pixel and starts at byte (0 * 3 + 2) * 3 = 6.
    // The other 15 bytes stay white.
    expected[6] = 0x12, expected[7] = 0x34, expected[8] = 0x56;
    EXPECT_EQ(sink.picture, expected);
}

TEST(Context, ARefusedSizeReleasesTheState) {
    cdContext context = {sink_create, nullptr, sink_kill};
    Sink sink;
    // With a reported width of 0, creation fails. The kill callback still runs once, so the sink
    // can release its state, but it gets no picture.
    sink.width = 0;
    EXPECT_EQ(cdCreateCanvas(&context, &sink), nullptr);
    EXPECT_EQ(sink.kills, 1);
    EXPECT_TRUE(sink.picture.empty());
}

} // namespace
