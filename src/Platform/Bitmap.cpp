/*
 * Stores pixels as one tightly packed byte array, four bytes each in r, g, b, a order, with no
 * padding between rows. At, Set and Crop all compute offsets from that layout, so they depend on
 * the array keeping its size of width * height * 4.
 */
#include "Platform/Bitmap.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Platform {

Bitmap::Bitmap(int width, int height, Rgba fill) : width(width), height(height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("width, height");
    }
    bytes.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        bytes[i] = fill.r;
        bytes[i + 1] = fill.g;
        bytes[i + 2] = fill.b;
        bytes[i + 3] = fill.a;
    }
}

Rgba Bitmap::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
    // In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Bitmap::Set(int x, int y, Rgba value) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    }
    std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
    p[0] = value.r;
    p[1] = value.g;
    p[2] = value.b;
    p[3] = value.a;
}

Bitmap Bitmap::Crop(int x, int y, int w, int h) const {
    int left = std::clamp(x, 0, width);
    int top = std::clamp(y, 0, height);
    // Both edges are clamped separately, and a negative w counts as 0, so right does not fall
    // before left. On a 10 x 10 picture, Crop(-2, 0, 5, 3) gives left 0 and right 3, a 3 x 3
    // result.
    int right = std::clamp(x + std::max(0, w), 0, width);
    int bottom = std::clamp(y + std::max(0, h), 0, height);
    Bitmap out(right - left, bottom - top);
    for (int row = top; row < bottom; ++row) {
        auto from = bytes.begin() + (static_cast<std::ptrdiff_t>(row) * width + left) * 4;
        std::copy(from, from + static_cast<std::ptrdiff_t>(right - left) * 4,
                  out.bytes.begin() + static_cast<std::ptrdiff_t>(row - top) * out.width * 4);
    }
    return out;
}

} // namespace Platform
