// Image files: round trips of every written format, palette and grey images, multi-image files
// read by index, recordings, and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/im.h"
#include "tests/platform/imaging/imaging_support.h"

using namespace imtest;

namespace {

// With 61 pixels an RGB row is 183 bytes and a grey row 61, neither a multiple of 4, so any
// padding a format adds to a row would shift every later row of the read-back pixels.
constexpr int W = 61, H = 47; // odd on purpose: no row padding may leak through

// Pixels of a test image in a colour space, rows bottom-up, as written: a smooth pattern of at
// most 256 colours (lossless formats give it back exactly, lossy ones nearly).
std::vector<unsigned char> test_pixels(int space, int seed = 0) {
    std::vector<unsigned char> px;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // a and b step every 4 columns and every 3 rows; x at most 60 gives a = 15 * 17 = 255,
            // so a never wraps, while b wraps only through the seed (y = 46, seed 2 gives (255 +
            // 80) % 256 = 79).
            int a = (x / 4) * 17 % 256, b = ((y / 3) * 17 + seed * 40) % 256;
            switch (space) {
            case IM_RGB:
                px.push_back((unsigned char)a);
                px.push_back((unsigned char)b);
                // The seed also moves blue (200, 170, 140 for seeds 0, 1, 2), so every frame of a
                // recording differs in all three channels.
                px.push_back((unsigned char)(200 - seed * 30));
                break;
            // x / 8 and y / 6 both reach 7, so 7 + 7 * 8 = 63 is the largest index and all 64
            // palette entries are used.
            case IM_MAP: px.push_back((unsigned char)((x / 8 + y / 6 * 8 + seed) % 64)); break;
            case IM_GRAY: px.push_back((unsigned char)((a + b) / 2)); break;
            // Black-and-white pixels are 0 or 1 in 5 by 5 checker squares, which expected_rgb
            // turns into black or white.
            case IM_BINARY: px.push_back((unsigned char)(((x / 5 + y / 5 + seed) % 2))); break;
            }
        }
    return px;
}

// The palette of the palette test image: 64 distinct colours.
std::vector<long> test_palette() {
    std::vector<long> pal;
    // Red is i * 4, so no two entries are equal; i = 10 gives red 40, green 225 and blue 370 % 256
    // = 114, that is 0x28E172.
    for (long i = 0; i < 64; i++) pal.push_back(((i * 4) << 16) | ((255 - i * 3) << 8) | ((i * 37) % 256));
    return pal;
}

// The colours the test image shows, rows bottom-up.
std::vector<unsigned char> expected_rgb(int space, int seed = 0) {
    std::vector<unsigned char> px = test_pixels(space, seed), rgb;
    if (space == IM_RGB) return px;
    std::vector<long> pal = test_palette();
    for (unsigned char v : px) {
        // Grey value v becomes an equal triple, e.g. 0x80 gives 0x808080; binary 1 is white and 0
        // black; palette indices go through test_palette.
        long c = space == IM_MAP ? pal[v] : space == IM_GRAY ? v * 0x010101L : (v ? 0xFFFFFFL : 0);
        // Each shift takes one byte of the 0xRRGGBB value and the cast keeps its low 8 bits.
        rgb.push_back((unsigned char)(c >> 16));
        rgb.push_back((unsigned char)(c >> 8));
        rgb.push_back((unsigned char)c);
    }
    return rgb;
}

// Writes one image of the test picture; palette images through imFileSaveImage, so that the
// palette goes with them.
int write_test_image(imFile *file, int space, int seed = 0) {
    std::vector<unsigned char> px = test_pixels(space, seed);
    if (space == IM_MAP) {
        imImage *image = imImageCreate(W, H, IM_MAP, IM_BYTE);
        // The image made by imImageCreate holds one plane of W * H bytes, which is exactly what
        // test_pixels gives for IM_MAP.
        std::memcpy(image->data[0], px.data(), px.size());
        std::vector<long> pal = test_palette();
        std::copy(pal.begin(), pal.end(), image->palette);
        // Replaces the 256 entries imImageCreate gives a palette image (see ImageTest) with the 64
        // the test palette has.
        image->palette_count = (int)pal.size();
        int error = imFileSaveImage(file, image);
        // The image is freed whether or not the save worked; only its error code goes back.
        imImageDestroy(image);
        return error;
    }
    // test_pixels interleaves RGB as r, g, b per pixel, hence IM_PACKED; the other spaces are one
    // byte per pixel and go as they are.
    int mode = space == IM_RGB ? (IM_RGB | IM_PACKED) : space;
    int error = imFileWriteImageInfo(file, W, H, mode, IM_BYTE);
    // Stops before the data when the header is refused, so the refusal tests see IM_ERR_DATA from
    // imFileWriteImageInfo itself.
    if (error != IM_ERR_NONE) return error;
    return imFileWriteImageData(file, px.data());
}

