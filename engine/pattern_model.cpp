/*
 * Holds the model store that matching labels against, plus the built-in seven-line pattern. Each
 * store array lives in a file-local vector. After every change, publish_store copies that vector's
 * data pointer, or null when it is empty, into the exported globals. model_set and model_load both
 * begin with model_clear. pattern_init builds the pattern into its own vectors and then copies it
 * into the store through model_set.
 */
#include "engine/pattern_model.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

int model_point_count = 0;
ModelPoint* model_points = nullptr;
int model_line_count = 0;
ModelLine* model_lines = nullptr;

ModelPoint* pattern_points = nullptr;
ModelLine* pattern_lines = nullptr;

namespace {

// Storage behind the raw pointers above; the pointers are null whenever the storage is empty.
std::vector<ModelPoint> store_points;
std::vector<ModelLine> store_lines;
std::vector<ModelPoint> builtin_points;
std::vector<ModelLine> builtin_lines;

// Added to X and Y of every built-in point, so the pattern's (0, 0) corner sits at (55, 55).
constexpr double kShift = 55.0;

// Must run after every resize or release of the store vectors, since their data pointers change
// then and a global left at the old buffer would dangle.
void publish_store()
{
    model_points = store_points.empty() ? nullptr : store_points.data();
    model_lines = store_lines.empty() ? nullptr : store_lines.data();
}

// Lets File close the stream on every return path of model_load, including the early returns on
// bad input.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads one decimal int as "%d" would (white space, optional sign, digits), but refuses values
// that do not fit instead of wrapping them.
bool read_int(std::FILE* f, long long* out)
{
    int c = std::getc(f);
    while (c != EOF && std::isspace(c))
        c = std::getc(f);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    // A lone sign is consumed and lost; any other non-digit goes back to the stream, so the next
    // read starts at it.
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF)
            std::ungetc(c, f);
        return false;
    }
    long long value = 0;
    bool overflow = false;
    while (c != EOF && std::isdigit(c)) {
        // Once value passes INT_MAX it stops growing but the remaining digits are still consumed,
        // so the stream ends past the whole number. Since value is at most 10 * INT_MAX + 9 here,
        // the long long cannot wrap.
        if (!overflow) {
            value = value * 10 + (c - '0');
            overflow = value > INT_MAX;
        }
        c = std::getc(f);
    }
    if (c != EOF)
        std::ungetc(c, f);
    if (overflow)
        return false;
    *out = negative ? -value : value;
    return true;
}

// Reads a count that must be non-negative and small enough to allocate.
bool read_count(std::FILE* f, int* count)
{
    long long value = 0;
    // Zero is accepted and yields an empty array.
    if (!read_int(f, &value) || value < 0 || value > MODEL_MAX_RECORDS)
        return false;
    *count = static_cast<int>(value);
    return true;
}

} // namespace

void build_pattern(double W, double H, ModelPoint* points, ModelLine* lines)
{
    const double xy[10][2] = {{0, 0},  {0, 30},  {0, H},   {90, 0},  {90, 30},
                              {90, H}, {W, 0},   {150, 30}, {150, H}, {W, H}};
    // With pattern_init's W = 180 and H = 100, point 9 becomes (235, 155, 0) and point 7 becomes
    // (205, 85, 0).
    for (int i = 0; i < 10; ++i)
        points[i] = ModelPoint{xy[i][0] + kShift, xy[i][1] + kShift, 0.0};
    // Labels 0-3 are the lines of constant X, 4-6 those of constant Y.
    const int ends[7][2] = {{0, 2}, {3, 5}, {7, 8}, {6, 9}, {2, 9}, {1, 7}, {0, 6}};
    // Lines hold copies of the point values, not indices, so writing to points afterwards does not
    // move them.
    for (int l = 0; l < 7; ++l)
        lines[l] = ModelLine{points[ends[l][0]], points[ends[l][1]]};
}

int pattern_init()
{
    try {
        // Sizes are fixed before the data pointers are taken, because assign may reallocate.
        builtin_points.assign(10, ModelPoint{});
        builtin_lines.assign(7, ModelLine{});
    } catch (const std::bad_alloc&) {
        pattern_free();
        return 0;
    }
    pattern_points = builtin_points.data();
    pattern_lines = builtin_lines.data();
    build_pattern(180.0, 100.0, pattern_points, pattern_lines);
    // The store gets its own copy, so pattern_free leaves the labels that matching uses intact.
    return model_set(10, pattern_points, 7, pattern_lines);
}

void pattern_free()
{
    // The pointers are cleared as well, so that a late reader or a second call meets null, not
    // released memory.
    std::vector<ModelPoint>().swap(builtin_points);
    std::vector<ModelLine>().swap(builtin_lines);
    pattern_points = nullptr;
    pattern_lines = nullptr;
}

void model_clear()
{
    model_point_count = 0;
    model_line_count = 0;
    // Swapping with an empty vector releases the capacity, which clear() would keep.
    std::vector<ModelPoint>().swap(store_points);
    std::vector<ModelLine>().swap(store_lines);
    publish_store();
}

int model_set(int point_count, const ModelPoint* points, int line_count, const ModelLine* lines)
{
    // Clearing comes first, so rejected arguments also leave the store empty.
    model_clear();
    if (point_count < 0 || line_count < 0 || (point_count > 0 && !points) ||
        (line_count > 0 && !lines))
        return 0;
    try {
        // If either assign throws, the catch empties the store again, so a partial copy is never
        // published.
        store_points.assign(points, points + point_count);
        store_lines.assign(lines, lines + line_count);
    } catch (const std::bad_alloc&) {
        model_clear();
        return 0;
    }
    model_point_count = point_count;
    model_line_count = line_count;
    publish_store();
    return 1;
}

int model_load(const char* path)
{
    model_clear();
    if (!path)
        return 0;
    File file(std::fopen(path, "r"));
    if (!file)
        return 0;
    std::FILE* f = file.get();
    try {
        int count = 0;
        if (!read_count(f, &count))
            return 0;
        // A read that stops part-way keeps the count and an array of that size; entries not
        // read stay zero.
        store_points.assign(count, ModelPoint{});
        model_point_count = count;
        // Published before the values are read, so the partial array promised for an interrupted
        // read is visible through model_points.
        publish_store();
        for (ModelPoint& p : store_points)
            if (std::fscanf(f, "%lf %lf %lf", &p.X, &p.Y, &p.Z) != 3)
                return 0;

        if (!read_count(f, &count))
            return 0;
        store_lines.assign(count, ModelLine{});
        model_line_count = count;
        publish_store();
        for (ModelLine& line : store_lines) {
            long long a = 0;
            long long b = 0;
            // Indices are checked against the point count just read. For example, index 5 in a
            // five-point file ends the load and keeps only the lines before it.
            if (!read_int(f, &a) || !read_int(f, &b) || a < 0 || b < 0 ||
                a >= model_point_count || b >= model_point_count)
                return 0;
            // Lines copy the coordinates, turning the file's indices into point values.
            line.start = store_points[a];
            line.end = store_points[b];
        }
    } catch (const std::bad_alloc&) {
        model_clear();
        return 0;
    }
    return 1;
}

ModelPoint* model_get_points(int* count)
{
    if (count)
        *count = model_point_count;
    return model_points;
}

ModelLine* model_get_lines(int* count)
{
    if (count)
        *count = model_line_count;
    return model_lines;
}
