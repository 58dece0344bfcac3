// The File menu's actions: saving images, recording files, and their failures.
#include "tests/app/app_fixture.h"

#include <GL/gl.h>

namespace apptest {
namespace {

// Plays small TIFF files through the real dialog and reads saved files back. Each save or record
// action's file dialog and format list is answered from the queues in user().
class Saving : public AppTest {
protected:
    // Plays an 8 by 6 file of three distinct frames.
    void play() {
        // The three frames hold levels 10, 20 and 30, so each frame played can be told apart.
        open_file(write_video("three.tif", "TIFF", {{8, 6}, {8, 6}, {8, 6}}));
        ASSERT_NE(app->image, nullptr);
    }

    // Answers the file dialog and the format list of the next save or record action.
    void will_choose(const std::string &file, int format) {
        user().files.push_back(file);
        user().choices.push_back(format);
    }

    // The format's position in imFormatList is used as the list answer, which works only while
    // Format Selection lists formats in that order. A name not found fails the test and gives -1,
    // which cancels the list.
    int format_index(const char *name) {
        char *formats[50] = {};
        int count = 0;
        imFormatList(formats, &count);
        for (int i = 0; i < count; i++)
            if (std::string(formats[i]) == name) return i;
        ADD_FAILURE() << name << " is not in the format list";
        return -1;
    }

    // Every image of a file, read back as packed RGB.
    struct Read {
        int count = 0, width = 0, height = 0, color_space = -1;
        std::vector<std::vector<unsigned char>> images;
    };
    // Reading converts to packed RGB, so a grey image comes back as three equal bytes per pixel. A
    // file that does not open gives count 0 and no images.
    static Read read_back(const std::string &name) {
        Read read;
        int error = 0;
        imFile *file = imFileOpen(name.c_str(), &error);
        if (!file) return read;
        imFileGetInfo(file, nullptr, nullptr, &read.count);
        for (int i = 0; i < read.count; i++) {
            int mode = 0;
            // The loop stops at the first image whose header can't be read, so images can hold
            // fewer entries than count.
            if (imFileReadImageInfo(file, i, &read.width, &read.height, &mode, nullptr) != IM_ERR_NONE) break;
            read.color_space = mode & 0xFF;
            std::vector<unsigned char> data(size_t(read.width) * read.height * 3);
            imFileReadImageData(file, data.data(), 1, APP_PACKED_RGB);
            read.images.push_back(data);
        }
        imFileClose(file);
        return read;
    }

