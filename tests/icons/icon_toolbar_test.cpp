// The icons on a real toolbar under a private X server: each picture appears pixel for pixel in
// its control, the configure button shows its inactive image while it is inactive, and every
// "BGCOLOR" pixel shows the toolbar's own background, on a light and on a dark desktop.
#include "icons/icon_lib.h"
#include "tests/icons/toolkit_calls.h"
#include "tests/support/private_display.h"

#include <FL/Fl.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using toolkit_calls::Image;
using toolkit_calls::kSize;
using Rgb = std::array<int, 3>;

std::map<std::string, Image> icons;

class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(testsupport::start_private_display(display_)) << "no Xvfb";
        IupOpen();
        for (Image& img : toolkit_calls::images_made_by(icon_lib_load_all))
            icons[img.handle] = std::move(img);
    }
    void TearDown() override {
        IupClose();
        display_.stop();
    }

private:
    testsupport::PrivateDisplay display_;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// The screen as the user sees it.
struct Screen {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[y * width + x]; }

    void save(const std::string& path) const {
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", width, height);
            for (const Rgb& p : pixels)
                for (int v : p) std::fputc(v, f);
            std::fclose(f);
        }
    }
};

Screen grab(int width, int height) {
    Screen s;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return s;
    XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, width, height, AllPlanes, ZPixmap);
    if (img) {
        s.width = width;
        s.height = height;
        s.pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                s.pixels[y * width + x] = {static_cast<int>((p >> 16) & 255),
                                           static_cast<int>((p >> 8) & 255),
                                           static_cast<int>(p & 255)};
            }
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return s;
}

// A palette value as the user should see it; nothing for "BGCOLOR".
bool parse_colour(const std::string& value, Rgb& out) {
    if (value == "BGCOLOR") return false;
    std::istringstream in(value);
    in >> out[0] >> out[1] >> out[2];
    return true;
}

struct Match {
    int x, y;
    Rgb background;  // what the "BGCOLOR" pixels show
};

// Every place where the picture shows exactly: its colours where it has colours, and one single
// colour, unlike all of its own, on all of its background pixels.
std::vector<Match> find(const Screen& s, const Image& img) {
    struct Pixel {
        int row, col;
        bool transparent;
        Rgb colour;
    };
    // Coloured pixels first: most places fail on the first of them.
    std::vector<Pixel> coloured, background;
    std::vector<Rgb> own;
    for (int r = 0; r < kSize; ++r)
        for (int c = 0; c < kSize; ++c) {
            Pixel p{r, c, false, {}};
            p.transparent = !parse_colour(img.palette.at(img.at(r, c)).second, p.colour);
            (p.transparent ? background : coloured).push_back(p);
            if (!p.transparent) own.push_back(p.colour);
        }
    std::vector<Pixel> order = coloured;
    order.insert(order.end(), background.begin(), background.end());
    std::vector<Match> found;
    for (int y = 0; y + kSize <= s.height; ++y)
        for (int x = 0; x + kSize <= s.width; ++x) {
            bool ok = true, have_bg = false;
            Rgb bg{};
            for (size_t i = 0; ok && i < order.size(); ++i) {
                const Rgb& shown = s.at(x + order[i].col, y + order[i].row);
                if (!order[i].transparent) {
                    ok = shown == order[i].colour;
                } else if (!have_bg) {
                    bg = shown;
                    have_bg = true;
                } else {
                    ok = shown == bg;
                }
            }
            for (size_t i = 0; ok && have_bg && i < own.size(); ++i) ok = own[i] != bg;
            if (ok) found.push_back({x, y, bg});
        }
    return found;
}

Rgb toolbar_background() {
    uchar r, g, b;
    Fl::get_color(FL_BACKGROUND_COLOR, r, g, b);
    return {r, g, b};
}

// A row of the given elements, from first on.
template <size_t... I>
Ihandle* hbox_of(const std::vector<Ihandle*>& elements, size_t first, std::index_sequence<I...>) {
    return IupHbox(elements.at(first + I)..., NULL);
}

struct Theme {
    const char* name;
    Rgb background;
};

class Toolbar : public ::testing::TestWithParam<Theme> {
protected:
    void SetUp() override {
        const Rgb& bg = GetParam().background;
        Fl::background(bg[0], bg[1], bg[2]);
    }
    void TearDown() override {
        if (dialog_) IupDestroy(dialog_);
    }

    Ihandle* button(const char* image, const char* inactive = nullptr) {
        Ihandle* b = IupButton("", nullptr);
        IupSetAttribute(b, "IMAGE", image);
        if (inactive) IupSetAttribute(b, "IMINACTIVE", inactive);
        return b;
    }

    void show(Ihandle* box) {
        IupSetAttribute(box, "MARGIN", "2x2");
        dialog_ = IupDialog(box);
        IupShowXY(dialog_, 40, 40);
        settle();
    }

