/*
 * Tests the model store and the built-in pattern. build_pattern and pattern_init make ten points
 * and seven lines, and the store keeps its own copies of them. pattern_free releases only the
 * pattern arrays. model_set copies whatever arrays the caller gives it. model_load reads a text
 * file holding a point count, X Y Z per point, a line count, then point index pairs, and on
 * failure keeps the counts and entries read so far. Every check reads the globals model_points and
 * model_lines with their counts, and expect_store_sound enforces the rule that an array is null
 * exactly when its count is zero.
 */
#include "engine/pattern_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

void expect_point(const ModelPoint& p, double x, double y, double z)
{
    // Exact comparison: the expected coordinates are all values that a double can hold exactly.
    EXPECT_DOUBLE_EQ(p.X, x);
    EXPECT_DOUBLE_EQ(p.Y, y);
    EXPECT_DOUBLE_EQ(p.Z, z);
}

// The store's counts and arrays agree: null exactly when empty, and every entry readable.
void expect_store_sound()
{
    int points = -1;
    int lines = -1;
    const ModelPoint* p = model_get_points(&points);
    const ModelLine* l = model_get_lines(&lines);
    ASSERT_GE(points, 0);
    ASSERT_GE(lines, 0);
    EXPECT_EQ(p == nullptr, points == 0);
    EXPECT_EQ(l == nullptr, lines == 0);
    // Touching every entry makes any mismatch between a count and its array show up as an
    // out-of-bounds read under the sanitizer; the sum itself is thrown away.
    double sum = 0.0;
    for (int i = 0; i < points; ++i)
        sum += p[i].X + p[i].Y + p[i].Z;
    for (int i = 0; i < lines; ++i)
        sum += l[i].start.X + l[i].end.Y;
    (void)sum;
}

class ModelStore : public ::testing::Test {
protected:
    // Releases the pattern and empties the store so no test sees another test's model.
    void TearDown() override
    {
        pattern_free();
        model_clear();
    }
};

TEST_F(ModelStore, PatternInitInstallsTheBuiltInPattern)
{
    // Returns 1 on success and fills the store with ten points and seven lines.
    EXPECT_EQ(pattern_init(), 1);
    int count = 0;
    const ModelPoint* points = model_get_points(&count);
    ASSERT_EQ(count, 10);
    expect_point(points[4], 145, 85, 0);
    const ModelLine* lines = model_get_lines(&count);
    ASSERT_EQ(count, 7);
    const double ends[7][4] = {{55, 55, 55, 155},   {145, 55, 145, 155}, {205, 85, 205, 155},
                               {235, 55, 235, 155}, {55, 155, 235, 155}, {55, 85, 205, 85},
                               {55, 55, 235, 55}};
    for (int l = 0; l < 7; ++l) {
        SCOPED_TRACE(l);
        expect_point(lines[l].start, ends[l][0], ends[l][1], 0);
        expect_point(lines[l].end, ends[l][2], ends[l][3], 0);
        expect_point(pattern_lines[l].start, ends[l][0], ends[l][1], 0);
    }
    // The store holds its own copies.
    EXPECT_NE(lines, pattern_lines);
    EXPECT_NE(points, pattern_points);
}

TEST_F(ModelStore, BuildPatternUsesWidthAndHeight)
{
    ModelPoint p[10];
    ModelLine l[7];
    // Writes into caller arrays of ten points and seven lines; nothing is installed in the store.
    build_pattern(200, 120, p, l);
    // The far column and the bottom row move with the arguments: 55 + 200 = 255 and 55 + 120 =
    // 175. The inner positions 145, 205 and 85 stay where they are.
    const double expected[10][2] = {{55, 55},   {55, 85},  {55, 175}, {145, 55},  {145, 85},
                                    {145, 175}, {255, 55}, {205, 85}, {205, 175}, {255, 175}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        expect_point(p[i], expected[i][0], expected[i][1], 0);
    }
    expect_point(l[3].end, 255, 175, 0);
    expect_point(l[5].end, 205, 85, 0);
}