    std::vector<Message> messages_after_start() const {
        // The dialog shows one message at start-up, which each test skips; About's check of
        // exactly two messages relies on the same count.
        return {user().messages.begin() + 1, user().messages.end()};
    }
};

TEST_F(Saving, LeftImageReadsBackAsTheFrame) {
    play();
    // The copy is taken before the save, so the file is compared with the frame the program held
    // then.
    pump(2);  // the second frame, level 20
    std::vector<unsigned char> frame(app->rgb, app->rgb + 8 * 6 * 3);
    will_choose(path("left.tif"), format_index("TIFF"));
    app_leftimage_cb(app->run_item);
    EXPECT_EQ(user().list_titles.back(), "Format Selection");
    EXPECT_EQ(user().list_entries.back()[0], "AVI") << "AVI heads the format list";

    Read read = read_back(path("left.tif"));
    ASSERT_EQ(read.count, 1);
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.height, 6);
    EXPECT_EQ(read.images[0], frame);
    EXPECT_TRUE(messages_after_start().empty());
}

TEST_F(Saving, RightImageIsTheBlackGreyImageOfTheFrameSize) {
    play();
    // Detection on and one pass make the right image. For an 8 by 6 frame it stays black, and as a
    // grey file it reads back as 144 zero bytes.
    app_detect_cb(nullptr, 1);
    pump();
    will_choose(path("right.tif"), format_index("TIFF"));
    app_rightimage_cb(app->run_item);
    Read read = read_back(path("right.tif"));
    ASSERT_EQ(read.count, 1);
    EXPECT_EQ(read.width, 8);
    EXPECT_EQ(read.height, 6);
    EXPECT_EQ(read.color_space, IM_GRAY);
    EXPECT_EQ(read.images[0], std::vector<unsigned char>(8 * 6 * 3, 0));
}

TEST_F(Saving, SavingOverwritesAnExistingFile) {
    play();
    pump();
    // A two-image 2 by 2 file must be replaced by a single 8-wide image, not appended to.
    std::string name = write_video("old.tif", "TIFF", {{2, 2}, {2, 2}});
    will_choose(name, format_index("TIFF"));
    app_leftimage_cb(app->run_item);
    Read read = read_back(name);
    EXPECT_EQ(read.count, 1);
    EXPECT_EQ(read.width, 8);
}

// One row of the failure table: whether a file plays, the answers to both dialogs, and the
// messages expected after start-up.
struct Failure {
    const char *name;
    bool source;               // a file plays
    std::string file;          // the file dialog's answer ("" cancels); "@" is a folder path
    const char *format;        // the format chosen, or nullptr to cancel the list
    std::vector<Message> shown;
};

void PrintTo(const Failure &f, std::ostream *os) { *os << f.name; }

class SaveFailures : public Saving, public ::testing::WithParamInterface<Failure> {};

TEST_P(SaveFailures, AreReportedAndWriteNothing) {
    const Failure &f = GetParam();
    if (f.source) play();
    // "@" maps to path(""), the test folder itself, which can't be created as an image file; ""
    // stays empty and cancels the file dialog.
    std::string file = f.file == "@" ? path("") : f.file.empty() ? "" : path(f.file);
    user().files.push_back(file);
    // A null format queues -1, which cancels the format list.
    user().choices.push_back(f.format ? format_index(f.format) : -1);
    app_leftimage_cb(app->run_item);
    EXPECT_EQ(messages_after_start(), f.shown);
    // Without a source, the action reports the missing image before opening any dialog, so the
    // queued answers stay unused.
    if (!f.source) {
        EXPECT_EQ(user().file_dialogs, 0) << "no dialog before a source exists";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFailures,
    ::testing::Values(
        Failure{"NoSource", false, "x.tif", "TIFF", {{"Error", "Image not initialized."}}},
        Failure{"FileCancelled", true, "", "TIFF", {}},
        Failure{"FormatCancelled", true, "x.tif", nullptr, {}},
        Failure{"CannotCreate", true, "no/such/folder/x.tif", "TIFF", {{"Error", "Error creating image file."}}},
        Failure{"FolderName", true, "@", "TIFF", {{"Error", "Error creating image file."}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Saving, FormatThatRefusesTheImageReportsAWriteError) {
    play();
    pump();
    // GIF holds palette images only up to its limits; a one-image format refuses a second image,
    // so a refused declaration is made by writing into a format that cannot take RGB, if any.
    char *formats[50] = {};
    int count = 0;
    imFormatList(formats, &count);
    bool any_refused = false;
    // Each format is probed with a file of its own. Formats that can't create the file, or that
    // accept an 8 by 6 packed RGB header, are skipped; only a refusal leads to a real save in that
    // format.
    for (int i = 0; i < count; i++) {
        int error = 0;
        std::string probe = path(std::string("probe_") + formats[i]);
        imFile *file = imFileNew(probe.c_str(), formats[i], &error);
        if (!file) continue;
        bool refused = imFileWriteImageInfo(file, 8, 6, APP_PACKED_RGB, IM_BYTE) != IM_ERR_NONE;
        imFileClose(file);
        if (!refused) continue;
        any_refused = true;
        // The loop index i is the list answer, as format_index would give it.
        will_choose(path(std::string("refused_") + formats[i]), i);
        app_leftimage_cb(app->run_item);
        EXPECT_EQ(user().messages.back(), (Message{"Error", "Error writing image file."})) << formats[i];
    }
    // The test is skipped rather than passed when no format refuses, since then nothing was
    // checked.
    if (!any_refused) GTEST_SKIP() << "every format takes packed RGB";
}

struct RecordingCase {
    const char *format;
    // The recording list is TIFF, GIF, AVI, as checked in the test, so the choices are 0, 1 and 2.
    int choice;  // index in the recording format list
};

void PrintTo(const RecordingCase &c, std::ostream *os) { *os << c.format; }

class Recording : public Saving, public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(Recording, HoldsEveryFramePlayedWhileOpen) {
    play();
    user().files.push_back(path("left.rec"));
    user().choices.push_back(GetParam().choice);
    app_leftvideo_cb(app->run_item);
    EXPECT_EQ(user().list_entries.back(), (std::vector<std::string>{"TIFF", "GIF", "AVI"}));
    user().files.push_back(path("right.rec"));
    user().choices.push_back(GetParam().choice);
    app_rightvideo_cb(app->run_item);
    ASSERT_NE(app->left_video, nullptr);
    ASSERT_NE(app->right_video, nullptr);
    EXPECT_EQ(app->left_video_used, 0);

    // Five passes over the three-frame file play levels 10, 20, 30, 10, 20. left_video_used is
    // then 1, so it is not a count of frames.
    pump(5);
    EXPECT_EQ(app->left_video_used, 1);
    EXPECT_EQ(app->right_video_used, 1);

    // Stopping the source closes both, right first.
    app_capture_cb(app->run_item);
    EXPECT_EQ(app->left_video, nullptr);
    EXPECT_EQ(app->right_video, nullptr);
    EXPECT_EQ(messages_after_start(),
              (std::vector<Message>{{"Message", "Video file closed."}, {"Message", "Video file closed."}}));

    Read left = read_back(path("left.rec"));
    EXPECT_EQ(left.count, 5) << GetParam().format;
    EXPECT_EQ(left.width, 8);
    EXPECT_EQ(left.height, 6);
    Read right = read_back(path("right.rec"));
    EXPECT_EQ(right.count, 5) << GetParam().format;
    // Only TIFF is compared byte for byte; for GIF and AVI only the counts and the left size are
    // checked.
    if (std::string(GetParam().format) == "TIFF") {
        // Lossless: the colour frames as played, 10, 20, 30, 10, 20, and the black grey image.
        const int levels[5] = {10, 20, 30, 10, 20};
        for (int i = 0; i < left.count && i < 5; i++)
            EXPECT_EQ(left.images[i], std::vector<unsigned char>(8 * 6 * 3, levels[i])) << i;
        for (const auto &image : right.images) EXPECT_EQ(image, std::vector<unsigned char>(8 * 6 * 3, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Recording,
                         ::testing::Values(RecordingCase{"TIFF", 0}, RecordingCase{"GIF", 1},
                                           RecordingCase{"AVI", 2}),
                         [](const auto &info) { return std::string(info.param.format); });

TEST_F(Saving, RecordingItemCreatesThenClosesAnEmptyRecording) {
    play();
    // The source is stopped first, so the recording opened next gets no frame; the second call to
    // the same action closes it.
    app_capture_cb(app->run_item);  // stopped: nothing is recorded
    user().files.push_back(path("empty.tif"));
    user().choices.push_back(0);
    app_leftvideo_cb(app->run_item);
    ASSERT_NE(app->left_video, nullptr);
    app_leftvideo_cb(app->run_item);
    EXPECT_EQ(app->left_video, nullptr);
    EXPECT_EQ(messages_after_start(), (std::vector<Message>{{"Message", "Video file closed."}}));
}

TEST_F(Saving, RecordingFailuresAndCancels) {
    play();
    // Nothing is queued, so the file dialog cancels. Next a file is queued without a choice, so
    // the list answers -1. Last, the folder doesn't exist; only that case shows a message.
    app_leftvideo_cb(app->run_item);  // file dialog cancelled
    EXPECT_EQ(app->left_video, nullptr);
    user().files.push_back(path("x.avi"));
    app_leftvideo_cb(app->run_item);  // format list cancelled
    EXPECT_EQ(app->left_video, nullptr);
    user().files.push_back(path("no/such/folder/x.avi"));
    user().choices.push_back(2);
    app_leftvideo_cb(app->run_item);
    EXPECT_EQ(app->left_video, nullptr);
    EXPECT_EQ(messages_after_start(), (std::vector<Message>{{"Error", "Error creating video file."}}));
}

// A frame of another size than the animation's first is refused. The refusal shows the write
// error, closes the file and clears the used flag.
TEST_F(Saving, FrameTheRecordingCannotHoldClosesIt) {
    play();
    user().files.push_back(path("left.gif"));
    user().choices.push_back(1);
    app_leftvideo_cb(app->run_item);
    ASSERT_NE(app->left_video, nullptr);
    pump();
    // A frame of another size than the animation's first.
    std::vector<unsigned char> other(4 * 4 * 3, 0);
    app_write_video_frame(&app->left_video, &app->left_video_used, 4, 4, APP_PACKED_RGB, other.data());
    EXPECT_EQ(app->left_video, nullptr);
    EXPECT_EQ(app->left_video_used, 0);
    EXPECT_EQ(messages_after_start(),
              (std::vector<Message>{{"Error", "Error writing video frame."}, {"Message", "Video file closed."}}));
}

TEST_F(Saving, NewBuffersCloseTheLeftRecordingThatHoldsFrames) {
    play();
    user().files.push_back(path("left.tif"));
    user().choices.push_back(0);
    app_leftvideo_cb(app->run_item);
    user().files.push_back(path("right.tif"));
    user().choices.push_back(0);
    app_rightvideo_cb(app->run_item);
    pump(2);
    // Opening another file makes new buffers. That closes the left recording with its two frames,
    // while the right one stays open.
    open_file(write_video("other.tif", "TIFF", {{4, 4}}));
    EXPECT_EQ(app->left_video, nullptr);
    EXPECT_NE(app->right_video, nullptr) << "the right recording is not closed by new buffers";
    EXPECT_EQ(read_back(path("left.tif")).count, 2);
}

TEST_F(Saving, ExitClosesBothRecordingsWithoutAMessage) {
    play();
    user().files.push_back(path("left.avi"));
    user().choices.push_back(2);
    app_leftvideo_cb(app->run_item);
    user().files.push_back(path("right.avi"));
    user().choices.push_back(2);
    app_rightvideo_cb(app->run_item);
    pump(4);
    // Exiting returns IUP_CLOSE and closes both AVI recordings silently; each holds the four
    // frames pumped.
    EXPECT_EQ(app_exit_cb(dialog), IUP_CLOSE);
    EXPECT_TRUE(messages_after_start().empty());
    Read left = read_back(path("left.avi"));
    EXPECT_EQ(left.count, 4);
    EXPECT_EQ(left.width, 8);
    EXPECT_EQ(read_back(path("right.avi")).count, 4);
}

TEST_F(Saving, AboutShowsTheFixedVersionsAndTheOpenGLStrings) {
    // The left canvas's context is made current so glGetString has a context to answer from.
    IupGLMakeCurrent(app->left_canvas);
    app_about_cb(app->run_item);
    ASSERT_EQ(user().messages.size(), 2u);
    const Message &about = user().messages.back();
    EXPECT_EQ(about.title, "About");
    EXPECT_NE(about.text.find("2.5.0"), std::string::npos);
    EXPECT_NE(about.text.find("3.1.0"), std::string::npos);
    const char *vendor = (const char *)glGetString(GL_VENDOR);
    const char *renderer = (const char *)glGetString(GL_RENDERER);
    const char *version = (const char *)glGetString(GL_VERSION);
    ASSERT_NE(vendor, nullptr);
    EXPECT_NE(about.text.find(vendor), std::string::npos);
    EXPECT_NE(about.text.find(renderer), std::string::npos);
    EXPECT_NE(about.text.find(version), std::string::npos);
}

}  // namespace
}  // namespace apptest
