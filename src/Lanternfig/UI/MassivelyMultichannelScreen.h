#pragma once
// The layout of up to 128 unnamed loudspeakers: a drop-down of "1 channel" to "128 channels". It
// is filled on the first visit of a run and opens on the remembered count (the preference "128ch",
// 32 when nothing is stored); later visits keep it as the user left it. Leaving the screen, either
// way, stores the count; Next goes on to the screen the scene names (the microphone screen).
//
// Node paths: "MassivelyMultichannelScreen//Selector", "//Next", "//Back".
#include "Lanternfig/UI/Slide.h"

namespace Platform::UI {
class Button;
class Dropdown;
} // namespace Platform::UI

namespace Lanternfig::UI {

class MassivelyMultichannelScreen : public Slide {
public:
    explicit MassivelyMultichannelScreen(Platform::UI::Node& node);

    static constexpr int maxChannels = 128;

    Slide* nextScreen = nullptr;
    Platform::UI::Dropdown* selector;
    Platform::UI::Button* next;
    Platform::UI::Button* back;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void OnNext();
};

} // namespace Lanternfig::UI
