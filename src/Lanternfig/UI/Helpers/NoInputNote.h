#pragma once
// The note a screen shows while its microphone delivers nothing (no capture device, a device
// that cannot start, one unplugged or held by another program): the level meter's red dial alone
// does not tell a user what to do, and a capture would wait for sound forever. It appears only
// after a second without capture, so that a device that is just starting does not flash it.
#include <string>

namespace Platform::UI {
class Node;
class TextLabel;
} // namespace Platform::UI

namespace Lanternfig::UI::Helpers {

class NoInputNote {
public:
    // Seconds without capture before the note shows.
    static constexpr float delay = 1;

    // A label under `parent` (hidden) with `text`, in the theme's warning colour.
    NoInputNote(Platform::UI::Node& parent, const std::string& text);

    // Once per frame: whether the microphone is expected to capture but does not, and the frame time.
    void Update(bool silent, float deltaTime);
    // Hidden, the time counted from zero (entering a screen).
    void Reset();
    bool Shown() const;
    Platform::UI::TextLabel& Label() const { return *label; }

private:
    Platform::UI::TextLabel* label;
    float silentFor = 0;
};

} // namespace Lanternfig::UI::Helpers
