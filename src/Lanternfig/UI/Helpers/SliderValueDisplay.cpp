/*
 * Keeps a label in step with a slider: the constructor subscribes to the slider's changes, Start
 * writes the first text, and both go through UpdateValue to Text.
 */
#include "Lanternfig/UI/Helpers/SliderValueDisplay.h"

#include "Platform/UI/Slider.h"
#include "Platform/UI/TextLabel.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Lanternfig::UI::Helpers {

namespace NumberText = Vorlen::Utilities::NumberText;

SliderValueDisplay::SliderValueDisplay(Platform::UI::Node& node, Platform::UI::Slider& slider, std::string text,
                                       Platform::UI::TextLabel& output, int decimals)
    : Behaviour(node), slider(&slider), text(std::move(text)), output(&output), decimals(decimals) {
    slider.onValueChanged.Add([this](float v) { UpdateValue(v); });
}

std::string SliderValueDisplay::Text(float value, const std::string& format, int decimals) {
    if (decimals <= 0) {
        return NumberText::Compose(format, value);
    }
    // With decimals 1 the pattern is "0.0", so a slider value of -35 becomes "-3.5" before it goes
    // into the format.
    std::string pattern = "0." + std::string(static_cast<std::size_t>(decimals), '0');
    float scaled = value / std::pow(10.0f, static_cast<float>(decimals));
    return NumberText::Compose(format, NumberText::Format(scaled, pattern));
}

void SliderValueDisplay::UpdateValue(float) {
    // Asking the slider itself is what lets Start pass a plain 0.
    output->text = Text(slider->Value(), text, decimals);
}

} // namespace Lanternfig::UI::Helpers
