#pragma once
// Chooses what will be measured: a drop-down of "Custom", the built-in layouts in table order and
// "128 Channels", opening on the remembered choice (the preference "layout"; the default layout
// when nothing valid is stored). Custom and 128 Channels lead to their own screens; a built-in
// layout goes through the sign-in gate to the microphone screen. Below the list the screen shows
// the loudspeakers of the chosen layout in measurement order.
//
// With a single built-in layout (the stereo-only variant) the screen is never seen: coming
// forward it chooses that layout at once, coming back it steps back once more.
//
// Node paths: "SelectLayoutScreen//Layouts" (the drop-down), "//Channels" (the loudspeaker list),
// "//Next", "//Back".
#include "Lanternfig/UI/Slide.h"

#include <string>

namespace Platform::UI {
class Button;
class Dropdown;
class TextLabel;
} // namespace Platform::UI

namespace Lanternfig::UI {

class LoginScreen;

class SelectLayoutScreen : public Slide {
public:
    explicit SelectLayoutScreen(Platform::UI::Node& node);

    // Scene references.
    Slide* customLayoutScreen = nullptr;
    Slide* massivelyMultichannelScreen = nullptr;
    LoginScreen* loginScreen = nullptr;
    Slide* selectMicrophoneScreen = nullptr;

    Platform::UI::Dropdown* layouts;
    Platform::UI::TextLabel* channelCount;
    Platform::UI::TextLabel* channels;
    Platform::UI::Button* next;
    Platform::UI::Button* back;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void OnNext();

    // The loudspeakers of menu entry `index`, as the screen lists them.
    static std::string DescribeEntry(int index);

private:
    void ShowEntry(int index);
};

} // namespace Lanternfig::UI
