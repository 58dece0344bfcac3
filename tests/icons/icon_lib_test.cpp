// The icon set as the toolkit receives it: each image's pixels, its palette in the order set and
// its handle name, recorded at the toolkit's door while icon_lib_load_all runs.
#include "icons/icon_lib.h"
#include "tests/icons/toolkit_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using toolkit_calls::Call;
using toolkit_calls::calls;
using toolkit_calls::Image;
using toolkit_calls::kSize;
using toolkit_calls::recording;

// The toolkit is closed once every test has run, with all the elements it holds.
class ToolkitEnvironment : public ::testing::Environment {
public:
    // Runs once after every suite has finished, so the images that both suites create after
    // IupOpen, and the names registered for them, stay available to every test until the toolkit
    // is closed.
    void TearDown() override { IupClose(); }
};

// The variable exists only so that the environment is registered during static initialisation,
// before any test runs; googletest takes ownership of the object passed to
// AddGlobalTestEnvironment.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Filled once and never changed afterwards, because by_name keeps addresses of its elements and
// any insertion that reallocated the vector would leave those addresses dangling.
std::vector<Image> images;  // in the order created
std::map<std::string, const Image*> by_name;

// The emptiness check is the only guard, so a later suite that calls this again reuses the
// recorded set and does not call IupOpen or the loader a second time.
void load_once() {
    if (!images.empty()) return;
    IupOpen();
    // The recorder returns the images in the order the loader created them, which the loader test
    // compares entry by entry against kLoaderOrder.
    images = toolkit_calls::images_made_by(icon_lib_load_all);
    // Built only after images has its final size, so the stored pointers stay valid. Two images
    // with the same handle name would leave only the later one here, a case the loader test
    // catches because each recorded name must match its own entry in kLoaderOrder.
    for (const Image& img : images) by_name[img.handle] = &img;
}

class IconSet : public ::testing::Test {
protected:
    // Runs before the first test of the suite, so every IconSet test sees the same recorded
    // images.
    static void SetUpTestSuite() { load_once(); }

    // An unknown name records a non-fatal failure and returns a shared default-constructed Image,
    // so the caller always gets a reference and the test goes on to report its remaining checks.
    static const Image& image(const std::string& name) {
        auto it = by_name.find(name);
        if (it == by_name.end()) {
            ADD_FAILURE() << "no image " << name;
            static const Image none{};
            return none;
        }
        return *it->second;
    }
};

// The twenty-three handle names in the order the loader must create them; the loader test also
// uses the count to require that the images have pairwise distinct elements.
const std::vector<std::string> kLoaderOrder = {
    "icon_lib_new",          "icon_lib_open",      "icon_lib_save",
    "icon_lib_connect",      "icon_lib_capture",   "icon_lib_capture_inactive",
    "icon_lib_detect",       "icon_lib_capture1",  "icon_lib_configure",
    "icon_lib_configure_inactive", "icon_lib_transfer", "icon_lib_freeze",
    "icon_lib_print",        "icon_lib_preview",   "icon_lib_undo",
    "icon_lib_redo",         "icon_lib_cut",       "icon_lib_copy",
    "icon_lib_paste",        "icon_lib_zoom_in",   "icon_lib_zoom_out",
    "icon_lib_search",       "icon_lib_help"};

// The sixteen images whose palettes start with BGCOLOR at index 0, as the border test requires,
// and which must also draw with every entry of their palettes.
const std::vector<std::string> kFurther = {
    "icon_lib_new",     "icon_lib_save",  "icon_lib_capture1", "icon_lib_transfer",
    "icon_lib_freeze",  "icon_lib_print", "icon_lib_preview",  "icon_lib_undo",
    "icon_lib_redo",    "icon_lib_cut",   "icon_lib_copy",     "icon_lib_paste",
    "icon_lib_zoom_in", "icon_lib_zoom_out", "icon_lib_search", "icon_lib_help"};

// Eighteen colours that fill indices 2 to 19 of the detect palette, after the background and one
// further entry.
const char* const kPink[] = {"232 83 94",   "184 26 36",   "251 203 207", "255 255 255",
                             "236 115 123", "244 175 179", "221 31 45",   "157 23 32",
                             "236 101 110", "120 18 25",   "244 160 168", "236 129 136",
                             "244 190 194", "228 45 57",   "228 72 82",   "252 214 212",
                             "136 20 28",   "200 29 42"};