const char *space_name(int space) {
    // The colour space value indexes this table directly, as it also indexes Case::refuses, so the
    // order must follow IM_RGB through IM_BINARY.
    static const char *names[] = {"RGB", "MAP", "GRAY", "BINARY"};
    return names[space];
}

// One row per writable format, driving the round-trip, recording and failure tests.
struct Case {
    const char *format;
    const char *extension;
    double max_mean; // allowed mean difference per sample: 0 for lossless formats
    bool multi;      // holds many images
    // Indexed by colour space value; a refused write must return IM_ERR_DATA and the file is then
    // not read back.
    bool refuses[4];  // colour spaces the format cannot hold
};

// Every writable format. Lossy formats: JPEG and AVI (MJPEG; AVI with 4:2:0 colour, which
// blurs the colour at the test images' sharp edges).
const Case cases[] = {
    {"AVI", ".avi", 8, true, {false, false, false, false}},
    {"BMP", ".bmp", 0, false, {false, false, false, false}},
    {"GIF", ".gif", 0, true, {false, false, false, false}},
    {"JPEG", ".jpg", 2, false, {false, true, false, true}},
    {"PNG", ".png", 0, false, {false, false, false, false}},
    {"PNM", ".pnm", 0, false, {false, true, false, false}},
    {"TGA", ".tga", 0, false, {false, false, false, true}},
    {"TIFF", ".tif", 0, true, {false, false, false, false}},
};

void expect_close(const std::vector<unsigned char> &got, const std::vector<unsigned char> &want,
                  const Case &c) {
    // difference gives 1000 for arrays of unequal size or no data, so a wrong pixel count fails in
    // both branches.
    Difference d = difference(got, want);
    if (c.max_mean == 0) {
        EXPECT_EQ(d.max, 0) << "lossless";
    } else {
        // Lossy formats are judged by the mean only, so single samples may differ by more than
        // max_mean.
        EXPECT_LE(d.mean, c.max_mean);
    }
}

class FileTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests, so AVI is registered for every test here, including the
    // format list check.
    static void SetUpTestSuite() { imFormatRegisterAVI(); }
    // Built anew for each test, so each test writes into a fresh temporary folder that is removed
    // afterwards.
    ScratchDir dir;
};

} // namespace

TEST_F(FileTest, FormatListHoldsExactlyTheWritableFormats) {
    char *names[50] = {};
    int count = 0;
    imFormatList(names, &count);
    // With the count equal to the 8 cases and each case found below, the list can hold nothing but
    // these 8 names.
    ASSERT_EQ(count, (int)std::size(cases));
    EXPECT_STREQ(names[0], "AVI");
    for (const Case &c : cases)
        EXPECT_TRUE(std::any_of(names, names + count, [&](char *n) { return std::strcmp(n, c.format) == 0; }))
            << c.format;
}

// 8 formats by 4 colour spaces give 32 files, each with its own name in the scratch folder.
TEST_F(FileTest, EveryFormatWritesEveryColourModeItCanHoldAndReadsItBack) {
    for (const Case &c : cases)
        for (int space = IM_RGB; space <= IM_BINARY; space++) {
            SCOPED_TRACE(std::string(c.format) + " " + space_name(space));
            std::string name = dir.file(std::string("rt_") + c.format + space_name(space) + c.extension);
            // Starts at -1 so that an imFileNew that never sets the code fails the check below.
            int error = -1;
            imFile *file = imFileNew(name.c_str(), c.format, &error);
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(error, IM_ERR_NONE);
            error = write_test_image(file, space);
            // Closed before the error is judged, so refused files are closed too.
            imFileClose(file);
            if (c.refuses[space]) {
                EXPECT_EQ(error, IM_ERR_DATA);
                continue;
            }
            ASSERT_EQ(error, IM_ERR_NONE);

            int count = 0;
            std::vector<ReadBack> images = read_all(name, &count);
            // Exactly one image, even for formats that can hold many.
            ASSERT_EQ(count, 1);
            const ReadBack &r = images[0];
            ASSERT_EQ(r.error, IM_ERR_NONE);
            EXPECT_EQ(r.width, W);
            EXPECT_EQ(r.height, H);
            expect_close(r.rgb, expected_rgb(space), c);
        }
}

