// Helpers of the imaging tests: scratch files, test pictures and reading whole images back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/imaging/im.h"

namespace imtest {

// A folder of its own per test program, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "imaging_XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        path_ = mkdtemp(buffer.data());
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::vector<unsigned char> read_bytes(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string &name, const std::vector<unsigned char> &bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// Zeroes the data of the given video frames of an AVI file (the '##dc' and '##db' chunks of its
// movi list, counted from 0), as in a damaged recording; gives the number of frames it holds.
inline int zero_avi_frames(const std::string &name, const std::vector<int> &frames) {
    std::vector<unsigned char> b = read_bytes(name);
    auto u32 = [&](size_t at) {
        return (size_t)b[at] | (size_t)b[at + 1] << 8 | (size_t)b[at + 2] << 16 | (size_t)b[at + 3] << 24;
    };
    const unsigned char movi[] = {'m', 'o', 'v', 'i'};
    auto list = std::search(b.begin(), b.end(), std::begin(movi), std::end(movi));
    if (list == b.end() || list - b.begin() < 8) return 0;
    const size_t start = list - b.begin();
    const size_t end = std::min(b.size(), start + u32(start - 4));
    int frame = 0;
    for (size_t at = start + 4; at + 8 <= end;) {
        const size_t size = u32(at + 4);
        if (b[at + 2] == 'd' && (b[at + 3] == 'c' || b[at + 3] == 'b')) {
            if (std::find(frames.begin(), frames.end(), frame) != frames.end())
                std::fill(b.begin() + at + 8, b.begin() + std::min(end, at + 8 + size), 0);
            frame++;
        }
        at += 8 + size + (size & 1);
    }
    write_bytes(name, b);
    return frame;
}

// One image as read back: its colour mode and each pixel's colour (palette expanded), rows
// bottom-up.
struct ReadBack {
    int error = -1;
    int width = 0, height = 0, color_mode = -1;
    std::vector<unsigned char> raw; // as imFileReadImageData gives it
    std::vector<long> palette;
    std::vector<unsigned char> rgb; // 3 bytes per pixel
};

inline ReadBack read_image(imFile *file, int index) {
    ReadBack r;
    r.error = imFileReadImageInfo(file, index, &r.width, &r.height, &r.color_mode, nullptr);
    if (r.error != IM_ERR_NONE) return r;
    const size_t pixels = (size_t)r.width * r.height;
    const int space = r.color_mode & 0xFF;
    const bool indexed = space == IM_MAP || space == IM_GRAY || space == IM_BINARY;
    r.raw.assign(pixels * (indexed ? 1 : 3), 0);
    r.error = imFileReadImageData(file, r.raw.data(), 1, IM_RGB | IM_PACKED);
    if (r.error != IM_ERR_NONE) return r;
    if (!indexed) {
        r.rgb = r.raw;
        return r;
    }
    long palette[256] = {};
    int count = 0;
    imFileGetPalette(file, palette, &count);
    r.palette.assign(palette, palette + count);
    r.rgb.resize(pixels * 3);
    for (size_t i = 0; i < pixels; i++) {
        long c = r.raw[i] < count ? palette[r.raw[i]] : -1;
        EXPECT_GE(c, 0) << "index beyond the palette";
        imColorDecode(&r.rgb[3 * i], &r.rgb[3 * i + 1], &r.rgb[3 * i + 2], c < 0 ? 0 : c);
    }
    return r;
}

// Opens, checks the count and reads every image.
inline std::vector<ReadBack> read_all(const std::string &name, int *count_out = nullptr) {
    int error = -1;
    imFile *file = imFileOpen(name.c_str(), &error);
    std::vector<ReadBack> images;
    EXPECT_NE(file, nullptr) << name << " error " << error;
    if (!file) return images;
    EXPECT_EQ(error, IM_ERR_NONE);
    int count = 0;
    imFileGetInfo(file, nullptr, nullptr, &count);
    if (count_out) *count_out = count;
    for (int i = 0; i < count; i++) images.push_back(read_image(file, i));
    imFileClose(file);
    return images;
}

// Mean and largest absolute difference of two byte arrays of the same length.
struct Difference {
    double mean = 0;
    int max = 0;
};

inline Difference difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    Difference d;
    if (a.size() != b.size() || a.empty()) {
        d.mean = d.max = 1000;
        return d;
    }
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) {
        int e = std::abs((int)a[i] - (int)b[i]);
        sum += e;
        if (e > d.max) d.max = e;
    }
    d.mean = sum / (double)a.size();
    return d;
}

} // namespace imtest