TEST_F(ModelStore, PatternFreeKeepsTheStoreAndClearsItsPointers)
{
    pattern_init();
    pattern_free();
    EXPECT_EQ(pattern_points, nullptr);
    EXPECT_EQ(pattern_lines, nullptr);
    pattern_free(); // a second release is harmless
    int count = 0;
    // The store still has its seven lines because it keeps its own copies.
    ASSERT_NE(model_get_lines(&count), nullptr);
    EXPECT_EQ(count, 7);
    expect_point(model_lines[6].end, 235, 55, 0);
}

TEST_F(ModelStore, ModelSetCopiesAndReplaces)
{
    // An empty model is accepted and leaves both arrays null.
    EXPECT_EQ(model_set(0, nullptr, 0, nullptr), 1);
    EXPECT_EQ(model_point_count, 0);
    EXPECT_EQ(model_line_count, 0);
    EXPECT_EQ(model_points, nullptr);
    EXPECT_EQ(model_lines, nullptr);

    std::vector<ModelPoint> pts = {{1, 2, 3}, {4, 5, 6}};
    std::vector<ModelLine> lns = {{pts[0], pts[1]}};
    EXPECT_EQ(model_set(2, pts.data(), 1, lns.data()), 1);
    // Changing and freeing the caller's arrays after the call must not touch the store.
    pts[0].X = 99;
    lns.clear();
    lns.shrink_to_fit();
    expect_point(model_points[0], 1, 2, 3);
    expect_point(model_lines[0].end, 4, 5, 6);

    const ModelPoint one[1] = {{7, 8, 9}};
    // Giving no lines drops the old line array.
    EXPECT_EQ(model_set(1, one, 0, nullptr), 1);
    EXPECT_EQ(model_point_count, 1);
    EXPECT_EQ(model_line_count, 0);
    EXPECT_EQ(model_lines, nullptr);
    expect_point(model_points[0], 7, 8, 9);

    // A negative count is refused with 0 and leaves the store with no points.
    EXPECT_EQ(model_set(-1, one, 0, nullptr), 0);
    EXPECT_EQ(model_point_count, 0);
    expect_store_sound();
}

class ModelFile : public ModelStore {
protected:
    void SetUp() override
    {
        // Parameterised test names contain '/', which is replaced so the name can be part of a
        // file name.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& ch : name)
            if (ch == '/')
                ch = '_';
        // The process id and test name give each test its own file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("ormandel_model_" + std::to_string(::getpid()) + "_" + name + ".txt"))
                    .string();
    }
    void TearDown() override
    {
        std::remove(path_.c_str());
        ModelStore::TearDown();
    }
    int load(const std::string& text)
    {
        // Binary mode writes the text byte for byte. The temporary stream is closed at the end of
        // the statement, so the file is complete before model_load opens it.
        std::ofstream(path_, std::ios::binary) << text;
        return model_load(path_.c_str());
    }
    std::string path_;
};

TEST_F(ModelFile, ExampleFileLoadsWhole)
{
    // Three points, then two lines given as point indexes (0, 1) and (0, 2).
    EXPECT_EQ(load("3\n0 0 0\n100 0 0\n0 100 0\n2\n0 1\n0 2\n"), 1);
    EXPECT_EQ(model_point_count, 3);
    ASSERT_EQ(model_line_count, 2);
    expect_point(model_lines[0].end, 100, 0, 0);
    expect_point(model_lines[1].start, 0, 0, 0);
    expect_point(model_lines[1].end, 0, 100, 0);
}

TEST_F(ModelFile, LoadReplacesTheBuiltInPattern)
{
    pattern_init();
    // Whitespace of any kind separates the numbers; a file on a single line loads too.
    EXPECT_EQ(load("1 5 6 7 1 0 0"), 1);
    EXPECT_EQ(model_point_count, 1);
    ASSERT_EQ(model_line_count, 1);
    expect_point(model_lines[0].start, 5, 6, 7);
}

TEST_F(ModelFile, MissingFileLeavesTheStoreEmpty)
{
    pattern_init();
    // A failed open, or a null path, leaves the store empty, even after pattern_init had filled
    // it.
    EXPECT_EQ(model_load("/nonexistent/ormandel/model.txt"), 0);
    EXPECT_EQ(model_load(nullptr), 0);
    EXPECT_EQ(model_point_count, 0);
    EXPECT_EQ(model_line_count, 0);
    EXPECT_EQ(model_points, nullptr);
    EXPECT_EQ(model_lines, nullptr);
}

