#pragma once
// Shows a slider's value in a label through a format ("{0} dB"); with decimals > 0 the slider runs
// over whole numbers and the label shows the value divided by 10^decimals with that many decimals
// ("0.0" for one), in the invariant culture.
#include "Platform/UI/Behaviour.h"

#include <string>

namespace Platform::UI {
class Slider;
class TextLabel;
}

namespace Lanternfig::UI::Helpers {

class SliderValueDisplay : public Platform::UI::Behaviour {
public:
    // Binds itself to the slider's change.
    SliderValueDisplay(Platform::UI::Node& node, Platform::UI::Slider& slider, std::string text,
                       Platform::UI::TextLabel& output, int decimals = 0);
    Platform::UI::Slider* slider;
    std::string text;
    Platform::UI::TextLabel* output;
    int decimals;

    void Start() override { UpdateValue(0); }
    // Reads the slider's current value (the argument is the event's and is not used).
    void UpdateValue(float value);
    // The label for a slider value.
    static std::string Text(float value, const std::string& format, int decimals);
};

} // namespace Lanternfig::UI::Helpers