// Gives 1 + 1 + 18 = 20 entries, the size the usage test expects for the detect image, of which
// only indices 0 and 1 are drawn.
std::vector<std::string> detect_palette() {
    std::vector<std::string> p = {"BGCOLOR", "242 146 153"};
    p.insert(p.end(), std::begin(kPink), std::end(kPink));
    return p;
}

// Matches the capture palette in length and in where the background sits (index 11, which the
// capture test also finds in the corners). Index 5, the triangle in the middle of the disc, turns
// light grey, and every other entry becomes dark grey.
std::vector<std::string> grey_capture_palette() {
    std::vector<std::string> p(20, "96 96 96");
    p[5] = "192 192 192";
    p[11] = "BGCOLOR";
    return p;
}

// Every palette value as listed, in index order.
const std::map<std::string, std::vector<std::string>> kPalettes = {
    {"icon_lib_configure",
     {"0 0 0", "132 132 0", "132 132 132", "198 198 198", "BGCOLOR", "255 255 0", "255 255 255"}},
    {"icon_lib_configure_inactive",
     {"96 96 96", "96 96 96", "132 132 132", "198 198 198", "BGCOLOR", "192 192 192",
      "192 192 192"}},
    {"icon_lib_connect",
     {"0 0 0", "0 0 255", "0 255 0", "128 128 128", "192 192 192", "255 0 0", "BGCOLOR",
      "255 255 255"}},
    {"icon_lib_open",
     {"BGCOLOR", "000 000 000", "255 255 000", "255 255 255", "128 128 128", "132 132 000"}},
    {"icon_lib_detect", detect_palette()},
    {"icon_lib_capture",
     {"120 18 25",   "242 146 153", "232 83 94",   "184 26 36",   "251 203 207",
      "255 255 255", "236 115 123", "244 175 179", "221 31 45",   "157 23 32",
      "236 101 110", "BGCOLOR",     "244 160 168", "236 129 136", "244 190 194",
      "228 45 57",   "228 72 82",   "252 214 212", "136 20 28",   "200 29 42"}},
    {"icon_lib_capture_inactive", grey_capture_palette()},
    {"icon_lib_new", {"BGCOLOR", "000 000 000", "255 255 255"}},
    {"icon_lib_save", {"BGCOLOR", "074 074 074", "234 234 142", "255 255 255"}},
    {"icon_lib_capture1",
     {"BGCOLOR", "000 000 000", "132 132 132", "255 255 255", "000 000 132"}},
    {"icon_lib_transfer",
     {"BGCOLOR", "000 000 000", "020 016 000", "000 000 008", "247 255 247", "204 204 204",
      "247 247 255", "239 239 247", "247 255 239", "000 000 123", "136 135 175", "000 008 008",
      "016 004 012", "255 255 000", "008 000 000", "239 247 243"}},
    {"icon_lib_freeze",
     {"BGCOLOR", "153 150 158", "127 062 032", "255 239 239", "241 239 209", "129 139 079",
      "004 000 000", "187 164 039", "255 255 148", "253 244 188", "017 009 000", "255 255 214",
      "255 206 008", "255 189 008", "002 006 008", "255 255 222"}},
    {"icon_lib_print",
     {"BGCOLOR", "074 074 074", "214 214 214", "255 255 255", "255 255 074", "165 165 165"}},
    {"icon_lib_preview",
     {"BGCOLOR", "074 074 074", "255 255 255", "165 165 165", "214 214 214", "074 255 255"}},
    {"icon_lib_undo", {"BGCOLOR", "000 000 000"}},
    {"icon_lib_redo", {"BGCOLOR", "000 000 000"}},
    {"icon_lib_cut", {"BGCOLOR", "000 000 132", "000 000 000"}},
    {"icon_lib_copy", {"BGCOLOR", "000 000 000", "255 255 255", "000 000 132"}},
    {"icon_lib_paste",
     {"BGCOLOR", "000 000 000", "132 132 000", "206 206 206", "255 255 000", "000 000 132",
      "255 255 255"}},
    {"icon_lib_zoom_in", {"BGCOLOR", "206 206 206", "000 000 000"}},
    {"icon_lib_zoom_out", {"BGCOLOR", "206 206 206", "000 000 000"}},
    {"icon_lib_search", {"BGCOLOR", "000 000 000", "255 255 255"}},
    {"icon_lib_help",
     {"BGCOLOR", "074 074 074", "255 255 255", "165 165 165", "255 255 074", "074 074 165",
      "214 214 214"}},
};

