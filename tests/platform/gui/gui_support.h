// Shared by the window tests: a private X server per test program, event pumping, screen pixels.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would spoil it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gui/iup.h"
#include "platform/gui/iup_fltk.h"
#include "tests/support/private_display.h"

namespace guitest {

struct DisplayEnvironment : ::testing::Environment {
    testsupport::PrivateDisplay display;
    void SetUp() override { ASSERT_TRUE(testsupport::start_private_display(display)); }
    void TearDown() override { display.stop(); }
};

// Handles events for about the given time, so that windows are mapped, drawn and settled.
inline void pump(int milliseconds = 200) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        Fl::wait(0.01);
        if (fl_display) XSync(fl_display, False);
        Fl::check();
    } while (std::chrono::steady_clock::now() < end);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Top-left corner of the widget on the screen.
inline void screen_position(Fl_Widget* widget, int& x, int& y) {
    Fl_Window* window = widget->as_window() ? widget->as_window() : widget->window();
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(window), RootWindow(fl_display, fl_screen), 0, 0, &x,
                          &y, &child);
    if (!widget->as_window()) {
        x += widget->x();
        y += widget->y();
    }
}

// What the screen shows at (dx, dy) inside the widget.
inline Rgb screen_pixel(Fl_Widget* widget, int dx, int dy) {
    int x = 0, y = 0;
    screen_position(widget, x, y);
    XSync(fl_display, False);
    XImage* image = XGetImage(fl_display, RootWindow(fl_display, fl_screen), x + dx, y + dy, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return {-1, -1, -1};
    unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
            static_cast<int>(p & 255)};
}

inline Rgb fltk_color(Fl_Color c) {
    unsigned char r, g, b;
    Fl::get_color(c, r, g, b);
    return {r, g, b};
}

// Runs xdotool on the private display; the events wait in the queue until pumped.
inline int xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    return std::system(command.c_str());
}

} // namespace guitest
