// Driving the real program on a private X server as a person would: xdotool for the mouse and the
// keys, ImageMagick's import for screenshots, and a WM_DELETE_WINDOW message for the close box.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

inline void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Output of a shell command, or empty when it failed.
inline std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline void xdo(const std::string &args) { run("xdotool " + args); }

// The first window whose name matches the regular expression, waiting up to timeout_ms; 0 if none.
inline unsigned long find_window(const std::string &name_regex, int timeout_ms = 10000) {
    for (int waited = 0; waited <= timeout_ms; waited += 100) {
        std::string out = run("xdotool search --onlyvisible --name '" + name_regex + "'");
        if (!out.empty()) return std::strtoul(out.c_str(), nullptr, 10);
        pause_ms(100);
    }
    return 0;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

inline Geometry window_geometry(unsigned long window) {
    Geometry g;
    std::string out = run("xdotool getwindowgeometry --shell " + std::to_string(window));
    auto value = [&](const char *key) {
        size_t at = out.find(key);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(key));
    };
    g.x = value("X=");
    g.y = value("Y=");
    g.width = value("WIDTH=");
    g.height = value("HEIGHT=");
    return g;
}

inline void click(int x, int y) {
    xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    pause_ms(100);
    xdo("click 1");
    pause_ms(300);
}

inline void key(const std::string &keys) {
    xdo("key --clearmodifiers " + keys);
    pause_ms(300);
}

inline void type_text(const std::string &text) {
    xdo("type --delay 20 '" + text + "'");
    pause_ms(200);
}

// The whole screen, RGB, top row first.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char *at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
    bool valid() const { return !rgb.empty(); }
};

inline Screenshot grab(int width, int height) {
    Screenshot shot;
    std::string raw = run("import -window root -depth 8 rgb:-");
    if (raw.size() != size_t(width) * height * 3) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(raw.begin(), raw.end());
    return shot;
}

// Asks the window to close, as its close box does.
inline bool close_window(unsigned long window) {
    Display *display = XOpenDisplay(nullptr);
    if (!display) return false;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

// The program under test, started in its own working folder.
struct Program {
    pid_t pid = -1;
    int status = -1;

    bool start(const std::string &binary, const std::string &folder,
               const std::vector<std::string> &arguments = {}) {
        std::vector<char *> argv{const_cast<char *>(binary.c_str())};
        for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(126);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        return true;
    }

    // True when the program ended within the time; its exit status is then in status.
    bool wait_exit(int timeout_ms) {
        for (int waited = 0; waited <= timeout_ms; waited += 50) {
            int s = 0;
            if (waitpid(pid, &s, WNOHANG) == pid) {
                status = s;
                pid = -1;
                return true;
            }
            pause_ms(50);
        }
        return false;
    }

    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace e2e
