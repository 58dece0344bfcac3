// A responder for tests: answers the predefined dialogs from a script and records what was asked.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/gui/iup_responder.h"

// The constructor installs this responder and keeps the one it replaces, and the destructor puts
// that one back, so nested responders must end in the reverse order of their creation.
struct RecordingResponder : IupResponder {
    // One record per call; the fields a kind does not use keep their defaults.
    struct Asked {
        std::string kind, title, text;
        Ihandle* parent = nullptr;
        std::vector<std::string> entries;
        int preselected = 0, columns = 0, lines = 0;
        std::string folder, filter;
    };
    // Every call received, in the order it came.
    std::vector<Asked> asked;
    std::deque<int> list_answers;      // -1 cancels
    std::deque<std::string> file_answers; // "" cancels

    // The responder in place before this one is kept in before_.
    RecordingResponder() { before_ = iupSetResponder(this); }
    ~RecordingResponder() override { iupSetResponder(before_); }

    void message(Ihandle* parent, const std::string& title, const std::string& text) override {
        Asked a;
        a.kind = "message";
        a.title = title;
        a.text = text;
        a.parent = parent;
        asked.push_back(a);
    }
    int list(Ihandle* parent, const std::string& title, const std::vector<std::string>& entries,
             int preselected, int columns, int lines) override {
        Asked a;
        a.kind = "list";
        a.title = title;
        a.parent = parent;
        a.entries = entries;
        a.preselected = preselected;
        a.columns = columns;
        a.lines = lines;
        asked.push_back(a);
        // Takes the next scripted answer; with the queue empty, the answer is -1, a cancel.
        int answer = list_answers.empty() ? -1 : list_answers.front();
        if (!list_answers.empty()) list_answers.pop_front();
        return answer;
    }
    bool file(Ihandle* parent, const std::string& folder, const std::string& filter,
              std::string& path) override {
        Asked a;
        a.kind = "file";
        a.parent = parent;
        a.folder = folder;
        a.filter = filter;
        asked.push_back(a);
        // An empty answer, whether scripted or from an empty queue, returns false and leaves path
        // untouched.
        std::string answer = file_answers.empty() ? "" : file_answers.front();
        if (!file_answers.empty()) file_answers.pop_front();
        if (answer.empty()) return false;
        path = answer;
        return true;
    }

private:
    // Restored by the destructor.
    IupResponder* before_;
};
