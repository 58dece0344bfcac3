// The real program on a private X server, used as a person would: the start-up box answered, the
// sample video opened through the menu and the file dialog, detection switched on, the slider
// dragged, a recording made, and the program ended from the menu and from the close box.
#include <gtest/gtest.h>

#include "platform/imaging/im.h"
#include "tests/support/private_display.h"
#include "tools/sample_video/sample_path.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/e2e/driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr int SCREEN_W = 1280, SCREEN_H = 1024;
const std::string PROGRAM = ORMANDEL_BINARY_DIR "/app/ormandel";
const std::string SAMPLE = ORMANDEL_BINARY_DIR "/sample/pattern.avi";

// Places on the main dialog once it is moved to the screen's corner (menu bar, toolbar).
constexpr int MENU_Y = 11, FILE_X = 20, CAPTURE_X = 78;
constexpr int ITEM_X = 100, ITEM_Y[5] = {35, 57, 78, 99, 120};
constexpr int TOGGLE_X = 110, TOGGLE_Y = 42;
constexpr int SLIDER_X = 477, SLIDER_Y = 42;
constexpr int LEFT_CANVAS_X = 0, RIGHT_CANVAS_X = 483, CANVAS_TOP = 60, CANVAS_W = 477;
// The file dialog's name field and the list dialog's entries and OK button, from their windows.
constexpr int NAME_FIELD_DX = 500, NAME_FIELD_DY = 24;
constexpr int LIST_ENTRY_DX = 30, LIST_ENTRY_DY0 = 22, LIST_ENTRY_STEP = 18;
constexpr int LIST_OK_FROM_RIGHT = 147, LIST_OK_FROM_BOTTOM = 30;

class Environment : public ::testing::Environment {
public:
    void SetUp() override { testsupport::start_private_display(display_, "1280x1024x24"); }
    void TearDown() override { display_.stop(); }

private:
    testsupport::PrivateDisplay display_;
};

const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);

