// Pixel grids written as pictures: 23 strings of 23 characters, top row first, where the position
// of a character in the image's key string is the palette index of that pixel. A grid of the
// wrong size or with a character outside its key does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

inline constexpr int kIconSize = 23;

using IconGrid = std::array<unsigned char, kIconSize * kIconSize>;
using IconRows = std::array<std::string_view, kIconSize>;

consteval IconGrid icon_grid(std::string_view key, const IconRows& rows) {
    IconGrid grid{};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].size() != kIconSize) throw "an icon row is not 23 pixels wide";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            std::size_t index = key.find(rows[r][c]);
            if (index == std::string_view::npos) throw "an icon pixel is not in its key";
            grid[r * kIconSize + c] = static_cast<unsigned char>(index);
        }
    }
    return grid;
}