// Background pixels that cannot be reached from the border through background pixels.
std::vector<std::pair<int, int>> enclosed_background(const Image& img, int bg) {
    // Flood fill from the border over 4-connected pixels of index bg. A single background pixel
    // walled in by non-background neighbours is never reached and so is returned, while a
    // background region that touches the border through any chain of background pixels is not.
    std::vector<char> reached(kSize * kSize, 0);
    std::vector<std::pair<int, int>> todo;
    // Corner pixels come up twice among the seeds; the reached check keeps them from being pushed
    // twice.
    for (int i = 0; i < kSize; ++i)
        for (auto [r, c] : {std::pair{0, i}, {kSize - 1, i}, {i, 0}, {i, kSize - 1}})
            if (img.at(r, c) == bg && !reached[r * kSize + c]) {
                reached[r * kSize + c] = 1;
                todo.emplace_back(r, c);
            }
    // Depth-first with an explicit stack. Each pixel is marked before it is pushed, so no pixel is
    // pushed more than once and the loop ends after at most kSize * kSize pops.
    while (!todo.empty()) {
        auto [r, c] = todo.back();
        todo.pop_back();
        for (auto [dr, dc] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            int rr = r + dr, cc = c + dc;
            if (rr < 0 || rr >= kSize || cc < 0 || cc >= kSize) continue;
            if (img.at(rr, cc) != bg || reached[rr * kSize + cc]) continue;
            reached[rr * kSize + cc] = 1;
            todo.emplace_back(rr, cc);
        }
    }
    // Collected in row-major order. The freeze test relies only on the count and the cut test only
    // on the columns, so the order does not matter to either.
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            if (img.at(r, c) == bg && !reached[r * kSize + c]) out.emplace_back(r, c);
    return out;
}

// Index of the first BGCOLOR entry, or -1 if there is none; the border test requires it to be 0.
int background_index(const Image& img) {
    for (size_t i = 0; i < img.palette.size(); ++i)
        if (img.palette[i].second == "BGCOLOR") return static_cast<int>(i);
    return -1;
}

TEST_F(IconSet, LoaderCreatesTheTwentyThreeImagesInOrderEachUnderItsOwnName) {
    ASSERT_EQ(images.size(), kLoaderOrder.size());
    std::set<Ihandle*> elements;
    for (size_t i = 0; i < images.size(); ++i) {
        const Image& img = images[i];
        SCOPED_TRACE(kLoaderOrder[i]);
        EXPECT_EQ(img.handle, kLoaderOrder[i]);
        ASSERT_NE(img.element, nullptr);
        EXPECT_EQ(img.width, kSize);
        EXPECT_EQ(img.height, kSize);
        EXPECT_EQ(img.pixels.size(), static_cast<size_t>(kSize * kSize));
        // The name must resolve to the very element the loader built, not merely to some image.
        EXPECT_EQ(IupGetHandle(kLoaderOrder[i].c_str()), img.element);
        elements.insert(img.element);
    }
    // A set of the element pointers: fewer distinct elements than names means one element was
    // registered under two names.
    EXPECT_EQ(elements.size(), kLoaderOrder.size()) << "two names share an element";
}

TEST_F(IconSet, PalettesAreExactlyAsListedAndSetInIndexOrder) {
    for (const auto& [name, values] : kPalettes) {
        SCOPED_TRACE(name);
        const Image& img = image(name);
        ASSERT_EQ(img.palette.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // Entries are recorded as index-value pairs, so this checks both that each index is
            // named by its decimal string and that the indices were set in ascending order.
            EXPECT_EQ(img.palette[i].first, std::to_string(i));
            EXPECT_EQ(img.palette[i].second, values[i]);
            // The toolkit keeps the pointer it is given, so the value must be what it holds.
            EXPECT_STREQ(IupGetAttribute(img.element, std::to_string(i).c_str()),
                         values[i].c_str());
        }
    }
}

TEST_F(IconSet, EachImageHasOneBackgroundEntryAndAnEntryForEveryIndexItUses) {
    for (const Image& img : images) {
        SCOPED_TRACE(img.handle);
        EXPECT_EQ(std::count_if(img.palette.begin(), img.palette.end(),
                                [](const auto& e) { return e.second == "BGCOLOR"; }),
                  1);
        // Every pixel index the picture draws with must name an existing palette entry.
        for (int index : img.used()) EXPECT_LT(index, static_cast<int>(img.palette.size()));
    }
}

