#pragma once
// The settings: the single measurement-delay option. Save stores it and goes back; leaving by the
// back key or the back button discards a change.
//
// Node paths: "SettingsScreen//MeasurementDelay" (the toggle), "SettingsScreen//Save",
// "SettingsScreen//Back", "SettingsScreen//Licenses".
#include "Lanternfig/UI/Slide.h"

namespace Platform::UI {
class Button;
class Toggle;
}

namespace Lanternfig::UI {

class SettingsScreen : public Slide {
public:
    explicit SettingsScreen(Platform::UI::Node& node);

    Platform::UI::Toggle* measurementDelay;
    Platform::UI::Button* save;
    // Opens the licence page (bound in the scene).
    Platform::UI::Button* licenses;
    Platform::UI::Button* back;

    // The toggle shows preference "s001".
    void OnSlideIn() override;
    void OnSlideOut() override;
    // Stores the toggle as "s001", flushes the preferences, and goes back.
    void OnSave();
};

} // namespace Lanternfig::UI