class Program : public ::testing::Test {
protected:
    // What the program is started with after its name.
    virtual std::vector<std::string> arguments() const { return {}; }

    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() / ("ormandel_e2e_" + std::to_string(getpid()) + "_" + std::to_string(info->line()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The file dialog starts in the program's folder, where the sample is to be had by name.
        fs::create_symlink(SAMPLE, folder / "pattern.avi");
        ASSERT_TRUE(fs::exists(SAMPLE)) << "the build makes the sample video";
        ASSERT_TRUE(program.start(PROGRAM, folder.string(), arguments()));

        // No camera here: the program says so before its dialog opens.
        unsigned long box = e2e::find_window("^Error!$");
        ASSERT_NE(box, 0u) << "the no-device box";
        EXPECT_EQ(e2e::find_window("^Ormandel$", 0), 0u) << "the box comes before the dialog";
        answer_box(box);
        main_window = e2e::find_window("^Ormandel$");
        ASSERT_NE(main_window, 0u);
        e2e::xdo("windowmove --sync " + std::to_string(main_window) + " 0 0");
        e2e::pause_ms(500);
    }

    void TearDown() override { fs::remove_all(folder); }

    void answer_box(unsigned long box) {
        e2e::xdo("windowfocus --sync " + std::to_string(box));
        e2e::key("Return");
    }

    void menu(int menu_x, int item) {
        e2e::click(menu_x, MENU_Y);
        e2e::pause_ms(400);
        e2e::click(ITEM_X, ITEM_Y[item]);
        e2e::pause_ms(500);
    }

    // Answers the file dialog with a name in the program's folder.
    void choose_file(const std::string &name) {
        unsigned long chooser = e2e::find_window("^Select File$");
        ASSERT_NE(chooser, 0u);
        e2e::Geometry g = e2e::window_geometry(chooser);
        e2e::click(g.x + NAME_FIELD_DX, g.y + NAME_FIELD_DY);
        e2e::key("End");  // the field holds the folder; the name goes after it
        e2e::type_text(name);
        e2e::key("Return");
        e2e::pause_ms(500);
    }

    void choose_entry(const std::string &title, int entry) {
        unsigned long list = e2e::find_window("^" + title + "$");
        ASSERT_NE(list, 0u) << title;
        e2e::Geometry g = e2e::window_geometry(list);
        e2e::click(g.x + LIST_ENTRY_DX, g.y + LIST_ENTRY_DY0 + LIST_ENTRY_STEP * entry);
        e2e::click(g.x + g.width - LIST_OK_FROM_RIGHT, g.y + g.height - LIST_OK_FROM_BOTTOM);
        e2e::pause_ms(500);
    }

    e2e::Screenshot shot() { return e2e::grab(SCREEN_W, SCREEN_H); }

    // The bottom row of the canvases: the frame's light ground ends there.
    int canvas_bottom(const e2e::Screenshot &s) const {
        int x = LEFT_CANVAS_X + CANVAS_W - 10;
        int y = CANVAS_TOP + 5;
        while (y + 1 < s.height && s.at(x, y + 1)[0] > 210) y++;
        return y;
    }

    fs::path folder;
    e2e::Program program;
    unsigned long main_window = 0;
};

bool red(const unsigned char *p) { return p[0] > 170 && p[1] < 70 && p[2] < 70; }
bool field(const unsigned char *p) { return p[0] > 60 && p[1] > 90 && p[2] < 50 && p[1] > p[2] + 60; }
bool teapot(const unsigned char *p) { return p[2] > 120 && p[0] < 80 && p[2] > p[1]; }
bool yellow(const unsigned char *p) { return p[0] > 200 && p[1] > 200 && p[2] < 90; }
bool pure_blue(const unsigned char *p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
    double dx = bx - ax, dy = by - ay;
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// The overlay's seven lines, shifted as the program draws them.
constexpr double OVERLAY_LINES[7][4] = {{0, 0, 180, 0},   {180, 0, 180, 100}, {180, 100, 0, 100},
                                        {0, 100, 0, 0},   {150, 100, 150, 30}, {150, 30, 0, 30},
                                        {90, 100, 90, 0}};
constexpr double SHIFT = 57.5;

TEST_F(Program, PlaysTheSampleWithTheOverlayAndRecordsIt) {
    menu(CAPTURE_X, 0);  // Open Input Video File...
    choose_file("pattern.avi");
    e2e::pause_ms(2000);

    e2e::Screenshot playing = shot();
    ASSERT_TRUE(playing.valid());
    int bottom = canvas_bottom(playing);
    ASSERT_GT(bottom, CANVAS_TOP + 100);
    // The frame's dark pattern lines on the light ground, and no overlay yet.
    int dark = 0, overlay = 0;
    for (int y = CANVAS_TOP; y <= bottom; y++)
        for (int x = LEFT_CANVAS_X; x < LEFT_CANVAS_X + CANVAS_W; x++) {
            const unsigned char *p = playing.at(x, y);
            dark += p[0] < 80 && p[1] < 80 && p[2] < 80;
            overlay += red(p) || teapot(p);
        }
    EXPECT_GT(dark, 1000);
    EXPECT_EQ(overlay, 0);

    e2e::click(TOGGLE_X, TOGGLE_Y);  // detection on
    e2e::pause_ms(1500);
    // While it plays, the engine marks the point pairs of the frames on which it labels the pattern.
    int most_marks = 0;
    for (int i = 0; i < 10; i++) {
        e2e::Screenshot s = shot();
        int marks = 0;
        for (int y = CANVAS_TOP; y <= bottom; y++)
            for (int x = RIGHT_CANVAS_X; x < RIGHT_CANVAS_X + CANVAS_W; x++) marks += yellow(s.at(x, y));
        most_marks = std::max(most_marks, marks);
        e2e::pause_ms(100);
    }
    EXPECT_GT(most_marks, 60) << "the yellow marks of the point pairs";
    menu(CAPTURE_X, 3);  // Start/Stop: the last frame stays on the canvases
    e2e::pause_ms(500);
    e2e::Screenshot detected = shot();
    bottom = canvas_bottom(detected);

    // Which sample camera drew this frame: the one whose overlay lines the red pixels follow.
    std::vector<std::pair<int, int>> reds;
    int field_pixels = 0, teapot_pixels = 0;
    for (int y = CANVAS_TOP; y <= bottom; y++)
        for (int x = LEFT_CANVAS_X; x < LEFT_CANVAS_X + CANVAS_W; x++) {
            const unsigned char *p = detected.at(x, y);
            if (red(p)) reds.push_back({x, y});
            field_pixels += field(p);
            teapot_pixels += teapot(p);
        }
    ASSERT_GT(reds.size(), 300u) << "the red lines";
    EXPECT_GT(field_pixels, 3000) << "the field";
    EXPECT_GT(teapot_pixels, 1500) << "the teapot";

    auto to_screen = [&](const RenderCamera &cam, double X, double Y, double Z, double *sx, double *sy) {
        double x, y;
        if (!render_project(cam, X, Y, Z, &x, &y)) return false;
        *sx = LEFT_CANVAS_X + 320 + x;
        *sy = bottom - (240 + y);
        return true;
    };
    int best_frame = -1;
    double best_share = 0;
    for (int frame = 0; frame < sample::FRAME_COUNT; frame++) {
        RenderCamera cam = sample::camera_at(frame);
        double ends[7][4];
        for (int l = 0; l < 7; l++) {
            to_screen(cam, SHIFT + OVERLAY_LINES[l][0], SHIFT + OVERLAY_LINES[l][1], 0, &ends[l][0], &ends[l][1]);
            to_screen(cam, SHIFT + OVERLAY_LINES[l][2], SHIFT + OVERLAY_LINES[l][3], 0, &ends[l][2], &ends[l][3]);
        }
        int near = 0;
        for (auto [x, y] : reds) {
            for (const auto &e : ends)
                if (distance_to_segment(x, y, e[0], e[1], e[2], e[3]) < 8.0) {
                    near++;
                    break;
                }
        }
        double share = double(near) / reds.size();
        if (share > best_share) best_share = share, best_frame = frame;
    }
    std::printf("overlay lines: %.2f of the red pixels near those of sample frame %d\n", best_share, best_frame);
    EXPECT_GT(best_share, 0.6) << "red lines where the sample's camera puts the pattern (frame " << best_frame << ")";

    if (best_frame >= 0) {
        RenderCamera cam = sample::camera_at(best_frame);
        double sx, sy;
        // The engine's camera is calibrated from the frame, so it lies within a few pixels of the
        // sample's own.
        auto near_point = [&](double sx, double sy, bool (*is)(const unsigned char *)) {
            for (int dy = -6; dy <= 6; dy++)
                for (int dx = -6; dx <= 6; dx++) {
                    int x = int(sx) + dx, y = int(sy) + dy;
                    if (x >= 0 && y >= 0 && x < detected.width && y < detected.height && is(detected.at(x, y)))
                        return true;
                }
            return false;
        };
        // Inside the field, clear of lines and teapot.
        ASSERT_TRUE(to_screen(cam, SHIFT + 120, SHIFT + 65, 0, &sx, &sy));
        EXPECT_TRUE(near_point(sx, sy, field)) << sx << "," << sy;
        // The teapot stands at (40, 30) of the shifted pattern and covers its foot point.
        ASSERT_TRUE(to_screen(cam, SHIFT + 40, SHIFT + 30, 0, &sx, &sy));
        EXPECT_TRUE(near_point(sx, sy, teapot)) << sx << "," << sy;
    }

    // The engine's picture on the right canvas: the blue projected pattern lines.
    int blue_lines = 0;
    for (int y = CANVAS_TOP; y <= bottom; y++)
        for (int x = RIGHT_CANVAS_X; x < RIGHT_CANVAS_X + CANVAS_W; x++) blue_lines += pure_blue(detected.at(x, y));
    EXPECT_GT(blue_lines, 800) << "the projected pattern lines";

    // The slider, dragged a little to the right: every move appends the threshold.
    e2e::xdo("mousemove --sync " + std::to_string(SLIDER_X) + " " + std::to_string(SLIDER_Y));
    e2e::xdo("mousedown 1");
    for (int dx = 4; dx <= 24; dx += 4) {
        e2e::xdo("mousemove --sync " + std::to_string(SLIDER_X + dx) + " " + std::to_string(SLIDER_Y));
        e2e::pause_ms(100);
    }
    e2e::xdo("mouseup 1");
    e2e::pause_ms(300);
    std::ifstream thresholds(folder / "teste.txt ");
    std::vector<int> values;
    std::string line;
    while (std::getline(thresholds, line)) {
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.back(), ' ') << "\"%d \\n\" lines";
        values.push_back(std::atoi(line.c_str()));
    }
    ASSERT_GE(values.size(), 2u) << "one line per move";
    for (size_t i = 0; i < values.size(); i++) {
        EXPECT_GE(values[i], 10);
        EXPECT_LE(values[i], 125);
        if (i > 0) {
            EXPECT_GE(values[i], values[i - 1]) << "dragged one way";
        }
    }
    EXPECT_GT(values.back(), 10);

    // A recording of a few seconds of playback.
    e2e::click(TOGGLE_X, TOGGLE_Y);  // detection off again
    menu(FILE_X, 0);                 // Save Left Video...
    choose_file("left.avi");
    choose_entry("Format Selection", 2);  // AVI
    menu(CAPTURE_X, 3);                   // Start/Stop: playing again
    e2e::pause_ms(3000);
    menu(FILE_X, 0);  // Save Left Video... closes it
    unsigned long closed = e2e::find_window("^Message$");
    ASSERT_NE(closed, 0u) << "\"Video file closed.\"";
    answer_box(closed);

    menu(FILE_X, 4);  // Exit
    ASSERT_TRUE(program.wait_exit(10000)) << "File > Exit ends the program";
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0);

