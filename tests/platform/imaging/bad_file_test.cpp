// Bad files: empty, truncated, corrupt, of another kind under a known extension, of absurd
// size; and random and mutated files fed to open, info and read. Each gives an error code or
// images within bounds, never a crash, a hang or a read outside a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "platform/imaging/im.h"
#include "tests/platform/imaging/imaging_support.h"

using namespace imtest;

namespace {

// Opens and reads every image (at most a few); true when the file opened.
bool open_and_read(const std::string &name, int *open_error = nullptr) {
    int error = -1;
    imFile *file = imFileOpen(name.c_str(), &error);
    // The code reaches the caller before any check, whether or not the file opened; -1 stays if
    // imFileOpen never set it.
    if (open_error) *open_error = error;
    // A refused file must come with a non-zero code, and false then tells the caller that nothing
    // was read.
    if (!file) {
        EXPECT_NE(error, IM_ERR_NONE) << name;
        return false;
    }
    EXPECT_EQ(error, IM_ERR_NONE);
    int count = -1;
    char format[10], compression[20];
    // The name buffers hold 10 and 20 bytes, so the checks below require each name to end inside
    // its buffer, at most 9 and 19 characters.
    imFileGetInfo(file, format, compression, &count);
    EXPECT_GE(count, 1);
    EXPECT_LT(std::strlen(format), sizeof format);
    EXPECT_LT(std::strlen(compression), sizeof compression);
    // At most the first four images are read, which bounds the time spent on a file that claims a
    // huge count. An image that fails to read is allowed, but one that reads must have a positive
    // size and at most 1 << 26 = 67,108,864 pixels.
    for (int i = 0; i < count && i < 4; i++) {
        ReadBack r = read_image(file, i);
        if (r.error != IM_ERR_NONE) continue;
        EXPECT_GT(r.width, 0);
        EXPECT_GT(r.height, 0);
        EXPECT_LE((long long)r.width * r.height, 1LL << 26);
    }
    // Wrapping back to the first image after reading on.
    int w = 0, h = 0;
    // The last two outputs are passed as null and the result is not checked; only a crash or a
    // hang would fail here.
    imFileReadImageInfo(file, 0, &w, &h, nullptr, nullptr);
    imFileClose(file);
    return true;
}

// A valid file of the format, for truncating and mutating.
std::string make_valid(const ScratchDir &dir, const char *format, const char *extension, int frames) {
    // Each format gets its own name in the scratch directory, so files made for different kinds in
    // one test do not overwrite each other.
    std::string name = dir.file(std::string("valid_") + format + extension);
    imFile *file = imFileNew(name.c_str(), format, nullptr);
    EXPECT_NE(file, nullptr);
    // On failure the name is still returned, and the callers' size assertions on the bytes they
    // read then stop the test.
    if (!file) return name;
    const int w = 40, h = 30;
    for (int f = 0; f < frames; f++) {
        std::vector<unsigned char> px((size_t)w * h * 3);
        // The pattern shifts by 50 per frame, so the frames of a multi-image file differ, and i *
        // 7 varies the values along each row.
        for (size_t i = 0; i < px.size(); i++) px[i] = (unsigned char)(i * 7 + f * 50);
        EXPECT_EQ(imFileWriteImageInfo(file, w, h, IM_RGB | IM_PACKED, IM_BYTE), IM_ERR_NONE);
        EXPECT_EQ(imFileWriteImageData(file, px.data()), IM_ERR_NONE);
    }
    imFileClose(file);
    return name;
}

// One format under test: its name for imFileNew, the extension used for every file made from it,
// and how many images make_valid writes.
struct Kind {
    const char *format, *extension;
    int frames;
};
// AVI, GIF and TIFF get three frames, so their readers are given more than one index; the rest get
// one.
const Kind kinds[] = {{"AVI", ".avi", 3}, {"GIF", ".gif", 3},  {"TIFF", ".tif", 3}, {"PNG", ".png", 1},
                      {"JPEG", ".jpg", 1}, {"BMP", ".bmp", 1}, {"PNM", ".ppm", 1},  {"TGA", ".tga", 1}};

// Stores v little-endian, so 0x01020304 is written as 04 03 02 01.
void put32(std::vector<unsigned char> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (8 * i));
}
// Stores v big-endian, so 0x01020304 is written as 01 02 03 04.
void put32be(std::vector<unsigned char> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

// A little-endian TIFF of one grey strip that claims the given size but holds 10 bytes.
std::vector<unsigned char> tiff_claiming(uint32_t width, uint32_t height) {
    // 'II' marks a little-endian file and 42 is the TIFF magic number; the first directory starts
    // at offset 8, right after this header.
    std::vector<unsigned char> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Tag and type of each directory entry: width, height, bits per sample, compression,
    // photometric interpretation, strip offsets, rows per strip and strip byte counts. Type 3 is
    // SHORT and type 4 is LONG.
    const uint16_t entries[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3}, {273, 4}, {278, 4}, {279, 4}};
    // Matching values: 8-bit samples, no compression, photometric 1 for grey, and one strip at
    // offset 200 that spans all rows and holds 10 bytes.
    const uint32_t values[] = {width, height, 8, 1, 1, 200, height, 10};
    // The entry count, 8, as a little-endian 16-bit number.
    b.push_back(8);
    b.push_back(0);
    // Each 12-byte entry holds tag, type, a count of 1 and the value. A SHORT written by put32
    // lands in the low two bytes, which is where a little-endian file keeps it.
    for (int i = 0; i < 8; i++) {
        size_t at = b.size();
        b.resize(at + 12, 0);
        b[at] = (unsigned char)entries[i][0];
        b[at + 1] = (unsigned char)(entries[i][0] >> 8);
        b[at + 2] = (unsigned char)entries[i][1];
        b[at + 4] = 1;
        put32(b, at + 8, values[i]);
    }
    b.resize(b.size() + 4, 0); // no next directory
    // The directory ends at 8 + 2 + 8 * 12 + 4 = 110 bytes. Filling up to 210 with 0x55 puts the
    // 10 strip bytes at 200 to 209, far fewer than any claimed size needs; 8000 x 9000 would need
    // 72,000,000.
    b.resize(210, 0x55);
    return b;
}

