/*
 * Computes the logo pixel by pixel from distances: one to the edge of a rounded square, one to a
 * curve made of short segments. Each distance becomes a coverage between 0 and 1 over a band one
 * pixel wide, which smooths the edges without oversampling. Lengths are fractions of the size, so
 * the picture keeps its proportions at any resolution. Every pixel within the tile checks all
 * segments, so the cost grows with the pixel count times 96.
 */
#include "Lanternfig/UI/Helpers/Artwork.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Lanternfig::UI::Helpers {

namespace {

struct Rgbf {
    float r, g, b;
};

Rgbf Mix(Rgbf a, Rgbf b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len = dx * dx + dy * dy;
    // The clamp keeps the nearest point between the two ends, which also gives the curve round
    // ends. A segment of zero length is treated as its point a, avoiding a division by zero.
    float t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0f, 1.0f) : 0;
    float cx = ax + t * dx - px, cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

} // namespace

std::shared_ptr<const Platform::Bitmap> Artwork::Logo(int size) {
    auto bitmap = std::make_shared<Platform::Bitmap>(size, size);
    const float n = static_cast<float>(size);
    const float radius = n * 0.24f;
    const Rgbf top{0.09f, 0.72f, 0.88f};
    const Rgbf bottom{0.02f, 0.30f, 0.42f};
    const Rgbf warm{1.0f, 0.698f, 0.42f};
    // The response: a gentle room curve with a bass bump and a treble roll-off.
    std::vector<std::pair<float, float>> line;
    // 97 points give 96 segments, with x from 0.16 to 0.84 of the width and u from 0 to 1 along
    // them. At u = 0.16 the first bump brings y to about 0.42; at u = 1 the last term brings it to
    // about 0.72.
    for (int i = 0; i <= 96; ++i) {
        float x = 0.16f + 0.68f * static_cast<float>(i) / 96;
        float u = (x - 0.16f) / 0.68f;
        float y = 0.58f - 0.16f * std::exp(-std::pow((u - 0.16f) / 0.12f, 2.0f)) +
                  0.10f * std::exp(-std::pow((u - 0.55f) / 0.10f, 2.0f)) + 0.14f * std::pow(u, 4.0f);
        line.emplace_back(x * n, y * n);
    }
    const float stroke = n * 0.035f;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            // Sampled at the pixel's centre, hence the half.
            float x = static_cast<float>(px) + 0.5f, y = static_cast<float>(py) + 0.5f;
            // Rounded square: distance outside the inner rectangle minus the radius.
            float qx = std::max(std::abs(x - n / 2) - (n / 2 - radius), 0.0f);
            float qy = std::max(std::abs(y - n / 2) - (n / 2 - radius), 0.0f);
            float outside = std::sqrt(qx * qx + qy * qy) - radius;
            // Half a pixel inside the edge gives 1, on the edge 0.5, half a pixel outside 0. At
            // size 256 the corner pixel lies about 24.7 outside and is skipped.
            float coverage = std::clamp(0.5f - outside, 0.0f, 1.0f);
            if (coverage <= 0) {
                continue;
            }
            Rgbf c = Mix(top, bottom, y / n);
            // A soft warm glow at the lower right, the lantern's light.
            float gx = x / n - 0.78f, gy = y / n - 0.80f;
            c = Mix(c, warm, 0.35f * std::exp(-(gx * gx + gy * gy) / 0.05f));
            float d = 1e9f;
            for (std::size_t i = 1; i < line.size(); ++i) {
                d = std::min(d, SegmentDistance(x, y, line[i - 1].first, line[i - 1].second, line[i].first, line[i].second));
            }
            // At size 256 the stroke is 8.96 wide, so the ink is full up to a distance of 3.98 and
            // gone at 4.98.
            float ink = std::clamp(stroke / 2 + 0.5f - d, 0.0f, 1.0f);
            c = Mix(c, Rgbf{0.97f, 0.99f, 1.0f}, ink);
            auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            // Coverage goes into alpha alone; the colour is not multiplied by it.
            bitmap->Set(px, py, {byte(c.r), byte(c.g), byte(c.b), byte(coverage)});
        }
    }
    return bitmap;
}

} // namespace Lanternfig::UI::Helpers
