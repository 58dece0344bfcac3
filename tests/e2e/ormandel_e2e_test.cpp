// The real program on a private X server, used as a person would: the start-up box answered, a
// still picture of one sample frame and the sample video opened through the menu and the file
// dialog, detection switched on, the slider dragged, a recording made, and the program ended from
// the menu and from the close box.
#include <gtest/gtest.h>

#include "platform/imaging/im.h"
#include "tests/engine/pose_support.h"
#include "tests/support/private_display.h"
#include "tools/sample_video/sample_path.h"
// Last: Xlib's macros would clash with the headers above.
#include "tests/e2e/driver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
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

    // The first screenshot that shows what is asked, taken until the deadline; the last one
    // taken when none does.
    template <class Shows>
    e2e::Screenshot wait_for_shot(Shows shows, int timeout_ms = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        e2e::Screenshot s;
        do {
            s = shot();
            if (s.valid() && shows(s)) break;
            e2e::pause_ms(100);
        } while (std::chrono::steady_clock::now() < deadline);
        return s;
    }

    // The bottom row of the canvases: the frame's light ground ends there.
    int canvas_bottom(const e2e::Screenshot &s) const {
        int x = LEFT_CANVAS_X + CANVAS_W - 10;
        int y = CANVAS_TOP + 5;
        while (y + 1 < s.height && s.at(x, y + 1)[0] > 210) y++;
        return y;
    }

    // Pixels of the kind on the canvas whose left edge is at left_x.
    int count_on(const e2e::Screenshot &s, int left_x, bool (*is)(const unsigned char *)) const {
        if (!s.valid()) return 0;
        int bottom = canvas_bottom(s), count = 0;
        for (int y = CANVAS_TOP; y <= bottom; y++)
            for (int x = left_x; x < left_x + CANVAS_W; x++) count += is(s.at(x, y));
        return count;
    }

    // The left canvas shows a frame: its light ground, with the pattern's dark lines on it.
    bool shows_frame(const e2e::Screenshot &s) const {
        auto dark = [](const unsigned char *p) { return p[0] < 80 && p[1] < 80 && p[2] < 80; };
        return s.valid() && canvas_bottom(s) > CANVAS_TOP + 100 && count_on(s, LEFT_CANVAS_X, dark) > 1000;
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

constexpr int PACKED_RGB = static_cast<int>(IM_RGB) | static_cast<int>(IM_PACKED);

// The still picture: one sample frame, written without loss.
constexpr int STILL_FRAME = 0;
const RenderCamera STILL_CAMERA = sample::camera_at(STILL_FRAME);

bool write_still(const fs::path &path) {
    RgbPlanes planes = render_pattern(STILL_CAMERA, sample::frame_options(STILL_FRAME));
    std::vector<unsigned char> packed = render_packed_rgb(planes);
    int error = 0;
    imFile *file = imFileNew(path.string().c_str(), "TIFF", &error);
    if (!file) return false;
    error = imFileWriteImageInfo(file, planes.width, planes.height, PACKED_RGB, IM_BYTE);
    if (error == IM_ERR_NONE) error = imFileWriteImageData(file, packed.data());
    imFileClose(file);
    return error == IM_ERR_NONE;
}

// Every frame of a file as the program reads it, packed RGB, bottom row first.
bool read_frames(const fs::path &path, std::vector<std::vector<unsigned char>> *frames) {
    int error = 0;
    imFile *file = imFileOpen(path.string().c_str(), &error);
    if (!file) return false;
    int count = 0;
    imFileGetInfo(file, nullptr, nullptr, &count);
    bool ok = count > 0;
    for (int i = 0; ok && i < count; i++) {
        int width = 0, height = 0;
        ok = imFileReadImageInfo(file, i, &width, &height, nullptr, nullptr) == IM_ERR_NONE;
        std::vector<unsigned char> frame(size_t(width) * height * 3);
        ok = ok && imFileReadImageData(file, frame.data(), 1, PACKED_RGB) == IM_ERR_NONE;
        frames->push_back(std::move(frame));
    }
    imFileClose(file);
    return ok;
}

// The still's one frame as planes.
bool read_still(const fs::path &path, RgbPlanes *planes) {
    std::vector<std::vector<unsigned char>> frames;
    if (!read_frames(path, &frames) || frames.size() != 1) return false;
    const std::vector<unsigned char> &packed = frames[0];
    planes->width = sample::FRAME_WIDTH;
    planes->height = sample::FRAME_HEIGHT;
    if (packed.size() != size_t(planes->width) * planes->height * 3) return false;
    for (size_t i = 0; i < packed.size() / 3; i++) {
        planes->red.push_back(packed[3 * i]);
        planes->green.push_back(packed[3 * i + 1]);
        planes->blue.push_back(packed[3 * i + 2]);
    }
    return true;
}

// Sum of the absolute differences of two pictures of one size.
long difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    long sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

// The overlay's place, on a picture whose camera the test knows: one sample frame written without
// loss, which the program plays as a one-frame loop.
TEST_F(Program, DrawsTheOverlayWhereTheFramesCameraPutsIt) {
    const fs::path still = folder / "frame.tif";
    ASSERT_TRUE(write_still(still));
    // The engine labels this frame as the program reads it, within a few pixels of its camera.
    {
        RgbPlanes frame;
        ASSERT_TRUE(read_still(still, &frame));
        pattern_init();
        posetest::Canvas canvas(frame.width, frame.height);
        const posetest::PoseRun run = posetest::run_locate(posetest::detect(frame), frame);
        canvas.finish();
        const double error = posetest::corner_error(STILL_CAMERA);
        pattern_free();
        model_clear();
        cdActivate(nullptr);
        ASSERT_EQ(run.k, 12) << "the still is labelled";
        ASSERT_LE(error, 2.0) << "the still's calibrated camera is near its own";
    }

    menu(CAPTURE_X, 0);  // Open Input Video File...
    choose_file(still.filename().string());
    e2e::Screenshot shown = wait_for_shot([&](const e2e::Screenshot &s) { return shows_frame(s); });
    ASSERT_TRUE(shows_frame(shown)) << "the picture";
    EXPECT_EQ(count_on(shown, LEFT_CANVAS_X, [](const unsigned char *p) { return red(p) || teapot(p); }), 0)
        << "no overlay before detection";

    e2e::click(TOGGLE_X, TOGGLE_Y);  // detection on
    wait_for_shot([&](const e2e::Screenshot &s) { return count_on(s, LEFT_CANVAS_X, red) > 300; });
    menu(CAPTURE_X, 3);  // Start/Stop: the picture stays on the canvases
    e2e::pause_ms(500);
    e2e::Screenshot detected = shot();
    ASSERT_TRUE(detected.valid());
    const int bottom = canvas_bottom(detected);

    std::vector<std::pair<int, int>> reds;
    for (int y = CANVAS_TOP; y <= bottom; y++)
        for (int x = LEFT_CANVAS_X; x < LEFT_CANVAS_X + CANVAS_W; x++)
            if (red(detected.at(x, y))) reds.push_back({x, y});
    ASSERT_GT(reds.size(), 300u) << "the red lines";
    EXPECT_GT(count_on(detected, LEFT_CANVAS_X, field), 3000) << "the field";
    EXPECT_GT(count_on(detected, LEFT_CANVAS_X, teapot), 1500) << "the teapot";

    auto to_screen = [&](double X, double Y, double *sx, double *sy) {
        double x, y;
        if (!render_project(STILL_CAMERA, X, Y, 0, &x, &y)) return false;
        *sx = LEFT_CANVAS_X + 320 + x;
        *sy = bottom - (240 + y);
        return true;
    };
    // The red pixels follow the overlay lines as the frame's camera puts them.
    double ends[7][4];
    for (int l = 0; l < 7; l++) {
        ASSERT_TRUE(to_screen(SHIFT + OVERLAY_LINES[l][0], SHIFT + OVERLAY_LINES[l][1], &ends[l][0], &ends[l][1]));
        ASSERT_TRUE(to_screen(SHIFT + OVERLAY_LINES[l][2], SHIFT + OVERLAY_LINES[l][3], &ends[l][2], &ends[l][3]));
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
    std::printf("overlay lines: %.2f of the red pixels near those of the frame's camera\n", share);
    EXPECT_GT(share, 0.6) << "red lines where the frame's camera puts the pattern";

    // The engine's camera is calibrated from the frame, so it lies within a few pixels of the
    // frame's own.
    auto near_point = [&](double sx, double sy, bool (*is)(const unsigned char *)) {
        for (int dy = -6; dy <= 6; dy++)
            for (int dx = -6; dx <= 6; dx++) {
                int x = int(sx) + dx, y = int(sy) + dy;
                if (x >= 0 && y >= 0 && x < detected.width && y < detected.height && is(detected.at(x, y)))
                    return true;
            }
        return false;
    };
    double sx, sy;
    // Inside the field, clear of lines and teapot.
    ASSERT_TRUE(to_screen(SHIFT + 120, SHIFT + 65, &sx, &sy));
    EXPECT_TRUE(near_point(sx, sy, field)) << sx << "," << sy;
    // The teapot stands at (40, 30) of the shifted pattern and covers its foot point.
    ASSERT_TRUE(to_screen(SHIFT + 40, SHIFT + 30, &sx, &sy));
    EXPECT_TRUE(near_point(sx, sy, teapot)) << sx << "," << sy;

    // The engine's picture on the right canvas: the blue projected pattern lines.
    EXPECT_GT(count_on(detected, RIGHT_CANVAS_X, pure_blue), 800) << "the projected pattern lines";
}

// The sample video, for what needs motion: the marks while it plays, and a recording of it.
TEST_F(Program, PlaysTheSampleWithMarksAndRecordsIt) {
    menu(CAPTURE_X, 0);  // Open Input Video File...
    choose_file("pattern.avi");
    e2e::Screenshot playing = wait_for_shot([&](const e2e::Screenshot &s) { return shows_frame(s); });
    // The frame's dark pattern lines on the light ground, and no overlay yet.
    ASSERT_TRUE(shows_frame(playing));
    EXPECT_EQ(count_on(playing, LEFT_CANVAS_X, [](const unsigned char *p) { return red(p) || teapot(p); }), 0);

    e2e::click(TOGGLE_X, TOGGLE_Y);  // detection on
    // While it plays, the engine marks the point pairs of the frames on which it labels the pattern.
    e2e::Screenshot marked =
        wait_for_shot([&](const e2e::Screenshot &s) { return count_on(s, RIGHT_CANVAS_X, yellow) > 60; });
    EXPECT_GT(count_on(marked, RIGHT_CANVAS_X, yellow), 60) << "the yellow marks of the point pairs";
    menu(CAPTURE_X, 3);  // Start/Stop
    e2e::pause_ms(500);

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
    menu(CAPTURE_X, 3);                   // Start/Stop: playing again, from the first frame
    e2e::pause_ms(3000);
    menu(FILE_X, 0);  // Save Left Video... closes it
    unsigned long closed = e2e::find_window("^Message$");
    ASSERT_NE(closed, 0u) << "\"Video file closed.\"";
    answer_box(closed);

    menu(FILE_X, 4);  // Exit
    ASSERT_TRUE(program.wait_exit(10000)) << "File > Exit ends the program";
    EXPECT_TRUE(WIFEXITED(program.status) && WEXITSTATUS(program.status) == 0);

    // However many frames were played while it recorded, they are the sample's frames in playing
    // order from the first: each nearer its own sample frame than either neighbour of it.
    std::vector<std::vector<unsigned char>> sample_frames;
    ASSERT_TRUE(read_frames(SAMPLE, &sample_frames));
    ASSERT_EQ(int(sample_frames.size()), sample::FRAME_COUNT);
    int error = 0;
    imFile *recording = imFileOpen((folder / "left.avi").string().c_str(), &error);
    ASSERT_NE(recording, nullptr) << "the recording plays back";
    int count = 0;
    imFileGetInfo(recording, nullptr, nullptr, &count);
    std::printf("recording: %d frames\n", count);
    EXPECT_GE(count, 1);
    std::vector<unsigned char> frame(size_t(sample::FRAME_WIDTH) * sample::FRAME_HEIGHT * 3);
    int first_wrong = -1;
    for (int i = 0; i < count && first_wrong < 0; i++) {
        int width = 0, height = 0;
        bool read = imFileReadImageInfo(recording, i, &width, &height, nullptr, nullptr) == IM_ERR_NONE &&
                    width == sample::FRAME_WIDTH && height == sample::FRAME_HEIGHT &&
                    imFileReadImageData(recording, frame.data(), 1, PACKED_RGB) == IM_ERR_NONE;
        const int n = sample::FRAME_COUNT, own = i % n;
        const long to_own = read ? difference(frame, sample_frames[own]) : 0;
        if (!read || to_own > difference(frame, sample_frames[(own + n - 1) % n]) ||
            to_own > difference(frame, sample_frames[(own + 1) % n]))
            first_wrong = i;
    }
    imFileClose(recording);
    EXPECT_EQ(first_wrong, -1) << "the first recorded frame that is not a " << sample::FRAME_WIDTH << " x "
                               << sample::FRAME_HEIGHT << " frame of the sample in order";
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