class BadFileTest : public ::testing::Test {
protected:
    // Registers AVI once before the suite's first test, because kinds includes AVI and the tests
    // make and open such files.
    static void SetUpTestSuite() { imFormatRegisterAVI(); }
    // A fixture member, so each test gets its own ScratchDir object.
    ScratchDir dir;
};

} // namespace

TEST_F(BadFileTest, MissingEmptyAndForeignFilesGiveAnErrorCode) {
    // Starts at IM_ERR_NONE, so the expectation below shows that the failed open stored
    // IM_ERR_OPEN.
    int error = IM_ERR_NONE;
    EXPECT_EQ(imFileOpen(dir.file("missing.png").c_str(), &error), nullptr);
    EXPECT_EQ(error, IM_ERR_OPEN);
    EXPECT_EQ(imFileOpen(nullptr, &error), nullptr);
    EXPECT_FALSE(open_and_read(dir.file(""))) << "a folder";

    // Plain text under every extension, so each reader must reject the file by its content and not
    // by its name.
    const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e', '\n'};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.format);
        std::string empty = dir.file(std::string("empty") + k.extension);
        write_bytes(empty, {});
        EXPECT_FALSE(open_and_read(empty));
        std::string foreign = dir.file(std::string("text") + k.extension);
        write_bytes(foreign, text);
        EXPECT_FALSE(open_and_read(foreign));
    }
    // Devices and pipes are no image files, whatever they are called.
    EXPECT_EQ(imFileOpen("/dev/zero", &error), nullptr);
    EXPECT_NE(error, IM_ERR_NONE);
    std::string fifo = dir.file("pipe.avi");
    // With no writer on the pipe, a blocking open for reading would wait forever, so the refusal
    // must come without that. The assertion stops the test if the pipe cannot be made.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(imFileOpen(fifo.c_str(), &error), nullptr);
    EXPECT_NE(error, IM_ERR_NONE);
    // A TIFF header with nothing behind it.
    std::string header = dir.file("header.tif");
    // Only the 8-byte header, whose directory offset 8 points at the end of the file.
    write_bytes(header, {'I', 'I', 42, 0, 8, 0, 0, 0});
    EXPECT_FALSE(open_and_read(header));
    // Another kind under a known extension: a PNG named .avi still opens as what it is.
    std::string png = make_valid(dir, "PNG", ".png", 1);
    std::string disguised = dir.file("png.avi");
    write_bytes(disguised, read_bytes(png));
    // Either outcome is accepted; only a crash, a hang or a bad read would fail here.
    open_and_read(disguised);
}