    int error = 0;
    imFile *recording = imFileOpen((folder / "left.avi").string().c_str(), &error);
    ASSERT_NE(recording, nullptr) << "the recording plays back";
    int count = 0, width = 0, height = 0;
    imFileGetInfo(recording, nullptr, nullptr, &count);
    EXPECT_GT(count, 20) << "seconds of frames";
    EXPECT_EQ(imFileReadImageInfo(recording, count - 1, &width, &height, nullptr, nullptr), IM_ERR_NONE);
    EXPECT_EQ(width, sample::FRAME_WIDTH);
    EXPECT_EQ(height, sample::FRAME_HEIGHT);
    imFileClose(recording);
}

TEST_F(Program, EndsFromTheCloseBox) {
    ASSERT_TRUE(e2e::close_window(main_window));
    ASSERT_TRUE(program.wait_exit(10000)) << "the close box ends the program";
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0);
}

// The program takes no arguments and ignores what it is given, also the options that the X
// toolkits know: it starts as usual and ends with status 0.
class ProgramWithArguments : public Program, public ::testing::WithParamInterface<std::vector<std::string>> {
protected:
    std::vector<std::string> arguments() const override { return GetParam(); }
};

TEST_P(ProgramWithArguments, StartsAsWithoutThem) {
    ASSERT_TRUE(e2e::close_window(main_window));
    ASSERT_TRUE(program.wait_exit(10000)) << "the close box ends the program";
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0);
}

INSTANTIATE_TEST_SUITE_P(ToolkitOptions, ProgramWithArguments,
                         ::testing::Values(std::vector<std::string>{"-display"},
                                           std::vector<std::string>{"-display", ":99"},
                                           std::vector<std::string>{"-geometry"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>> &info) {
                             std::string name;
                             for (const std::string &a : info.param)
                                 for (char c : a)
                                     if (std::isalnum((unsigned char)c)) name += c;
                             return name;
                         });

}  // namespace
