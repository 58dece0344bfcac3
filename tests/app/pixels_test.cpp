// Palette expansion and grey conversion of the frame pump.
#include "app/app.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Palette entries are read as 0xRRGGBB and written over the buffer, which starts with one index
// byte per pixel and has room for three; index 2 gives 0x10, 0x20, 0x30.
TEST(ExpandPalette, TurnsIndicesIntoTheirColoursInPlace) {
    const long palette[3] = {0x000000, 0xFF8040, 0x102030};
    std::vector<unsigned char> data = {2, 1, 0, 1};
    data.resize(data.size() * 3, 0xEE);
    app_expand_palette(data.data(), 4, 3, palette, 3);
    const std::vector<unsigned char> expected = {0x10, 0x20, 0x30, 0xFF, 0x80, 0x40,
                                                 0x00, 0x00, 0x00, 0xFF, 0x80, 0x40};
    EXPECT_EQ(data, expected);
}

TEST(ExpandPalette, GreyPaletteGivesEqualChannels) {
    std::vector<long> grey(256);
    // Entry i is i << 16 | i << 8 | i, so index 200 gives 0xC8C8C8.
    for (int i = 0; i < 256; i++) grey[i] = (long)i << 16 | (long)i << 8 | i;
    std::vector<unsigned char> data(256 * 3);
    for (int i = 0; i < 256; i++) data[i] = (unsigned char)i;
    app_expand_palette(data.data(), 256, 3, grey.data(), 256);
    for (int i = 0; i < 256; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data[3 * i], i);
        EXPECT_EQ(data[3 * i + 1], i);
        EXPECT_EQ(data[3 * i + 2], i);
    }
}

// The first three bytes are the indices. Indices 2 and 255 are at or above the count of 2 and come
// out 0, 0, 0; index 1 gives 0, 255, 0.
TEST(ExpandPalette, IndicesBeyondThePaletteBecomeBlack) {
    const long palette[2] = {0xFFFFFF, 0x00FF00};
    std::vector<unsigned char> data = {1, 2, 255, 0, 0, 0, 0, 0, 0};
    app_expand_palette(data.data(), 3, 3, palette, 2);
    const std::vector<unsigned char> expected = {0, 255, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(data, expected);
}

// 300 entries exceed the 256 indices a byte can name; index 7 must still read its entry.
TEST(ExpandPalette, PaletteCountAboveRoomIsBounded) {
    std::vector<long> palette(300, 0x0A0B0C);
    std::vector<unsigned char> data = {7, 0, 0};
    app_expand_palette(data.data(), 1, 3, palette.data(), 300);
    EXPECT_EQ(data, (std::vector<unsigned char>{0x0A, 0x0B, 0x0C}));
}

struct GreyCase {
    unsigned char red, green, blue;
    unsigned char grey;
};

class MakeGrey : public ::testing::TestWithParam<GreyCase> {};

// Grey is 255 minus the truncated 0.587 * green, written to all three planes. Green 255 gives
// 149.685, truncated to 149, so 106; red and blue change nothing.
TEST_P(MakeGrey, UsesOnlyGreenInvertedInAllPlanes) {
    const GreyCase c = GetParam();
    unsigned char red[2] = {c.red, c.red}, green[2] = {c.green, c.green}, blue[2] = {c.blue, c.blue};
    app_make_grey(2, 1, red, green, blue);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(red[i], c.grey);
        EXPECT_EQ(green[i], c.grey);
        EXPECT_EQ(blue[i], c.grey);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, MakeGrey,
                         ::testing::Values(GreyCase{0, 255, 0, 106}, GreyCase{0, 0, 0, 255},
                                           GreyCase{255, 0, 255, 255}, GreyCase{255, 255, 255, 106},
                                           // 100 * 0.587 = 58.7, truncated to 58
                                           GreyCase{9, 100, 9, 197}));

// The cases imply weights of 0.2999, 0.587 and 0.114: red 100 gives 29.99, and white sums to
// 255.2295.
TEST(RgbToGrey, WeighsTheThreeChannels) {
    imImage *image = imImageCreate(4, 1, IM_GRAY, IM_BYTE);
    ASSERT_NE(image, nullptr);
    const unsigned char rgb[12] = {255, 255, 255, 0, 0, 0, 100, 0, 0, 10, 20, 30};
    app_rgb_to_grey(rgb, image);
    const unsigned char *grey = (const unsigned char *)image->data[0];
    EXPECT_EQ(grey[0], 255);  // 255.2295 truncated
    EXPECT_EQ(grey[1], 0);
    EXPECT_EQ(grey[2], 29);   // 29.99
    EXPECT_EQ(grey[3], 18);   // 2.999 + 11.74 + 3.42 = 18.159
    imImageDestroy(image);
}

}  // namespace