TEST_F(BadFileTest, TruncatedFilesGiveAnErrorCodeOrWhatTheyHold) {
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.format);
        std::vector<unsigned char> bytes = read_bytes(make_valid(dir, k.format, k.extension, k.frames));
        // More than 64 bytes keeps every cut shorter than the whole file. For a file of 900 bytes
        // the cuts are 1, 8, 16, 40, 300, 450 and 899.
        ASSERT_GT(bytes.size(), 64u);
        for (size_t keep : {size_t(1), size_t(8), size_t(16), size_t(40), bytes.size() / 3, bytes.size() / 2,
                            bytes.size() - 1}) {
            SCOPED_TRACE(keep);
            // The same name is rewritten for each cut.
            std::string name = dir.file(std::string("cut") + k.extension);
            write_bytes(name, std::vector<unsigned char>(bytes.begin(), bytes.begin() + keep));
            bool opened = open_and_read(name);
            // Files of 16 bytes or fewer must be refused. Longer cuts may open and yield the
            // images that survive.
            if (keep <= 16) {
                EXPECT_FALSE(opened);
            }
        }
    }
}

TEST_F(BadFileTest, AbsurdDimensionsAreRefused) {
    std::vector<unsigned char> png = read_bytes(make_valid(dir, "PNG", ".png", 1));
    std::vector<unsigned char> bmp = read_bytes(make_valid(dir, "BMP", ".bmp", 1));
    // This leaves room for the fields overwritten below. PNG width and height sit big-endian at 16
    // and 20, in IHDR after the 8-byte signature and the chunk's length and type. BMP keeps them
    // little-endian at 18 and 22, after the 14-byte file header and the 4-byte header size.
    ASSERT_GT(png.size(), 24u);
    ASSERT_GT(bmp.size(), 26u);
    struct Claim {
        uint32_t width, height;
    };
    // Every claim is either zero wide or above 1 << 26 pixels; even the smallest, 8000 x 9000, is
    // 72,000,000.
    for (Claim c : {Claim{1000000, 1000000}, Claim{0x7FFFFFFF, 2}, Claim{100000, 100000}, Claim{0, 30},
                    Claim{40000, 40000}, Claim{8000, 9000}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Each claim starts from a fresh copy of the valid bytes.
        std::vector<unsigned char> p = png;
        put32be(p, 16, c.width);
        put32be(p, 20, c.height);
        write_bytes(dir.file("huge.png"), p);
        EXPECT_FALSE(open_and_read(dir.file("huge.png")));

        std::vector<unsigned char> b = bmp;
        put32(b, 18, c.width);
        put32(b, 22, c.height);
        write_bytes(dir.file("huge.bmp"), b);
        EXPECT_FALSE(open_and_read(dir.file("huge.bmp")));

        // The TIFF states the same size directly in its directory.
        write_bytes(dir.file("huge.tif"), tiff_claiming(c.width, c.height));
        EXPECT_FALSE(open_and_read(dir.file("huge.tif")));
    }
}

TEST_F(BadFileTest, RandomAndMutatedFilesNeverBreakTheReader) {
    // A fixed seed feeds the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(20240611);
    // below(n) gives 0 to n - 1 and needs n > 0; every call here passes a non-empty size or a
    // constant.
    auto below = [&](size_t n) { return (size_t)(rng() % n); };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.format);
        const std::vector<unsigned char> seed = read_bytes(make_valid(dir, k.format, k.extension, k.frames));
        ASSERT_FALSE(seed.empty());
        std::string name = dir.file(std::string("fuzz") + k.extension);
        // The 60 rounds cycle through the four mutations, 15 each, and every round starts again
        // from the valid bytes.
        for (int round = 0; round < 60; round++) {
            std::vector<unsigned char> b = seed;
            switch (round % 4) {
            case 0: // flipped bytes, often in the headers
                // From 1 to 8 bytes get random values. Even i stays within the first 256 bytes, or
                // the whole file if it is shorter, and odd i may hit anywhere.
                for (int i = 0, n = 1 + (int)below(8); i < n; i++)
                    b[below(std::min<size_t>(b.size(), i % 2 ? b.size() : 256))] = (unsigned char)rng();
                break;
            case 1: // cut and flipped
                // Keeps from 1 byte up to the whole file, so the file is never empty and the bit
                // flip below always has a byte to hit.
                b.resize(1 + below(b.size()));
                b[below(b.size())] ^= (unsigned char)(1 << below(8));
                break;
            case 2: // a run of bytes overwritten with extreme values
            {
                // The run starts anywhere and is clipped at the end of the file, at most 16 bytes.
                size_t at = below(b.size()), n = std::min<size_t>(b.size() - at, 1 + below(16));
                // Case 2 runs in rounds 2, 6, 10 and so on. Round 2 has round % 8 = 2 and writes
                // 0xFF, round 6 has 6 and writes 0x00, and the two alternate.
                std::memset(b.data() + at, round % 8 < 4 ? 0xFF : 0x00, n);
                break;
            }
            case 3: // random bytes behind the real start of the file
            {
                // Keeps 4 to 67 bytes of the real start, or the whole file if it is shorter, then
                // appends 0 to 4095 random bytes.
                size_t keep = std::min<size_t>(b.size(), 4 + below(64));
                b.resize(keep + below(4096));
                for (size_t i = keep; i < b.size(); i++) b[i] = (unsigned char)rng();
                break;
            }
            }
            SCOPED_TRACE(round);
            write_bytes(name, b);
            open_and_read(name);
        }
        // Pure noise under the extension.
        for (int round = 0; round < 10; round++) {
            // Between 0 and 4999 random bytes, so an empty file can come up too.
            std::vector<unsigned char> b(below(5000));
            for (auto &v : b) v = (unsigned char)rng();
            write_bytes(name, b);
            open_and_read(name);
        }
    }
}