TEST_F(FileTest, PaletteGreyAndBinaryImagesArriveAsIndexBytesWithTheirPalette) {
    struct Expect {
        const char *format;
        int space;
        // GIF gives a grey image back as a palette image, hence a separate expected space.
        int read_space; // how the format gives it back
    };
    const Expect table[] = {
        {"PNG", IM_MAP, IM_MAP},      {"PNG", IM_GRAY, IM_GRAY},   {"PNG", IM_BINARY, IM_BINARY},
        {"TIFF", IM_MAP, IM_MAP},     {"TIFF", IM_GRAY, IM_GRAY},  {"TIFF", IM_BINARY, IM_BINARY},
        {"BMP", IM_MAP, IM_MAP},      {"GIF", IM_MAP, IM_MAP},     {"GIF", IM_GRAY, IM_MAP},
        {"PNM", IM_GRAY, IM_GRAY},    {"PNM", IM_BINARY, IM_BINARY},
    };
    for (const Expect &e : table) {
        SCOPED_TRACE(std::string(e.format) + " " + space_name(e.space));
        std::string name = dir.file(std::string("idx_") + e.format + space_name(e.space));
        imFile *file = imFileNew(name.c_str(), e.format, nullptr);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(write_test_image(file, e.space), IM_ERR_NONE);
        imFileClose(file);

        std::vector<ReadBack> images = read_all(name);
        ASSERT_EQ(images.size(), 1u);
        const ReadBack &r = images[0];
        // The low byte is the colour space; flags such as IM_PACKED sit above it.
        EXPECT_EQ(r.color_mode & 0xFF, e.read_space);
        // read_image reads one byte per pixel for palette, grey and binary images.
        EXPECT_EQ(r.raw.size(), (size_t)W * H); // one byte per pixel
        // All formats in the table are lossless, so the colours must match exactly.
        EXPECT_EQ(r.rgb, expected_rgb(e.space));
        // For palette images only the colours are compared, so a format may store other index
        // values as long as its palette matches.
        if (e.read_space == e.space && e.space != IM_MAP) {
            // Grey and black-and-white keep their own index values.
            EXPECT_EQ(r.raw, test_pixels(e.space));
        }
    }
}

