// The calls that reach the toolkit while icons are made: images with their pixels, attributes in
// the order set, handle names. Each call is passed on to the real toolkit unchanged. Include this
// in one source of a test program that is linked with the wrapping options of CMakeLists.txt.
#pragma once

#include "platform/gui/iup.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

extern "C" {
Ihandle* __real__Z8IupImageiiPKh(int width, int height, const unsigned char* pixmap);
void __real__Z15IupSetAttributeP8Ihandle_PKcS2_(Ihandle* ih, const char* name, const char* value);
Ihandle* __real__Z12IupSetHandlePKcP8Ihandle_(const char* name, Ihandle* ih);
}

namespace toolkit_calls {

constexpr int kSize = 23;

struct Call {
    enum Kind { Image, Attribute, Handle } kind = Image;
    Ihandle* element = nullptr;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    std::string name, value;
};

inline bool recording = false;
inline std::vector<Call> calls;

inline void record(Call c) {
    if (recording) calls.push_back(std::move(c));
}

// One image of the set, put together from its calls.
struct Image {
    Ihandle* element = nullptr;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    std::vector<std::pair<std::string, std::string>> palette;  // in the order set
    std::string handle;  // empty until named; nothing may follow the name

    int at(int row, int col) const { return pixels[row * kSize + col]; }
    std::set<int> used() const { return {pixels.begin(), pixels.end()}; }
};

// Runs make with the calls recorded and groups them per image, in the order created.
inline std::vector<Image> images_made_by(void (*make)()) {
    calls.clear();
    recording = true;
    make();
    recording = false;
    std::vector<Image> images;
    for (const Call& c : calls) {
        if (c.kind == Call::Image) {
            Image img;
            img.element = c.element;
            img.width = c.width;
            img.height = c.height;
            img.pixels = c.pixels;
            images.push_back(std::move(img));
            continue;
        }
        if (images.empty()) {
            ADD_FAILURE() << "a toolkit call before the first image";
            continue;
        }
        Image& img = images.back();
        EXPECT_EQ(c.element, img.element) << "a call for another element than the newest image";
        EXPECT_TRUE(img.handle.empty()) << img.handle << ": a call after the handle name";
        if (c.kind == Call::Attribute)
            img.palette.emplace_back(c.name, c.value);
        else
            img.handle = c.name;
    }
    return images;
}

}  // namespace toolkit_calls

extern "C" {
Ihandle* __wrap__Z8IupImageiiPKh(int width, int height, const unsigned char* pixmap) {
    Ihandle* ih = __real__Z8IupImageiiPKh(width, height, pixmap);
    toolkit_calls::Call c;
    c.kind = toolkit_calls::Call::Image;
    c.element = ih;
    c.width = width;
    c.height = height;
    if (pixmap && width > 0 && height > 0) c.pixels.assign(pixmap, pixmap + width * height);
    toolkit_calls::record(std::move(c));
    return ih;
}

void __wrap__Z15IupSetAttributeP8Ihandle_PKcS2_(Ihandle* ih, const char* name, const char* value) {
    toolkit_calls::Call c;
    c.kind = toolkit_calls::Call::Attribute;
    c.element = ih;
    c.name = name ? name : "(null)";
    c.value = value ? value : "(null)";
    toolkit_calls::record(std::move(c));
    __real__Z15IupSetAttributeP8Ihandle_PKcS2_(ih, name, value);
}

Ihandle* __wrap__Z12IupSetHandlePKcP8Ihandle_(const char* name, Ihandle* ih) {
    toolkit_calls::Call c;
    c.kind = toolkit_calls::Call::Handle;
    c.element = ih;
    c.name = name ? name : "(null)";
    toolkit_calls::record(std::move(c));
    return __real__Z12IupSetHandlePKcP8Ihandle_(name, ih);
}
}