// A recording whose frames have their data zeroed: such a frame keeps its size but gives a
// data error for its own index alone, and every other index reads its own picture, in playback
// order and twice round.
TEST_F(BadFileTest, ZeroedFrameCostsOnlyItsOwnImage) {
    const int w = 40, h = 30, frames = 6;
    // Frame f is filled with 20 + 40 * f, giving 20, 60, ... 220. All fit in a byte and lie 40
    // apart, so the tolerance of 4 below tells each index from its neighbours.
    auto level = [](int frame) { return 20 + 40 * frame; };
    // A failed ASSERT inside this lambda returns from the lambda only, though the test is already
    // marked failed.
    auto write_six = [&](const std::string &name) {
        imFile *file = imFileNew(name.c_str(), "AVI", nullptr);
        ASSERT_NE(file, nullptr);
        for (int f = 0; f < frames; f++) {
            std::vector<unsigned char> px((size_t)w * h * 3, (unsigned char)level(f));
            ASSERT_EQ(imFileWriteImageInfo(file, w, h, IM_RGB | IM_PACKED, IM_BYTE), IM_ERR_NONE);
            ASSERT_EQ(imFileWriteImageData(file, px.data()), IM_ERR_NONE);
        }
        imFileClose(file);
    };
    struct Damage {
        const char *what;
        std::vector<int> zeroed;
    };
    // Damage at the start, in the middle, at the end and in two neighbouring frames; the same file
    // is rebuilt from scratch for each.
    for (const Damage &d : {Damage{"third", {2}}, Damage{"first", {0}}, Damage{"last", {5}},
                            Damage{"two in a row", {2, 3}}}) {
        SCOPED_TRACE(d.what);
        std::string name = dir.file("damaged.avi");
        write_six(name);
        // zero_avi_frames must report all six frames of the file.
        ASSERT_EQ(zero_avi_frames(name, d.zeroed), frames);
        int error = -1;
        imFile *file = imFileOpen(name.c_str(), &error);
        ASSERT_NE(file, nullptr) << "error " << error;
        int count = 0;
        imFileGetInfo(file, nullptr, nullptr, &count);
        EXPECT_EQ(count, frames) << "one image per frame, broken or not";
        // Two passes over all indices, so going back to index 0 after the last one, and reading
        // past a broken frame, must still land on the right picture.
        for (int round = 0; round < 2; round++)
            for (int index = 0; index < frames; index++) {
                SCOPED_TRACE("round " + std::to_string(round) + ", index " + std::to_string(index));
                ReadBack r = read_image(file, index);
                bool zeroed = std::find(d.zeroed.begin(), d.zeroed.end(), index) != d.zeroed.end();
                if (zeroed) {
                    // A zeroed frame gives IM_ERR_COMPRESS yet still reports its 40 x 30 size.
                    EXPECT_EQ(r.error, IM_ERR_COMPRESS);
                    EXPECT_EQ(r.width, w);
                    EXPECT_EQ(r.height, h);
                    continue;
                }
                ASSERT_EQ(r.error, IM_ERR_NONE);
                EXPECT_EQ(r.width, w);
                EXPECT_EQ(r.height, h);
                EXPECT_NEAR(r.rgb[0], level(index), 4) << "the picture of this very index";
            }
        imFileClose(file);
    }
    // With no frame left that decodes, the file is no video.
    std::string name = dir.file("dead.avi");
    write_six(name);
    zero_avi_frames(name, {0, 1, 2, 3, 4, 5});
    int error = IM_ERR_NONE;
    EXPECT_EQ(imFileOpen(name.c_str(), &error), nullptr);
    EXPECT_NE(error, IM_ERR_NONE);
}
