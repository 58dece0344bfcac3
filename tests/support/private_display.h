// A private virtual X server for one test program, so that windows and screenshots of parallel
// test programs never meet on one screen. Call start_private_display() before anything opens the
// display (for example first thing in main, or from a GoogleTest environment).
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

struct PrivateDisplay {
    pid_t pid = -1;
    std::string name;

    ~PrivateDisplay() { stop(); }

    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
};

// Starts Xvfb on a free display number and points DISPLAY at it. Returns false when Xvfb is not
// to be had; DISPLAY is then left as it was.
inline bool start_private_display(PrivateDisplay &display, const char *screen = "1280x1024x24") {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        // The server goes with the test program, even when that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "+extension", "GLX",
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    display.pid = pid;
    display.name = ":" + number;
    setenv("DISPLAY", display.name.c_str(), 1);
    return true;
}

}  // namespace testsupport
