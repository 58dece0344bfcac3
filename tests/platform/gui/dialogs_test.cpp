// The toolkit's own predefined dialogs as a person answers them, with the keyboard.
#include "tests/platform/gui/gui_support.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Registers the private display during static initialisation, before any test here starts.
const auto* environment = ::testing::AddGlobalTestEnvironment(new guitest::DisplayEnvironment);

// Keys typed into the window of the given title once it is up; a stuck dialog is closed after a
// while so that a fault fails the test instead of hanging it.
struct Typist {
    // The title is matched whole by the anchored pattern; keys is a space-separated list of
    // xdotool key names.
    std::string title, keys;
    bool gave_up = false;
};

// Timer callback: xdotool waits until a window with that exact title exists, focuses it and types
// the keys 50 ms apart.
void type_into(void* data) {
    auto* t = static_cast<Typist*>(data);
    guitest::xdotool("search --sync --name '^" + t->title + "$' windowfocus --sync key --delay 50 " +
                     t->keys);
}

// Hides modal windows from the front of the list one at a time and stops at the first non-modal
// one; gave_up is set only if one was hidden.
void give_up(void* data) {
    auto* t = static_cast<Typist*>(data);
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::first_window()) {
        if (!w->modal()) break;
        t->gave_up = true;
        w->hide();
    }
}

struct Dialogs : ::testing::Test {
    Ihandle* dialog = nullptr;
    Typist typist;
    void SetUp() override {
        IupOpen();
        dialog = IupDialog(IupVbox(IupLabel("main"), nullptr));
        IupSetAttribute(dialog, "RASTERSIZE", "300x200");
        // The main dialog is named as PARENTDIALOG so that the predefined dialogs open over it.
        IupSetHandle("app_dialog", dialog);
        IupSetGlobal("PARENTDIALOG", "app_dialog");
        IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
        guitest::pump();
    }
    void TearDown() override {
        // Both timers hold a pointer to typist, a member of this fixture, so any still pending are
        // removed before the fixture goes.
        Fl::remove_timeout(type_into);
        Fl::remove_timeout(give_up);
        IupClose();
        EXPECT_FALSE(typist.gave_up) << "the dialog did not take the keys";
    }
    void answer(const std::string& title, const std::string& keys) {
        typist.title = title;
        typist.keys = keys;
        // Fires 0.2 s later, inside the modal loop of the dialog call that follows answer; the 10
        // s timer closes the dialog if the keys never take.
        Fl::add_timeout(0.2, type_into, &typist);
        Fl::add_timeout(10.0, give_up, &typist);
    }
};

TEST_F(Dialogs, MessageBoxClosesWithReturn) {
    answer("Error!", "Return");
    IupMessage("Error!", "Could not connect to the capture device.");
    EXPECT_FALSE(typist.gave_up);
}

TEST_F(Dialogs, ListDialogTakesTheHighlightedEntry) {
    const char* formats[] = {"TIFF", "GIF", "AVI"};
    answer("Format Selection", "Down Return");
    EXPECT_EQ(IupListDialog(1, "Format Selection", 3, formats, 1, 20, 10, nullptr), 1);
    // Escape cancels the list, and the call returns -1.
    answer("Format Selection", "Escape");
    EXPECT_EQ(IupListDialog(1, "Format Selection", 3, formats, 3, 20, 10, nullptr), -1);
}

TEST_F(Dialogs, FileDialogTakesANameTypedInTheCurrentFolder) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // Empty: no names to complete.
    std::string pattern = (std::filesystem::temp_directory_path() / "ormandel-dialogs-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable copy with a
    // terminating NUL.
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const std::string folder = made.data();
    // The empty folder is made current so that the typed name can match nothing and be completed.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::string name = "clip.avi";
    answer("Select File", [&] {
        std::string keys;
        // Letters are their own key names and three signs are spelled out, so "clip.avi" becomes
        // "c l i p period a v i " followed by Return.
        for (char c : name) {
            if (c == '/') keys += "slash ";
            else if (c == '.') keys += "period ";
            else if (c == '-') keys += "minus ";
            else keys += std::string(1, c) + " ";
        }
        return keys;
    }() + "Return");
    char buffer[IUP_GETFILE_SIZE] = ".\\*.*";
    EXPECT_EQ(IupGetFile(buffer), 1);
    // The dialog returns the full path: the current folder joined with the typed name.
    EXPECT_EQ(std::string(buffer), folder + "/" + name);
    // The old working folder comes back before the temporary one is removed, so later tests run
    // where they began.
    ASSERT_EQ(chdir(here), 0);
    rmdir(folder.c_str());
}

} // namespace
