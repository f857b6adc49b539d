#pragma once
// A layout of the user's own: one switch per loudspeaker group (stored as the CustomLayoutElement
// bit set "custom", by default the fronts only) and, for the three pairs of height loudspeakers, a
// switch that marks them as upward-firing (the bits of "s009"). An upfiring mark needs its group:
// it cannot be set while the group is off, and a marked group cannot be switched off until its
// mark is removed. Next refuses an empty selection and otherwise goes through the sign-in gate to
// the microphone screen.
//
// Node paths: "CustomLayoutScreen//Center", "//Fronts", "//Wides", "//Sides", "//Rears", "//LFE",
// "//TopFronts", "//TopFrontsUpfiring", "//TopSides", "//TopSidesUpfiring", "//TopRears",
// "//TopRearsUpfiring", "//CenterHeight", "//VoiceOfGod", "//ChannelCount", "//Next", "//Back".
#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/UI/Slide.h"

#include <array>
#include <cstdint>
#include <utility>

namespace Platform::UI {
class Button;
class TextLabel;
class Toggle;
} // namespace Platform::UI

namespace Lanternfig::UI {

class LoginScreen;

class CustomLayoutScreen : public Slide {
public:
    explicit CustomLayoutScreen(Platform::UI::Node& node);

    // Scene references.
    Slide* selectMicrophoneScreen = nullptr;
    LoginScreen* loginScreen = nullptr;

    Platform::UI::Toggle* center;
    Platform::UI::Toggle* fronts;
    Platform::UI::Toggle* wides;
    Platform::UI::Toggle* sides;
    Platform::UI::Toggle* rears;
    Platform::UI::Toggle* topFronts;
    Platform::UI::Toggle* topSides;
    Platform::UI::Toggle* topRears;
    Platform::UI::Toggle* lfe;
    Platform::UI::Toggle* centerHeight;
    Platform::UI::Toggle* voiceOfGod;
    Platform::UI::Toggle* topFrontsUpfiring;
    Platform::UI::Toggle* topSidesUpfiring;
    Platform::UI::Toggle* topRearsUpfiring;
    Platform::UI::TextLabel* channelCount;
    Platform::UI::Button* next;
    Platform::UI::Button* back;

    void OnSlideIn() override;
    void OnSlideOut() override;
    // The CustomLayoutElement bits of the groups switched on.
    std::int32_t GetChannelMask() const;
    // The upfiring bits of the marked height groups.
    std::int32_t GetUpfiringMask() const;
    void OnNext();
    // Bound to a change of an upfiring switch: a mark without its group is switched off again.
    void UpfiringBaseChanged(Platform::UI::Toggle* upfiring);
    // Bound to a change of a height-group switch: a marked group is switched on again.
    void UpfiringChanged(Platform::UI::Toggle* channel);

private:
    // Each group switch with its bit.
    std::array<std::pair<Platform::UI::Toggle*, Models::CustomLayoutElement>, 11> Groups() const;
    void UpdateCount();
};

} // namespace Lanternfig::UI
