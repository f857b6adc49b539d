#pragma once
// Points, rectangles and colours of the UI tree. Positions are canvas units with y pointing up, as
// screens are laid out; only the drawing code turns them into pixels (y down).
#include <algorithm>
#include <cmath>

namespace Platform::UI {

struct Vec2 {
    float x = 0;
    float y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x, float y) : x(x), y(y) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Component by component.
    constexpr Vec2 Times(Vec2 o) const { return {x * o.x, y * o.y}; }
    constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

// An axis-aligned rectangle: its lower-left corner and its size.
struct Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    constexpr float Left() const { return x; }
    constexpr float Right() const { return x + width; }
    constexpr float Bottom() const { return y; }
    constexpr float Top() const { return y + height; }
    constexpr Vec2 Center() const { return {x + width / 2, y + height / 2}; }
    constexpr Vec2 Min() const { return {x, y}; }
    constexpr Vec2 Size() const { return {width, height}; }
    constexpr bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    constexpr bool Overlaps(const Rect& o) const {
        return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
    }
    Rect Intersect(const Rect& o) const {
        float l = std::max(x, o.x), b = std::max(y, o.y);
        float r = std::min(x + width, o.x + o.width), t = std::min(y + height, o.y + o.height);
        return {l, b, std::max(0.0f, r - l), std::max(0.0f, t - b)};
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Red, green, blue and alpha from 0 to 1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b, float a = 1) : r(r), g(g), b(b), a(a) {}
    // From 0xRRGGBB.
    static constexpr Color Hex(unsigned rgb, float alpha = 1) {
        return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
    }
    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }
    // The colour moved towards `other` by t (0 keeps it, 1 is `other`).
    constexpr Color Mix(Color other, float t) const {
        return {r + (other.r - r) * t, g + (other.g - g) * t, b + (other.b - b) * t, a + (other.a - a) * t};
    }
    constexpr bool operator==(const Color&) const = default;
};

// Space kept free inside a rectangle.
struct Padding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;

    constexpr Padding() = default;
    constexpr explicit Padding(float all) : left(all), right(all), top(all), bottom(all) {}
    constexpr Padding(float horizontal, float vertical)
        : left(horizontal), right(horizontal), top(vertical), bottom(vertical) {}
    constexpr Padding(float left, float right, float top, float bottom)
        : left(left), right(right), top(top), bottom(bottom) {}
};

} // namespace Platform::UI
