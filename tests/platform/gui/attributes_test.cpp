// Elements, attributes, names and the predefined dialogs, without a window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/gui/iup.h"
#include "tests/platform/gui/recording_responder.h"

namespace {

struct Toolkit : ::testing::Test {
    // Each test opens and closes the toolkit, so it must start fully closed, or IupOpen would not
    // return IUP_NOERROR.
    void SetUp() override { ASSERT_EQ(IupOpen(), IUP_NOERROR); }
    void TearDown() override { IupClose(); }
};

using Attributes = Toolkit;

TEST_F(Attributes, SetAttributeKeepsThePointerTheOthersKeepCopies) {
    Ihandle* label = IupLabel("status");
    char text[] = "first";
    // IupSetAttribute keeps the caller's pointer, so the text changed afterwards is what is read
    // back. IupSetfAttribute and IupSetAttributes store their own formatted or parsed copies.
    IupSetAttribute(label, "TITLE", text);
    EXPECT_EQ(IupGetAttribute(label, "TITLE"), text);
    std::strcpy(text, "other");
    EXPECT_STREQ(IupGetAttribute(label, "TITLE"), "other");

    char format[] = "fps: %3.2f";
    IupSetfAttribute(label, "TITLE", format, 25.833);
    std::strcpy(format, "xxxxxxxxxx");
    EXPECT_STREQ(IupGetAttribute(label, "TITLE"), "fps: 25.83");

    char margin[] = "MARGIN=5x5";
    Ihandle* box = IupHbox(label, nullptr);
    EXPECT_EQ(IupSetAttributes(box, margin), box);
    std::strcpy(margin, "MARGIN=9x9");
    EXPECT_STREQ(IupGetAttribute(box, "MARGIN"), "5x5");

    // A null value removes the attribute, and reading it then returns null.
    IupSetAttribute(label, "TITLE", nullptr);
    EXPECT_EQ(IupGetAttribute(label, "TITLE"), nullptr);
}

TEST_F(Attributes, SetAttributesReadsListsAndQuotedValues) {
    struct Case {
        const char* text;
        const char* name;
        const char* value;
    } cases[] = {
        {"GAP=5", "GAP", "5"},
        {"MARGIN=2x2, GAP=3", "GAP", "3"},
        {"MARGIN=2x2, GAP=3", "MARGIN", "2x2"},
        {"TITLE=\"two words\", EXPAND=YES", "TITLE", "two words"},
        {"TITLE=\"two words\", EXPAND=YES", "EXPAND", "YES"},
        {"  ALIGNMENT = ACENTER ", "ALIGNMENT", "ACENTER"},
    };
    for (const Case& c : cases) {
        Ihandle* box = IupVbox(nullptr);
        IupSetAttributes(box, c.text);
        ASSERT_NE(IupGetAttribute(box, c.name), nullptr) << c.text;
        EXPECT_STREQ(IupGetAttribute(box, c.name), c.value) << c.text;
        IupDestroy(box);
    }
}

TEST_F(Attributes, LookupClimbsToTheParentsButNotForTheElementsOwnAttributes) {
    Ihandle* button = IupButton("", "app_open_cb");
    Ihandle* toolbar = IupHbox(button, IupFill(), nullptr);
    Ihandle* dialog = IupDialog(IupVbox(toolbar, nullptr));
    int record = 0;
    IupSetAttribute(dialog, "APP_DATA", reinterpret_cast<char*>(&record));
    IupSetAttribute(dialog, "TITLE", "Ormandel");
    IupSetAttribute(dialog, "CLOSE_CB", "app_exit_cb");
    IupSetAttribute(toolbar, "FONT", "COURIER_NORMAL_10");

    // APP_DATA and FONT come from the dialog and the toolbar. TITLE and ACTION come from the
    // button itself, so the dialog's title is not used. CLOSE_CB set on the dialog does not reach
    // the button, and MARGIN is set nowhere.
    EXPECT_EQ(IupGetAttribute(button, "APP_DATA"), reinterpret_cast<char*>(&record));
    EXPECT_STREQ(IupGetAttribute(button, "FONT"), "COURIER_NORMAL_10");
    EXPECT_STREQ(IupGetAttribute(button, "TITLE"), "");
    EXPECT_STREQ(IupGetAttribute(button, "ACTION"), "app_open_cb");
    EXPECT_EQ(IupGetAttribute(button, "CLOSE_CB"), nullptr);
    EXPECT_EQ(IupGetAttribute(toolbar, "MARGIN"), nullptr);
    EXPECT_STREQ(IupGetAttribute(button, "ACTIVE"), "YES"); // the default
}

TEST_F(Attributes, UnmappedMenuBarDoesNotSeeTheDialog) {
    Ihandle* item = IupItem("Exit", "app_exit_cb");
    Ihandle* menu = IupMenu(IupSubmenu("File", IupMenu(item, nullptr)), nullptr);
    // The menu is attached to the dialog by handle name, so it has no parent until it is mapped.
    // An item inside it sees only what its menu chain sets.
    IupSetHandle("app_menu", menu);
    Ihandle* dialog = IupDialog(IupVbox(nullptr));
    IupSetAttribute(dialog, "MENU", "app_menu");
    IupSetAttribute(dialog, "APP_DATA", "record");
    EXPECT_EQ(IupGetAttribute(item, "APP_DATA"), nullptr);
    IupSetAttribute(menu, "APP_DATA", "on the menu");
    EXPECT_STREQ(IupGetAttribute(item, "APP_DATA"), "on the menu");
}

TEST_F(Attributes, GlobalsKeepThePointer) {
    int record = 0;
    // Globals keep the pointer itself, and null clears the entry.
    IupSetGlobal("APP_DATA", reinterpret_cast<char*>(&record));
    EXPECT_EQ(IupGetGlobal("APP_DATA"), reinterpret_cast<char*>(&record));
    IupSetGlobal("APP_DATA", nullptr);
    EXPECT_EQ(IupGetGlobal("APP_DATA"), nullptr);
    EXPECT_EQ(IupGetGlobal("NEVER_SET"), nullptr);
}

TEST_F(Attributes, HandleNamesGiveTheElementBeforeAndAreForgottenWithIt) {
    unsigned char pixels[4] = {0, 1, 1, 0};
    Ihandle* a = IupImage(2, 2, pixels);
    Ihandle* b = IupImage(2, 2, pixels);
    // IupSetHandle returns the element that held the name before, or null if none did. Setting
    // null removes the name.
    EXPECT_EQ(IupSetHandle("icon_lib_open", a), nullptr);
    EXPECT_EQ(IupSetHandle("icon_lib_open", b), a);
    EXPECT_EQ(IupGetHandle("icon_lib_open"), b);
    EXPECT_EQ(IupSetHandle("icon_lib_open", nullptr), b);
    EXPECT_EQ(IupGetHandle("icon_lib_open"), nullptr);

    IupSetHandle("app_dialog", a);
    // Destroying an element also removes every name it holds.
    IupDestroy(a);
    EXPECT_EQ(IupGetHandle("app_dialog"), nullptr);
    // An image with a width of 0 is refused.
    EXPECT_EQ(IupImage(0, 5, pixels), nullptr);
}

// Two different callbacks, so the function table's return values can be told apart.
int one(Ihandle*) { return 1; }
int two(Ihandle*) { return 2; }

TEST_F(Attributes, FunctionNamesGiveTheFunctionBefore) {
    EXPECT_EQ(IupSetFunction("app_open_cb", one), nullptr);
    EXPECT_EQ(IupSetFunction("app_open_cb", two), one);
    EXPECT_EQ(IupGetFunction("app_open_cb"), two);
    EXPECT_EQ(IupSetFunction("app_open_cb", nullptr), two);
    EXPECT_EQ(IupGetFunction("app_open_cb"), nullptr);
}

TEST_F(Attributes, CloseForgetsEverything) {
    IupSetHandle("app_dialog", IupDialog(nullptr));
    IupSetGlobal("PARENTDIALOG", "app_dialog");
    IupSetFunction("app_exit_cb", one);
    // IupClose forgets handles, globals and functions. IupOpen then succeeds once, and a second
    // call reports IUP_OPENED. TearDown closes it again.
    IupClose();
    EXPECT_EQ(IupOpen(), IUP_NOERROR);
    EXPECT_EQ(IupOpen(), IUP_OPENED);
    EXPECT_EQ(IupGetHandle("app_dialog"), nullptr);
    EXPECT_EQ(IupGetGlobal("PARENTDIALOG"), nullptr);
    EXPECT_EQ(IupGetFunction("app_exit_cb"), nullptr);
}

// Names the main dialog "app_dialog" and points PARENTDIALOG at that name, so the predefined
// dialogs receive it as their parent. responder records each question and supplies queued answers.
struct Dialogs : Toolkit {
    RecordingResponder responder;
    Ihandle* main_dialog = nullptr;
    void SetUp() override {
        Toolkit::SetUp();
        main_dialog = IupDialog(nullptr);
        IupSetHandle("app_dialog", main_dialog);
        IupSetGlobal("PARENTDIALOG", "app_dialog");
    }
};

TEST_F(Dialogs, MessagesGoToTheResponderOwnedByTheParentDialog) {
    IupMessage("Error!", "Could not connect to the capture device.");
    // IupMessagef formats the text before it reaches the responder.
    IupMessagef("About", "IUP %s, IM %s\n%s", "2.5.0", "3.1.0", "Mesa");
    IupSetGlobal("PARENTDIALOG", nullptr);
    IupMessage("Error!", "No Capture Device available!");
    ASSERT_EQ(responder.asked.size(), 3u);
    EXPECT_EQ(responder.asked[0].title, "Error!");
    EXPECT_EQ(responder.asked[0].text, "Could not connect to the capture device.");
    EXPECT_EQ(responder.asked[0].parent, main_dialog);
    EXPECT_EQ(responder.asked[1].text, "IUP 2.5.0, IM 3.1.0\nMesa");
    EXPECT_EQ(responder.asked[2].parent, nullptr);
}

TEST_F(Dialogs, ListDialogGivesTheChosenIndexOrMinusOne) {
    const char* formats[] = {"TIFF", "GIF", "AVI"};
    // Answers are used in order. 7 is past the three entries, so it counts as no choice.
    responder.list_answers = {2, -1, 7};
    EXPECT_EQ(IupListDialog(1, "Format Selection", 3, formats, 1, 20, 10, nullptr), 2);
    EXPECT_EQ(IupListDialog(1, "Format Selection", 3, formats, 1, 20, 10, nullptr), -1);
    EXPECT_EQ(IupListDialog(1, "Format Selection", 3, formats, 1, 20, 10, nullptr), -1)
        << "an answer beyond the list is no choice";
    ASSERT_EQ(responder.asked.size(), 3u);
    const auto& a = responder.asked[0];
    EXPECT_EQ(a.title, "Format Selection");
    EXPECT_EQ(a.entries, (std::vector<std::string>{"TIFF", "GIF", "AVI"}));
    // The preselected entry is given as 1 and recorded as 0.
    EXPECT_EQ(a.preselected, 0);
    EXPECT_EQ(a.columns, 20);
    EXPECT_EQ(a.lines, 10);
    EXPECT_EQ(a.parent, main_dialog);

    char* names[] = {const_cast<char*>("0 - camera")};
    // A count of 0 or a null list returns -1 without asking the responder.
    EXPECT_EQ(IupListDialog(1, "Capture Device Selection", 0, names, 1, 40, 10, nullptr), -1);
    EXPECT_EQ(IupListDialog(1, "Capture Device Selection", 1, nullptr, 1, 40, 10, nullptr), -1);
    EXPECT_EQ(responder.asked.size(), 3u) << "an empty list asks nothing";
}

TEST_F(Dialogs, GetFileReadsFolderAndFilterFromTheBuffer) {
    struct Case {
        const char* buffer;
        const char* folder;
        const char* filter;
    } cases[] = {
        {".\\*.*", ".", "*"},
        {"./*.*", ".", "*"},
        {"*.avi", ".", "*.avi"},
        {"/tmp/videos/*.avi", "/tmp/videos", "*.avi"},
        {"media\\clips/*.tif", "media/clips", "*.tif"},
        {"/", "/", "*"},
    };
    for (const Case& c : cases) {
        char buffer[IUP_GETFILE_SIZE] = {};
        std::strcpy(buffer, c.buffer);
        responder.asked.clear();
        EXPECT_EQ(IupGetFile(buffer), -1);
        ASSERT_EQ(responder.asked.size(), 1u);
        EXPECT_EQ(responder.asked[0].folder, c.folder) << c.buffer;
        EXPECT_EQ(responder.asked[0].filter, c.filter) << c.buffer;
        EXPECT_STREQ(buffer, c.buffer) << "a cancelled dialog leaves the buffer";
        EXPECT_EQ(responder.asked[0].parent, main_dialog);
    }
}

TEST_F(Dialogs, GetFileWritesBackTheChosenPath) {
    std::string existing = std::string(ORMANDEL_SOURCE_DIR) + "/CMakeLists.txt";
    // The process id keeps the name unique between runs. The file is never created, so it counts
    // as a new file.
    std::string fresh =
        (std::filesystem::temp_directory_path() / ("ormandel-gui-test-" + std::to_string(getpid()) + ".avi")).string();
    responder.file_answers = {existing, fresh};
    char buffer[IUP_GETFILE_SIZE] = ".\\*.*";
    // An existing file returns 0 and a new one returns 1; both write the chosen path back into the
    // buffer.
    EXPECT_EQ(IupGetFile(buffer), 0);
    EXPECT_EQ(std::string(buffer), existing);
    std::strcpy(buffer, ".\\*.*");
    EXPECT_EQ(IupGetFile(buffer), 1);
    EXPECT_EQ(std::string(buffer), fresh);
}

TEST_F(Dialogs, GetFileRefusesAPathLongerThanTheBuffer) {
    // longest is IUP_GETFILE_SIZE - 1 characters, so with its terminator it just fits. too_long
    // needs one byte more.
    std::string longest(IUP_GETFILE_SIZE - 1, 'a');
    longest[0] = '/';
    std::string too_long = longest + "b";
    responder.file_answers = {too_long, longest};
    // A guard zone after the 1024 bytes shows any write beyond them.
    std::vector<char> memory(IUP_GETFILE_SIZE + 64, '#');
    std::strcpy(memory.data(), ".\\*.*");
    // The path that does not fit is refused with -1. The buffer is left unchanged, and an "Error"
    // message is asked as the second question.
    EXPECT_EQ(IupGetFile(memory.data()), -1);
    EXPECT_STREQ(memory.data(), ".\\*.*");
    ASSERT_EQ(responder.asked.size(), 2u);
    EXPECT_EQ(responder.asked[1].kind, "message");
    EXPECT_EQ(responder.asked[1].title, "Error");

    EXPECT_EQ(IupGetFile(memory.data()), 1);
    EXPECT_EQ(std::string(memory.data()), longest);
    for (size_t i = IUP_GETFILE_SIZE; i < memory.size(); ++i) ASSERT_EQ(memory[i], '#');
}

TEST_F(Dialogs, GetFileReadsNoFurtherThanTheBuffer) {
    // With no terminator in the buffer, reading must stop at its end. After "./", the filter takes
    // IUP_GETFILE_SIZE - 3 bytes, one fewer than the 'x' bytes there.
    std::vector<char> memory(IUP_GETFILE_SIZE, 'x'); // no terminator inside the buffer
    memory[0] = '.';
    memory[1] = '/';
    EXPECT_EQ(IupGetFile(memory.data()), -1);
    ASSERT_EQ(responder.asked.size(), 1u);
    EXPECT_EQ(responder.asked[0].folder, ".");
    EXPECT_EQ(responder.asked[0].filter.size(), IUP_GETFILE_SIZE - 3u);
    // A null buffer returns -1.
    EXPECT_EQ(IupGetFile(nullptr), -1);
}

} // namespace
