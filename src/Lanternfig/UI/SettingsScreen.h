#pragma once
// The settings: the measurement delay and whether exports write the headroom into the files. Save
// stores them and goes back; leaving by the back key or the back button discards a change.
//
// Node paths: "SettingsScreen//MeasurementDelay", "SettingsScreen//WriteHeadroom" (the toggles),
// "SettingsScreen//Save", "SettingsScreen//Back", "SettingsScreen//Licenses".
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
    Platform::UI::Toggle* writeHeadroom;
    Platform::UI::Button* save;
    // Opens the licence page (bound in the scene).
    Platform::UI::Button* licenses;
    Platform::UI::Button* back;

    // The toggles show preference "s001" and the headroom preference (PlayerPrefConsts).
    void OnSlideIn() override;
    void OnSlideOut() override;
    // Stores the toggles, flushes the preferences, and goes back.
    void OnSave();
};

} // namespace Lanternfig::UI