TEST_F(IconSet, EveryPaletteEntryIsUsedWhereRequired) {
    std::vector<std::string> all_used = kFurther;
    // The two capture images join the sixteen further images, since their twenty entries are all
    // drawn as well.
    all_used.insert(all_used.end(), {"icon_lib_capture", "icon_lib_capture_inactive"});
    for (const std::string& name : all_used) {
        SCOPED_TRACE(name);
        const Image& img = image(name);
        EXPECT_EQ(img.used().size(), img.palette.size());
    }
    // The detect image carries twenty entries but draws with two.
    EXPECT_EQ(image("icon_lib_detect").palette.size(), 20u);
    // Shows that the detect image reaches only the background and the entry after it among its
    // twenty entries.
    EXPECT_EQ(image("icon_lib_detect").used(), (std::set<int>{0, 1}));
}

TEST_F(IconSet, VariantsShareTheirImagesPixels) {
    const Image& configure = image("icon_lib_configure");
    const Image& configure_grey = image("icon_lib_configure_inactive");
    EXPECT_EQ(configure.pixels, configure_grey.pixels);
    EXPECT_NE(configure.element, configure_grey.element);
    std::set<size_t> differ;
    // Bounded by the shorter palette; both have seven entries here. Indices 2, 3 and 4 (two greys
    // and the background) are shared, while 0, 1, 5 and 6 become greys in the inactive variant.
    for (size_t i = 0; i < configure.palette.size() && i < configure_grey.palette.size(); ++i)
        if (configure.palette[i].second != configure_grey.palette[i].second) differ.insert(i);
    EXPECT_EQ(differ, (std::set<size_t>{0, 1, 5, 6}));

    EXPECT_EQ(image("icon_lib_capture").pixels, image("icon_lib_capture_inactive").pixels);
}

TEST_F(IconSet, CaptureDiscHasItsTriangleInTheMiddleAndBackgroundInTheCorners) {
    const Image& img = image("icon_lib_capture");
    // Index 11 is the capture palette's BGCOLOR entry, and index 5, used at the centre, is white.
    for (auto [r, c] : {std::pair{0, 0}, {0, kSize - 1}, {kSize - 1, 0}, {kSize - 1, kSize - 1}})
        EXPECT_EQ(img.at(r, c), 11);
    EXPECT_EQ(img.at(kSize / 2, kSize / 2), 5);
    // Background only outside the disc: none is enclosed by it.
    EXPECT_TRUE(enclosed_background(img, 11).empty());
}

TEST_F(IconSet, RedoIsTheMirrorImageOfUndo) {
    const Image& undo = image("icon_lib_undo");
    const Image& redo = image("icon_lib_redo");
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c)
            ASSERT_EQ(redo.at(r, c), undo.at(r, kSize - 1 - c)) << "row " << r << " col " << c;
    EXPECT_EQ(redo.palette, undo.palette);
    // Without this a picture that is symmetric left to right would pass the mirror check
    // trivially.
    EXPECT_NE(redo.pixels, undo.pixels) << "a picture that is its own mirror image";
}

TEST_F(IconSet, ZoomOutEqualsZoomInOutsideTheLens) {
    const Image& in = image("icon_lib_zoom_in");
    const Image& out = image("icon_lib_zoom_out");
    EXPECT_EQ(in.palette, out.palette);
    EXPECT_NE(in.pixels, out.pixels);
    // The lens is what the black rim (index 2) closes off from the border.
    std::vector<char> outside(kSize * kSize, 0);
    std::vector<std::pair<int, int>> todo;
    // Reaches from the border through every pixel that is not black (index 2), so whatever the rim
    // closes off stays unmarked.
    auto visit = [&](int r, int c) {
        if (r < 0 || r >= kSize || c < 0 || c >= kSize) return;
        if (out.at(r, c) == 2 || outside[r * kSize + c]) return;
        outside[r * kSize + c] = 1;
        todo.emplace_back(r, c);
    };
    for (int i = 0; i < kSize; ++i) {
        visit(0, i);
        visit(kSize - 1, i);
        visit(i, 0);
        visit(i, kSize - 1);
    }
    while (!todo.empty()) {
        auto [r, c] = todo.back();
        todo.pop_back();
        visit(r + 1, c);
        visit(r - 1, c);
        visit(r, c + 1);
        visit(r, c - 1);
    }
    int lens = 0;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            // Counts light-grey (index 1) pixels that the rim closes off; more than forty of them
            // show that the rim really forms a closed lens.
            if (out.at(r, c) == 1 && !outside[r * kSize + c]) ++lens;
            if (in.at(r, c) != out.at(r, c)) {
                // Differing pixels that lie on the rim itself are never marked outside either, so
                // they are allowed as well as pixels inside the lens.
                EXPECT_FALSE(outside[r * kSize + c]) << "differs outside the lens at row " << r
                                                     << " col " << c;
            }
        }
    EXPECT_GT(lens, 40) << "the rim does not close the lens";
}