TEST_F(FileTest, RgbArrivesPackedOrInPlanesBottomUp) {
    std::string name = dir.file("planes.png");
    imFile *file = imFileNew(name.c_str(), "PNG", nullptr);
    ASSERT_EQ(write_test_image(file, IM_RGB), IM_ERR_NONE);
    imFileClose(file);

    file = imFileOpen(name.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(imFileReadImageInfo(file, 0, nullptr, nullptr, nullptr, nullptr), IM_ERR_NONE);
    std::vector<unsigned char> planes((size_t)W * H * 3);
    // Without IM_PACKED the data comes as three planes: all red, then all green, then all blue.
    ASSERT_EQ(imFileReadImageData(file, planes.data(), 1, IM_RGB), IM_ERR_NONE);
    imFileClose(file);
    std::vector<unsigned char> packed = test_pixels(IM_RGB);
    for (size_t i = 0; i < (size_t)W * H; i++)
        for (size_t c = 0; c < 3; c++) ASSERT_EQ(planes[c * W * H + i], packed[3 * i + c]);

    long palette[256];
    // Starts at -1 so that only an explicit 0 written by imFileGetPalette passes.
    int count = -1;
    file = imFileOpen(name.c_str(), nullptr);
    imFileReadImageInfo(file, 0, nullptr, nullptr, nullptr, nullptr);
    imFileGetPalette(file, palette, &count);
    EXPECT_EQ(count, 0) << "an RGB image has no palette";
    imFileClose(file);
}

TEST_F(FileTest, ThreeFrameRecordingsReadBackAsThreeImagesByIndexWithWrapAround) {
    for (const char *format : {"TIFF", "GIF", "AVI"}) {
        SCOPED_TRACE(format);
        // Each of the three formats is in cases, so the found row can be dereferenced; it supplies
        // the extension and the allowed difference.
        const Case &c = *std::find_if(std::begin(cases), std::end(cases),
                                      [&](const Case &k) { return std::strcmp(k.format, format) == 0; });
        std::string name = dir.file(std::string("rec_") + format + c.extension);
        int error = -1;
        imFile *file = imFileNew(name.c_str(), format, &error);
        ASSERT_NE(file, nullptr);
        // Frame number doubles as seed, so frame k must read back as expected_rgb(IM_RGB, k).
        for (int frame = 0; frame < 3; frame++) ASSERT_EQ(write_test_image(file, IM_RGB, frame), IM_ERR_NONE);
        int written = 0;
        // The count of images is asked while the file is still being written.
        imFileGetInfo(file, nullptr, nullptr, &written);
        EXPECT_EQ(written, 3);
        imFileClose(file);

        file = imFileOpen(name.c_str(), &error);
        ASSERT_NE(file, nullptr);
        char fmt[10] = {}, compression[20] = {};
        int count = 0;
        imFileGetInfo(file, fmt, compression, &count);
        EXPECT_STREQ(fmt, format);
        ASSERT_EQ(count, 3);
        // Playback order with wrap-around, then a jump back and image 0's size in between.
        for (int index : {0, 1, 2, 0, 1, 2, 1, 0, 2}) {
            SCOPED_TRACE(index);
            ReadBack r = read_image(file, index);
            ASSERT_EQ(r.error, IM_ERR_NONE);
            expect_close(r.rgb, expected_rgb(IM_RGB, index), c);
            int w0 = 0, h0 = 0;
            // Reading image 0's header between images checks that going back to image 0 does not
            // disturb reading the next requested image.
            ASSERT_EQ(imFileReadImageInfo(file, 0, &w0, &h0, nullptr, nullptr), IM_ERR_NONE);
            EXPECT_EQ(w0, W);
            EXPECT_EQ(h0, H);
        }
        // Indices outside 0..2, above and below, are refused with IM_ERR_DATA.
        EXPECT_EQ(imFileReadImageInfo(file, 3, nullptr, nullptr, nullptr, nullptr), IM_ERR_DATA);
        EXPECT_EQ(imFileReadImageInfo(file, -1, nullptr, nullptr, nullptr, nullptr), IM_ERR_DATA);
        imFileClose(file);
    }
}

TEST_F(FileTest, TiffPagesKeepTheirOwnSizesAndColourModes) {
    std::string name = dir.file("pages.tif");
    imFile *file = imFileNew(name.c_str(), "TIFF", nullptr);
    ASSERT_EQ(write_test_image(file, IM_RGB), IM_ERR_NONE);
    ASSERT_EQ(write_test_image(file, IM_GRAY), IM_ERR_NONE);
    // A 10 by 4 grey page of value 7, unlike both pages before it in size.
    std::vector<unsigned char> small(10 * 4, 7);
    ASSERT_EQ(imFileWriteImageInfo(file, 10, 4, IM_GRAY, IM_BYTE), IM_ERR_NONE);
    ASSERT_EQ(imFileWriteImageData(file, small.data()), IM_ERR_NONE);
    imFileClose(file);

    std::vector<ReadBack> pages = read_all(name);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].color_mode, IM_RGB);
    EXPECT_EQ(pages[1].color_mode, IM_GRAY);
    EXPECT_EQ(pages[2].width, 10);
    EXPECT_EQ(pages[2].height, 4);
    // Compares raw bytes: 40 bytes, one per pixel, all 7.
    EXPECT_EQ(pages[2].raw, small);
}

