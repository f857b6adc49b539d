#pragma once
// The three filter-mode buttons of the results screen (per channel, unified sound field, global)
// with a pressed indicator each: after every frame exactly the indicator of the current mode is
// shown. A line under the buttons says what the current mode does. The results screen sets `mode`
// from the preferences when it is entered and stores it when it is left.
//
// Node paths (under the row the component sits on, "FilteringMode"): "PerChannel",
// "UnifiedSoundField", "Global" (the buttons), ".../Chosen" (each button's indicator), and the
// explanation "FilteringMode/../ModeHint" beside the row.
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Platform/UI/Behaviour.h"

namespace Platform::UI {
class Button;
class Image;
class Panel;
class TextLabel;
}

namespace Lanternfig::UI::Subscreens {

class FilteringModeSelector : public Platform::UI::Behaviour {
public:
    FilteringModeSelector(Platform::UI::Node& node, Platform::UI::Image& perChannelPressed,
                          Platform::UI::Image& unifiedSoundFieldPressed, Platform::UI::Image& globalPressed,
                          Platform::UI::TextLabel* hint);
    // Builds the row of buttons (and the hint line under it) in `parent` with the component on the
    // row, the buttons bound to the three handlers.
    static FilteringModeSelector& Create(Platform::UI::Node& parent);

    Process::FilterGenerationMode mode = Process::FilterGenerationMode::UnifiedSoundField;
    Platform::UI::Image* perChannelPressed;
    Platform::UI::Image* unifiedSoundFieldPressed;
    Platform::UI::Image* globalPressed;
    Platform::UI::TextLabel* hint;
    Platform::UI::Button* perChannel = nullptr;
    Platform::UI::Button* unifiedSoundField = nullptr;
    Platform::UI::Button* global = nullptr;

    void OnPerChannel();
    void OnGlobal();
    void OnUnifiedSoundField();

    // What a mode does, in a sentence.
    static const char* Explanation(Process::FilterGenerationMode mode);

    // The indicators follow the mode (after the frame's handlers have run).
    void Update() override;
};

} // namespace Lanternfig::UI::Subscreens
