/*
 * Builds the program's real dialog for each app test and records what the user answers and what
 * the program showed. The Responder is installed by the global environment. It serves the
 * toolkit's message, list and file dialogs from the queues in user() and logs each one there. The
 * environment opens the toolkits, the pattern and the AVI format once, on a private display, and
 * closes them in reverse order. Each AppTest resets the engine globals and user(), moves into its
 * own temporary folder and builds the dialog; its TearDown undoes that.
 */
#include "tests/app/app_fixture.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace apptest {

// A function-local static, built on first call, so the responder and the tests reach the same
// record. AppTest::SetUp replaces it with a fresh User before every test.
User &user() {
    static User answers;
    return answers;
}

namespace {

// Answers the predefined dialogs without a window, as the test told it to.
class Responder : public IupResponder {
public:
    void message(Ihandle *parent, const std::string &title, const std::string &text) override {
        user().messages.push_back({title, text});
        user().message_parents.push_back(parent);
    }

    // The title and entries are recorded even when no answer is queued; an empty queue answers -1,
    // the same as a queued cancel.
    int list(Ihandle *, const std::string &title, const std::vector<std::string> &entries, int, int,
             int) override {
        user().list_titles.push_back(title);
        user().list_entries.push_back(entries);
        if (user().choices.empty()) return -1;
        int choice = user().choices.front();
        user().choices.pop_front();
        return choice;
    }

    // Every dialog is counted, answered or not. An empty queue and a queued "" both return false,
    // so either one cancels.
    bool file(Ihandle *, const std::string &, const std::string &, std::string &path) override {
        user().file_dialogs += 1;
        if (user().files.empty()) return false;
        path = user().files.front();
        user().files.pop_front();
        return !path.empty();
    }
};

Responder responder;

}  // namespace

void AppEnvironment::SetUp() {
    testsupport::start_private_display(display_);
    // These are static, so the count and vector whose addresses IupOpen and glutInit receive stay
    // alive for the whole test program.
    static int argc = 1;
    static char name[] = "app_test";
    static char *args[] = {name, nullptr};
    static char **argv = args;
    IupOpen(&argc, &argv);
    IupControlsOpen();
    IupGLCanvasOpen();
    glutInit(&argc, argv);
    pattern_init();
    imFormatRegisterAVI();
    iupSetResponder(&responder);
}

void AppEnvironment::TearDown() {
    iupSetResponder(nullptr);
    pattern_free();
    IupControlsClose();
    IupClose();
    // GLUT holds a connection of its own, which must go before the display does.
    glutExit();
    display_.stop();
}

// The program's globals outlive each test, so all are reset here. app_clock goes back to the real
// clock because FramePump swaps in a fake one.
void AppTest::SetUp() {
    user() = User{};
    detect_threshold = 10;
    detect_enabled = 0;
    pose_valid = 0;
    fps_frame_count = 1;
    fps_last_clock = 0;
    app_clock = app_clock_ms;
    focal_length = 0;
    for (double &v : camera_rotation) v = 0;
    for (double &v : camera_translation) v = 0;
    for (double &v : pobs) v = 0;
    for (double &v : overlay_modelview) v = 0;
    for (double &v : overlay_projection) v = 0;

    // Parameterized names hold "/": the folder stays one level, so that TearDown removes it whole.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps concurrent runs apart; suite "Formats/Recording", test
    // "HoldsEveryFramePlayedWhileOpen/0" becomes
    // ormandel_app_<pid>_Formats_Recording_HoldsEveryFramePlayedWhileOpen_0 after the replace.
    std::string leaf = "ormandel_app_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
                       info->name();
    std::replace(leaf.begin(), leaf.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() / leaf;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    previous_folder_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);

    if (device_count() > 0) imVideoCaptureTestInstall(device_count(), nullptr, nullptr, 5);
    // The capture layer's own dialogs keep their settings unless a test answers otherwise.
    imVideoCaptureSetDialogResponder(
        [](const char *, int, const char *const *, int current, void *) { return current; }, nullptr);
    app_create_dialog();
    app = (AppData *)IupGetGlobal("APP_DATA");
    dialog = IupGetHandle("app_dialog");
    ASSERT_NE(app, nullptr);
    ASSERT_NE(dialog, nullptr);
}

void AppTest::TearDown() {
    if (dialog) {
        if (IupGetGlobal("APP_DATA")) app_exit_cb(dialog);
        IupDestroy(dialog);
    }
    Ihandle *menu = IupGetHandle("app_menu");
    if (menu) IupDestroy(menu);
    IupSetFunction("IDLE_ACTION", nullptr);
    if (device_count() > 0) imVideoCaptureTestUninstall();
    // The old directory is restored before remove_all, because until then the folder is the
    // current directory.
    std::filesystem::current_path(previous_folder_);
    std::filesystem::remove_all(folder_);
}

// Frame i is filled with level 10 * (i + 1), so three frames hold 10, 20 and 30 in every byte. If
// the file can't be created, the failure is recorded and the name is still returned.
std::string AppTest::write_video(const std::string &name, const char *format,
                                 const std::vector<std::pair<int, int>> &sizes) {
    std::string file_name = path(name);
    int error = 0;
    imFile *file = imFileNew(file_name.c_str(), format, &error);
    EXPECT_NE(file, nullptr) << format;
    if (!file) return file_name;
    for (size_t i = 0; i < sizes.size(); i++) {
        auto [w, h] = sizes[i];
        std::vector<unsigned char> rgb(size_t(w) * h * 3, (unsigned char)(10 * (i + 1)));
        EXPECT_EQ(imFileWriteImageInfo(file, w, h, APP_PACKED_RGB, IM_BYTE), IM_ERR_NONE);
        EXPECT_EQ(imFileWriteImageData(file, rgb.data()), IM_ERR_NONE);
    }
    imFileClose(file);
    return file_name;
}

// Registered by linking this file, before any test runs.
const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace apptest