    // Lets the windows map and draw.
    static void settle() {
        for (int i = 0; i < 20; ++i) {
            IupFlush();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    Screen screenshot(const std::string& what) {
        Screen s = grab(720, 240);
        s.save(std::string(ORMANDEL_BINARY_DIR) + "/tests/icons/" + GetParam().name + "_" + what +
               ".ppm");
        return s;
    }

    // The one place where the picture shows, with the face of its control through its
    // "BGCOLOR" pixels: the colour just left and just right of the picture.
    Match shown_once(const Screen& s, const std::string& name) {
        auto found = find(s, icons.at(name));
        EXPECT_EQ(found.size(), 1u) << name;
        if (found.empty()) return {-1, -1, {}};
        const Match& m = found[0];
        EXPECT_EQ(m.background, s.at(m.x - 1, m.y + kSize / 2)) << name;
        EXPECT_EQ(m.background, s.at(m.x + kSize, m.y + kSize / 2)) << name;
        return m;
    }

    // As shown_once, on an active control, whose face is the toolbar's background.
    Match shown_on_toolbar(const Screen& s, const std::string& name) {
        Match m = shown_once(s, name);
        EXPECT_EQ(m.background, toolbar_background()) << name;
        return m;
    }

    Ihandle* dialog_ = nullptr;
};

TEST_P(Toolbar, ShowsItsPicturesAndTheConfigureButtonFollowsItsActiveState) {
    Ihandle* configure = button("icon_lib_configure", "icon_lib_configure_inactive");
    IupSetAttribute(configure, "ACTIVE", "NO");
    Ihandle* detect = IupToggle("", nullptr);
    IupSetAttribute(detect, "IMAGE", "icon_lib_detect");
    show(IupHbox(button("icon_lib_open"), button("icon_lib_connect"), configure, detect, NULL));

    Screen inactive = screenshot("toolbar");
    Match open = shown_on_toolbar(inactive, "icon_lib_open");
    Match connect = shown_on_toolbar(inactive, "icon_lib_connect");
    Match grey = shown_once(inactive, "icon_lib_configure_inactive");
    Match d = shown_on_toolbar(inactive, "icon_lib_detect");
    EXPECT_TRUE(find(inactive, icons.at("icon_lib_configure")).empty());
    EXPECT_LT(open.x, connect.x);
    EXPECT_LT(connect.x, grey.x);
    EXPECT_LT(grey.x, d.x);

    IupSetAttribute(configure, "ACTIVE", "YES");
    settle();
    Screen active = screenshot("configure_active");
    Match coloured = shown_on_toolbar(active, "icon_lib_configure");
    EXPECT_EQ(coloured.x, grey.x);
    EXPECT_TRUE(find(active, icons.at("icon_lib_configure_inactive")).empty());
    // The open image's zero-padded yellow ("255 255 000") and the configure image's plain one
    // ("255 255 0") are one colour on the screen.
    const Image& o = icons.at("icon_lib_open");
    const Image& c = icons.at("icon_lib_configure");
    for (int r = 0; r < kSize; ++r)
        for (int k = 0; k < kSize; ++k) {
            if (o.at(r, k) == 2) {
                EXPECT_EQ(active.at(open.x + k, open.y + r), (Rgb{255, 255, 0}));
            }
            if (c.at(r, k) == 5) {
                EXPECT_EQ(active.at(coloured.x + k, coloured.y + r), (Rgb{255, 255, 0}));
            }
        }

    IupSetAttribute(configure, "ACTIVE", "NO");
    settle();
    Screen again = screenshot("configure_inactive_again");
    EXPECT_EQ(shown_once(again, "icon_lib_configure_inactive").x, grey.x);
    EXPECT_TRUE(find(again, icons.at("icon_lib_configure")).empty());
}

// The images that no toolbar control names still show whole, with their background pixels
// (the freeze picture's enclosed ones and the scissors' loops among them) in the control's colour.
TEST_P(Toolbar, EveryImageOfTheSetShowsWithTheBackgroundThroughIt) {
    std::vector<std::string> names;
    for (const auto& [name, img] : icons) names.push_back(name);
    ASSERT_EQ(names.size(), 23u);
    std::vector<Ihandle*> buttons;
    for (const std::string& name : names) buttons.push_back(button(name.c_str()));
    show(IupVbox(hbox_of(buttons, 0, std::make_index_sequence<12>()),
                 hbox_of(buttons, 12, std::make_index_sequence<11>()), NULL));
    Screen s = screenshot("all");
    for (const std::string& name : names) shown_on_toolbar(s, name);
}

INSTANTIATE_TEST_SUITE_P(Desktops, Toolbar,
                         ::testing::Values(Theme{"light", {212, 208, 200}},
                                           Theme{"dark", {48, 48, 52}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