TEST_F(IconSet, FurtherImagesKeepTheirOuterThreeRowsAndColumnsBackground) {
    for (const std::string& name : kFurther) {
        SCOPED_TRACE(name);
        const Image& img = image(name);
        ASSERT_EQ(background_index(img), 0);
        for (int r = 0; r < kSize; ++r)
            for (int c = 0; c < kSize; ++c) {
                // Covers the three outermost rows and columns on each side: r or c below 3, or at
                // kSize - 3 and above.
                if (r < 3 || r >= kSize - 3 || c < 3 || c >= kSize - 3) {
                    EXPECT_EQ(img.at(r, c), 0) << "row " << r << " col " << c;
                }
            }
    }
}

TEST_F(IconSet, FreezeEnclosesSevenBackgroundPixelsAndTheScissorsLoopsAreOpen) {
    EXPECT_EQ(enclosed_background(image("icon_lib_freeze"), 0).size(), 7u);
    // Both finger loops hold background: some enclosed pixels left and some right of the middle.
    auto loops = enclosed_background(image("icon_lib_cut"), 0);
    // p.second is the column, so one loop must have an enclosed pixel left of column 11 and the
    // other right of it; pixels in column 11 count for neither side.
    EXPECT_TRUE(std::any_of(loops.begin(), loops.end(), [](auto p) { return p.second < 11; }));
    EXPECT_TRUE(std::any_of(loops.begin(), loops.end(), [](auto p) { return p.second > 11; }));
}

// icon_lib_set_attributes on its own.
class SetAttributes : public ::testing::Test {
protected:
    // Opens the toolkit on its own so this suite also runs without IconSet; the environment closes
    // it after all tests.
    static void SetUpTestSuite() { IupOpen(); }
    // A 2 by 2 image drawn with indices 0 and 1.
    const unsigned char pixels[4] = {0, 1, 1, 0};
};

TEST_F(SetAttributes, SetsThePairsInOrderThenTheName) {
    Ihandle* img = IupImage(2, 2, pixels);
    // Only calls made while recording is on are kept, so clearing first leaves exactly the calls
    // made by this one function.
    calls.clear();
    recording = true;
    Ihandle* result = icon_lib_set_attributes("icon_lib_test_pair", img, "0", "BGCOLOR", "1",
                                              "10 20 30", "1", "40 50 60", NULL);
    recording = false;
    EXPECT_EQ(result, img);
    // Three attribute calls, one for each pair in argument order, and then a single handle
    // registration, with the repeated index 1 set twice rather than merged.
    ASSERT_EQ(calls.size(), 4u);
    const char* expected[][2] = {{"0", "BGCOLOR"}, {"1", "10 20 30"}, {"1", "40 50 60"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].kind, Call::Attribute);
        EXPECT_EQ(calls[i].name, expected[i][0]);
        EXPECT_EQ(calls[i].value, expected[i][1]);
    }
    EXPECT_EQ(calls[3].kind, Call::Handle);
    EXPECT_EQ(IupGetHandle("icon_lib_test_pair"), img);
    EXPECT_STREQ(IupGetAttribute(img, "1"), "40 50 60");  // the later pair wins
}

TEST_F(SetAttributes, WithoutAHandleNameSetsAttributesAndRegistersNothing) {
    Ihandle* img = IupImage(2, 2, pixels);
    calls.clear();
    recording = true;
    EXPECT_EQ(icon_lib_set_attributes(nullptr, img, "0", "BGCOLOR", NULL), img);
    EXPECT_EQ(icon_lib_set_attributes(nullptr, img, NULL), img);
    recording = false;
    // The unnamed call with one pair makes one attribute call and the call with no pairs makes
    // none; neither registers a handle.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Call::Attribute);
    EXPECT_STREQ(IupGetAttribute(img, "0"), "BGCOLOR");
}

TEST_F(SetAttributes, AGivenNameMovesToTheNewElement) {
    Ihandle* first = IupImage(2, 2, pixels);
    Ihandle* second = IupImage(2, 2, pixels);
    icon_lib_set_attributes("icon_lib_test_moved", first, NULL);
    // Registering the same name again makes it resolve to the later element.
    icon_lib_set_attributes("icon_lib_test_moved", second, NULL);
    EXPECT_EQ(IupGetHandle("icon_lib_test_moved"), second);
}

}  // namespace
