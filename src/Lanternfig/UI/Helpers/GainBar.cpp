/*
 * Each frame Update reads samples, turns them into a level with Level and into a place on the bar
 * with Position, then moves and colours the dial. OnEnable must have run first, as it supplies the
 * dial's height and normal colour.
 */
#include "Lanternfig/UI/Helpers/GainBar.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Image.h"

#include <cmath>
#include <limits>

namespace Lanternfig::UI::Helpers {

GainBar::GainBar(Platform::UI::Node& node, Platform::UI::Node& gainBar, Platform::UI::Image& dial,
                 Platform::UI::Node& glowCanvas)
    : Behaviour(node), gainBar(&gainBar), dial(&dial), glowCanvas(&glowCanvas) {}

float GainBar::Level(std::span<const float> samples) {
    if (samples.empty()) {
        return -std::numeric_limits<float>::infinity();
    }
    double sum = 0;
    for (float s : samples) {
        sum += static_cast<double>(s) * s;
    }
    // Samples all at 0.5 give about -6 dB; all zeros give log10(0), minus infinity, which Position
    // puts at the left end.
    return static_cast<float>(20 * std::log10(std::sqrt(sum / static_cast<double>(samples.size()))));
}

float GainBar::Position(float level, float range) {
    if (range == 0) {
        return -0.5f;
    }
    float p = (level + range) / range;
    if (std::isnan(p) || p < 0) {
        return -0.5f;
    }
    if (p > 1) {
        return 0.5f;
    }
    return p - 0.5f;
}

void GainBar::OnEnable() {
    // Once only: on a later enabling the dial may still be in errorColor, which would then become
    // its normal colour.
    if (!remembered) {
        remembered = true;
        dialTexture = dial->sprite;
        defaultColor = dial->color;
        yPos = dial->localPosition.y;
    }
}

void GainBar::Update() {
    std::vector<float> samples = read ? read() : std::vector<float>();
    float p = Position(Level(samples), dynamicRange);
    // Back under the bar first, because the local position below is measured in the bar's own
    // space.
    dial->SetParent(*gainBar, false);
    dial->localPosition = {p * gainBar->size.x, yPos};
    dial->scale = {1, 1};
    dial->SetParent(*glowCanvas, true);
    Platform::UI::Color want = capturing && capturing() ? defaultColor : errorColor;
    Platform::UI::Color c = dial->color;
    float d = (c.r - want.r) * (c.r - want.r) + (c.g - want.g) * (c.g - want.g) + (c.b - want.b) * (c.b - want.b) +
              (c.a - want.a) * (c.a - want.a);
    if (d >= 1e-10f) {
        dial->color = want;
    }
}

void GainBar::OnDisable() {
    quitting = GetNode().GetCanvas() && GetRuntime().QuitRequested();
    if (!quitting && !dial->IsDestroyed() && !gainBar->IsDestroyed()) {
        dial->SetParent(*gainBar, false);
    }
}

} // namespace Lanternfig::UI::Helpers