TEST_F(FileTest, WritesThatCannotBeHeldAreRefusedWithAnErrorCode) {
    std::string png = dir.file("refuse.png");
    imFile *file = imFileNew(png.c_str(), "PNG", nullptr);
    ASSERT_NE(file, nullptr);
    // Data type 1 is not IM_BYTE.
    EXPECT_EQ(imFileWriteImageInfo(file, W, H, IM_RGB | IM_PACKED, 1), IM_ERR_DATA) << "not bytes";
    EXPECT_EQ(imFileWriteImageInfo(file, W, H, 9, IM_BYTE), IM_ERR_DATA) << "unknown colour space";
    EXPECT_EQ(imFileWriteImageInfo(file, 0, H, IM_GRAY, IM_BYTE), IM_ERR_DATA);
    // 100000 by 100000 is 10^10 pixels, too many to accept.
    EXPECT_EQ(imFileWriteImageInfo(file, 100000, 100000, IM_GRAY, IM_BYTE), IM_ERR_DATA);
    std::vector<unsigned char> px = test_pixels(IM_GRAY);
    // No header has been accepted yet, so there is nothing the data could belong to.
    EXPECT_EQ(imFileWriteImageData(file, px.data()), IM_ERR_DATA) << "nothing declared";
    // After all those refusals a proper write still succeeds, so a refusal leaves the file usable.
    ASSERT_EQ(write_test_image(file, IM_GRAY), IM_ERR_NONE);
    EXPECT_EQ(imFileWriteImageInfo(file, W, H, IM_GRAY, IM_BYTE), IM_ERR_DATA) << "one image per file";
    imFileClose(file);

    std::string avi = dir.file("refuse.avi");
    file = imFileNew(avi.c_str(), "AVI", nullptr);
    ASSERT_EQ(write_test_image(file, IM_RGB), IM_ERR_NONE);
    // Two columns wider than the first frame.
    EXPECT_EQ(imFileWriteImageInfo(file, W + 2, H, IM_RGB | IM_PACKED, IM_BYTE), IM_ERR_DATA)
        << "a video keeps its frame size";
    imFileClose(file);

    int error = IM_ERR_NONE;
    EXPECT_EQ(imFileNew(dir.file("x.xyz").c_str(), "XYZ", &error), nullptr);
    EXPECT_EQ(error, IM_ERR_FORMAT);
    // A reading file takes no images and a written one gives none.
    file = imFileOpen(png.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    // Any error code will do here, not a particular one.
    EXPECT_NE(imFileWriteImageInfo(file, W, H, IM_GRAY, IM_BYTE), IM_ERR_NONE);
    imFileClose(file);
}

TEST_F(FileTest, FailedCreationsAndWritesReportTheirErrorCodes) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        int error = IM_ERR_NONE;
        // The folder does not exist, so creation fails before any format code writes.
        std::string missing = dir.file("no_such_folder/out") + c.extension;
        EXPECT_EQ(imFileNew(missing.c_str(), c.format, &error), nullptr);
        EXPECT_EQ(error, IM_ERR_OPEN);

        // A full disk: the creation or a write says so (a video may hold a frame back).
        error = IM_ERR_NONE;
        // Writing to /dev/full fails on Linux with no space left, which must come back as
        // IM_ERR_ACCESS unless creation itself already fails.
        imFile *file = imFileNew("/dev/full", c.format, &error);
        if (!file) {
            EXPECT_NE(error, IM_ERR_NONE);
            continue;
        }
        int written = write_test_image(file, IM_RGB);
        // Single-image formats get one write; multi-image formats up to four in all, stopping at
        // the first error.
        for (int i = 0; written == IM_ERR_NONE && c.multi && i < 3; i++)
            written = write_test_image(file, IM_RGB, i);
        EXPECT_EQ(written, IM_ERR_ACCESS);
        imFileClose(file);
    }
}

TEST_F(FileTest, SavedGreyImageIsWrittenUnchanged) {
    imImage *image = imImageCreate(W, H, IM_GRAY, IM_BYTE);
    ASSERT_NE(image, nullptr);
    std::string name = dir.file("grey.tif");
    imFile *file = imFileNew(name.c_str(), "TIFF", nullptr);
    ASSERT_EQ(imFileSaveImage(file, image), IM_ERR_NONE);
    imFileClose(file);
    std::vector<ReadBack> images = read_all(name);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].color_mode, IM_GRAY);
    // A freshly created image is all zero, so the saved grey page must be W * H zero bytes.
    EXPECT_EQ(images[0].raw, std::vector<unsigned char>((size_t)W * H, 0));
    imImageDestroy(image);
}

