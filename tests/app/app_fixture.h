// The program's dialog, built for real on a private X server, with its message boxes, lists and
// file dialogs answered by the test, its capture devices served by the test backend, and small
// video files written through the imaging layer.
#pragma once

#include "app/app.h"
#include "engine/camera.h"
#include "engine/pattern_model.h"
#include "platform/gui/iup_responder.h"
#include "platform/imaging/im_capture_test.h"
#include "tests/support/private_display.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

struct Message {
    std::string title, text;
    bool operator==(const Message &other) const { return title == other.title && text == other.text; }
};

inline std::ostream &operator<<(std::ostream &os, const Message &m) {
    return os << '"' << m.title << "\" / \"" << m.text << '"';
}

// What the user will answer, in order, and what the program showed.
struct User {
    std::deque<std::string> files;  // a path for each file dialog; "" cancels
    std::deque<int> choices;        // an index for each list dialog; -1 cancels
    std::vector<Message> messages;
    std::vector<Ihandle *> message_parents;
    int file_dialogs = 0;
    std::vector<std::string> list_titles;
    std::vector<std::vector<std::string>> list_entries;
};

User &user();

// Toolkits, pattern and formats open once per test program, on a private display.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    testsupport::PrivateDisplay display_;
};

// A fresh dialog for every test, as the program shows it after start-up.
class AppTest : public ::testing::Test {
protected:
    // Test capture devices installed before the dialog is built; 0 for none.
    virtual int device_count() const { return 0; }

    void SetUp() override;
    void TearDown() override;

    // A file in the test's own folder.
    std::string path(const std::string &name) const { return (folder_ / name).string(); }

    // Writes a video file of frames of the given sizes; frame i is filled with the grey level
    // 10 * (i + 1), or with frame_colour(i) when given.
    std::string write_video(const std::string &name, const char *format,
                            const std::vector<std::pair<int, int>> &sizes);

    // One frame pump pass, as the toolkit's idle call makes it.
    void pump(int passes = 1) {
        for (int i = 0; i < passes; i++) app_idle_cb();
    }

    bool pump_registered() const { return IupGetFunction("IDLE_ACTION") == app_callback(app_idle_cb); }
    std::string attribute(Ihandle *element, const char *name) const {
        const char *value = IupGetAttribute(element, name);
        return value ? value : "";
    }

    // Opens a file through the open action, as the user does with the file dialog.
    void open_file(const std::string &file) {
        user().files.push_back(file);
        app_open_cb(app->left_canvas);
    }

    AppData *app = nullptr;
    Ihandle *dialog = nullptr;
    std::filesystem::path folder_;
    std::filesystem::path previous_folder_;
};

}  // namespace apptest
