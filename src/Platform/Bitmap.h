#pragma once
// An RGBA picture with 8 bits per channel, rows from the top. Screen captures, sprites and
// screenshots are bitmaps.
#include <cstdint>
#include <vector>

namespace Platform {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    bool operator==(const Rgba&) const = default;
};

class Bitmap {
public:
    Bitmap() = default;
    // Filled with `fill`; std::invalid_argument for a negative size.
    Bitmap(int width, int height, Rgba fill = {});

    int Width() const { return width; }
    int Height() const { return height; }
    bool Empty() const { return width == 0 || height == 0; }

    // x from the left, y from the top; std::out_of_range outside.
    Rgba At(int x, int y) const;
    void Set(int x, int y, Rgba value);
    const std::vector<std::uint8_t>& Bytes() const { return bytes; }
    std::vector<std::uint8_t>& Bytes() { return bytes; }

    // The block of `w` x `h` pixels whose top-left pixel is (x, y); the parts outside the picture
    // are left out (the result may be smaller, or empty).
    Bitmap Crop(int x, int y, int w, int h) const;

private:
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
};

} // namespace Platform