TEST(ImageTest, CreatesZeroedImagesWithTheirPlanes) {
    struct Row {
        int space, depth, palette_count;
    };
    // Each row gives the plane count and palette size a new image of that space must have.
    for (Row r : {Row{IM_GRAY, 1, 256}, Row{IM_RGB, 3, 0}, Row{IM_MAP, 1, 256}, Row{IM_BINARY, 1, 2}}) {
        imImage *image = imImageCreate(7, 5, r.space, IM_BYTE);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 7);
        EXPECT_EQ(image->height, 5);
        EXPECT_EQ(image->color_space, r.space);
        EXPECT_EQ(image->data_type, IM_BYTE);
        EXPECT_EQ(image->depth, r.depth);
        EXPECT_EQ(image->palette_count, r.palette_count);
        for (int p = 0; p < r.depth; p++) {
            auto *plane = static_cast<unsigned char *>(image->data[p]);
            // 7 by 5 is 35 bytes per plane, all zero.
            EXPECT_EQ(std::count(plane, plane + 35, 0), 35);
        }
        imImageDestroy(image);
    }
    EXPECT_EQ(imImageCreate(0, 5, IM_GRAY, IM_BYTE), nullptr);
    EXPECT_EQ(imImageCreate(5, -1, IM_GRAY, IM_BYTE), nullptr);
    EXPECT_EQ(imImageCreate(5, 5, 7, IM_BYTE), nullptr);
    // Data type 3 is not IM_BYTE.
    EXPECT_EQ(imImageCreate(5, 5, IM_GRAY, 3), nullptr);
    // 2^20 by 2^20 is 2^40 pixels, refused rather than allocated.
    EXPECT_EQ(imImageCreate(1 << 20, 1 << 20, IM_GRAY, IM_BYTE), nullptr);
    // Destroying null must simply return.
    imImageDestroy(nullptr);
}

TEST(ImageTest, ColorDecodeSplitsRgb) {
    unsigned char r = 0, g = 0, b = 0;
    imColorDecode(&r, &g, &b, 0x123456);
    EXPECT_EQ(r, 0x12);
    EXPECT_EQ(g, 0x34);
    EXPECT_EQ(b, 0x56);
    // The top byte 0x7F is dropped; only the low 24 bits give r, g and b.
    imColorDecode(&r, &g, &b, 0x7FABCDEFL); // bits above the colour are ignored
    EXPECT_EQ(r, 0xAB);
    EXPECT_EQ(g, 0xCD);
    EXPECT_EQ(b, 0xEF);
}

TEST_F(FileTest, CommonVideoContainersPlayAsNumberedImages) {
    // std::system returns non-zero when the ffmpeg program cannot be run, and the test is then
    // skipped.
    if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program to make the videos";
    struct Container {
        const char *extension, *codec, *format;
    };
    for (Container c : {Container{".mp4", "mpeg4", "MOV"}, Container{".mov", "mpeg4", "MOV"},
                        Container{".mkv", "ffv1", "MKV"}}) {
        SCOPED_TRACE(c.extension);
        std::string name = dir.file(std::string("clip") + c.extension);
        // A generated, moving test picture of 64 by 48 at 10 frames per second, cut to 4 frames.
        std::string command = std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 4 -c:v ") +
                              c.codec + " '" + name + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        imFile *file = imFileOpen(name.c_str(), nullptr);
        ASSERT_NE(file, nullptr);
        char format[10] = {};
        int count = 0;
        imFileGetInfo(file, format, nullptr, &count);
        // MP4 and MOV files both report MOV.
        EXPECT_STREQ(format, c.format);
        EXPECT_EQ(count, 4);
        std::vector<ReadBack> frames;
        // Indices 0 to 3, then 0 and 1 again after the wrap; all are read before the file is
        // closed.
        for (int index : {0, 1, 2, 3, 0, 1}) frames.push_back(read_image(file, index));
        imFileClose(file);
        for (const ReadBack &r : frames) {
            ASSERT_EQ(r.error, IM_ERR_NONE);
            EXPECT_EQ(r.width, 64);
            EXPECT_EQ(r.height, 48);
            EXPECT_EQ(r.color_mode, IM_RGB);
        }
        // A largest difference of 0 means image 0 read again is identical to its first read.
        EXPECT_LE(difference(frames[4].rgb, frames[0].rgb).max, 0) << "image 0 again after the wrap";
        EXPECT_LE(difference(frames[5].rgb, frames[1].rgb).max, 0);
        // The generated picture moves, so consecutive images differ somewhere.
        EXPECT_GT(difference(frames[1].rgb, frames[0].rgb).mean, 0) << "the images move";
    }
}