struct LoadCase {
    const char* name;
    const char* text;
    int result;
    int points;
    int lines;
};

class ModelFileCases : public ModelFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ModelFileCases, ResultAndStoreState)
{
    const LoadCase& c = GetParam();
    EXPECT_EQ(load(c.text), c.result);
    EXPECT_EQ(model_point_count, c.points);
    EXPECT_EQ(model_line_count, c.lines);
    expect_store_sound();
}

// In LinesStopPartWay, two points are read, then a line count of 3, one pair (0, 1) and a lone 1;
// the result is 0 with counts 2 and 3 kept. A point count of 1000000 is kept, but 2147483647 is
// refused before anything is read, so it gives 0 points.
INSTANTIATE_TEST_SUITE_P(
    Files, ModelFileCases,
    ::testing::Values(
        LoadCase{"TrailingTextIgnored", "2 0 0 0 1 1 1 1 0 1 trailing words 17", 1, 2, 1},
        LoadCase{"LineBreaksAnywhere", "2\n0\n0\n0 1\n1\n1 1 0\n1", 1, 2, 1},
        LoadCase{"RealsInAnyForm", "2 1e2 -0.5 +3. .25 1E-3 0x10 1 1 0", 1, 2, 1},
        LoadCase{"NoLines", "1 0 0 0 0", 1, 1, 0},
        LoadCase{"PointsStopPartWay", "3 0 0 0 1 1 1", 0, 3, 0},
        LoadCase{"LinesStopPartWay", "2 0 0 0 1 1 1 3 0 1 1", 0, 2, 3},
        LoadCase{"NoLineCount", "2 0 0 0 1 1 1", 0, 2, 0},
        LoadCase{"EmptyFile", "", 0, 0, 0},
        LoadCase{"Garbage", "hello world", 0, 0, 0},
        LoadCase{"GarbagePoint", "2 0 0 zero 1 1 1 1 0 1", 0, 2, 0},
        LoadCase{"NegativePointCount", "-3 0 0 0", 0, 0, 0},
        LoadCase{"NegativeLineCount", "1 0 0 0 -1 0 0", 0, 1, 0},
        LoadCase{"IndexPastThePoints", "2 0 0 0 1 1 1 2 0 1 0 2", 0, 2, 2},
        LoadCase{"NegativeIndex", "2 0 0 0 1 1 1 1 -1 0", 0, 2, 1},
        LoadCase{"PointCountLargerThanTheFile", "1000000 0 0 0", 0, 1000000, 0},
        LoadCase{"HugePointCount", "2147483647 0 0 0", 0, 0, 0},
        LoadCase{"PointCountBeyondInt", "99999999999 0 0 0", 0, 0, 0},
        LoadCase{"LineCountLargerThanTheFile", "1 0 0 0 500 0 0", 0, 1, 500},
        LoadCase{"HugeLineCount", "1 0 0 0 2147483647 0 0", 0, 1, 0},
        LoadCase{"IndexBeyondInt", "1 0 0 0 1 4294967296 0", 0, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that stops part-way keeps the counts as read, also when they are larger than the rest
// of the file, and the entries read so far.
struct PartWayCase {
    const char* text;
    int points;
    // Only these leading entries are compared; the rest of the store is not checked.
    std::vector<ModelPoint> points_read;
    int lines;
    std::vector<ModelLine> lines_read;
};

TEST_F(ModelFile, PartWayReadKeepsWhatWasRead)
{
    const PartWayCase cases[] = {
        {"3\n1 2 3\n4 5 6\n", 3, {{1, 2, 3}, {4, 5, 6}}, 0, {}},
        {"2 1 2 3 4 5 6 3 1 0 0 7", 2, {}, 3, {{{4, 5, 6}, {1, 2, 3}}}},
        {"9 1 2 3", 9, {{1, 2, 3}}, 0, {}},
        {"2 1 2 3 4 5 6 9 0 1", 2, {}, 9, {{{1, 2, 3}, {4, 5, 6}}}},
    };
    for (const PartWayCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load(c.text), 0);
        ASSERT_EQ(model_point_count, c.points);
        ASSERT_EQ(model_line_count, c.lines);
        for (size_t i = 0; i < c.points_read.size(); ++i) {
            const ModelPoint& p = c.points_read[i];
            expect_point(model_points[i], p.X, p.Y, p.Z);
        }
        for (size_t i = 0; i < c.lines_read.size(); ++i) {
            const ModelLine& l = c.lines_read[i];
            expect_point(model_lines[i].start, l.start.X, l.start.Y, l.start.Z);
            expect_point(model_lines[i].end, l.end.X, l.end.Y, l.end.Z);
        }
    }
}

TEST_F(ModelFile, CountsAboveTheLimitAreRefusedBeforeAllocating)
{
    const std::string limit = std::to_string(MODEL_MAX_RECORDS);
    const std::string above = std::to_string(MODEL_MAX_RECORDS + 1);
    // A count exactly at the limit is accepted and allocated; the short file then makes the read
    // fail with that count kept.
    EXPECT_EQ(load(limit + " 1 2 3"), 0);
    ASSERT_EQ(model_point_count, MODEL_MAX_RECORDS);
    expect_point(model_points[0], 1, 2, 3);
    // One above the limit is refused before allocating, so the store is left with no points at
    // all.
    EXPECT_EQ(load(above + " 1 2 3"), 0);
    EXPECT_EQ(model_point_count, 0);
    EXPECT_EQ(model_points, nullptr);

    EXPECT_EQ(load("1 1 2 3 " + limit + " 0 0"), 0);
    ASSERT_EQ(model_line_count, MODEL_MAX_RECORDS);
    expect_point(model_lines[0].end, 1, 2, 3);
    // The one point read before the refused line count is kept; only the lines are dropped.
    EXPECT_EQ(load("1 1 2 3 " + above + " 0 0"), 0);
    EXPECT_EQ(model_point_count, 1);
    EXPECT_EQ(model_line_count, 0);
    EXPECT_EQ(model_lines, nullptr);
}

// Random and mutated model files: the loader may accept or refuse them, but the store must stay
// sound (run under the sanitizer build, any stray access is caught).
TEST_F(ModelFile, RandomAndMutatedFilesKeepTheStoreSound)
{
    // A fixed seed, so every run sees the same 3000 inputs.
    std::mt19937 rng(20261215);
    const std::string valid = "3\n0 0 0\n100 0 0\n0 100 0\n2\n0 1\n0 2\n";
    const std::string alphabet = "0123456789 \n\t-+.eE,xa";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // One round in three is random text of up to 60 characters from the alphabet. The others
        // apply one to four edits to a valid file: insert a character, delete one, overwrite one
        // with any byte, or insert an integer that may be negative.
        if (round % 3 == 0) {
            std::uniform_int_distribution<int> len(0, 60);
            std::uniform_int_distribution<int> ch(0, static_cast<int>(alphabet.size()) - 1);
            for (int i = len(rng); i > 0; --i)
                text += alphabet[ch(rng)];
        } else {
            text = valid;
            std::uniform_int_distribution<int> edits(1, 4);
            for (int e = edits(rng); e > 0; --e) {
                std::uniform_int_distribution<size_t> at(0, text.size());
                const size_t pos = at(rng);
                switch (rng() % 4) {
                case 0: text.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
                case 1: if (pos < text.size()) text.erase(pos, 1); break;
                case 2: if (pos < text.size()) text[pos] = static_cast<char>(rng() & 0xFF); break;
                default: text.insert(pos, std::to_string(static_cast<int>(rng()))); break;
                }
            }
        }
        const int result = load(text);
        // Set after the load, so the trace names the text only in the checks below.
        SCOPED_TRACE(text);
        ASSERT_TRUE(result == 0 || result == 1);
        ASSERT_NO_FATAL_FAILURE(expect_store_sound());
        // On success, each line's start must match some stored point byte for byte, as a line is
        // built from point indexes.
        if (result == 1)
            for (int l = 0; l < model_line_count; ++l) {
                bool found = false;
                for (int p = 0; p < model_point_count && !found; ++p)
                    found = std::memcmp(&model_lines[l].start, &model_points[p], sizeof(ModelPoint)) == 0;
                ASSERT_TRUE(found) << "line " << l << " starts at no point of the model";
            }
    }
}

} // namespace
