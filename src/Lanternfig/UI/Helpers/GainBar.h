#pragma once
// The live input-level meter: a dial moves along the bar from silence (left) to full scale
// (right) over dynamicRange dB, and turns errorColor while the microphone is not capturing. The
// dial is drawn above the other controls (moved under glowCanvas each frame, keeping its place).
//
// The level comes from the microphone block reader: `read` returns its newest samples (ForceRead),
// `capturing` whether it is capturing.
#include "Platform/Bitmap.h"
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Geometry.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace Platform::UI {
class Image;
}

namespace Lanternfig::UI::Helpers {

class GainBar : public Platform::UI::Behaviour {
public:
    GainBar(Platform::UI::Node& node, Platform::UI::Node& gainBar, Platform::UI::Image& dial, Platform::UI::Node& glowCanvas);

    std::function<std::vector<float>()> read;
    std::function<bool()> capturing;
    Platform::UI::Node* gainBar;
    Platform::UI::Image* dial;
    Platform::UI::Node* glowCanvas;
    float dynamicRange = 50;
    Platform::UI::Color errorColor{1, 0, 0, 1};

    // The dial's place on the bar for a level in dBFS: -0.5 (left end) to +0.5 (right end).
    static float Position(float level, float dynamicRange);
    // 20 log10 of the root mean square; minus infinity for silence or no samples.
    static float Level(std::span<const float> samples);

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    bool remembered = false;
    Platform::UI::Color defaultColor;
    std::shared_ptr<const Platform::Bitmap> dialTexture;
    float yPos = 0;
    bool quitting = false;
};

} // namespace Lanternfig::UI::Helpers
