#pragma once
// The haptic tick of buttons and lists (a short virtual-key vibration on a phone, nothing on a
// desktop).
namespace Platform {
class Runtime;
}

namespace Lanternfig::UI::Helpers {

class HapticFeedbackManager {
public:
    // Plays the tick; true.
    static bool HapticFeedback(Platform::Runtime& runtime);
};

} // namespace Lanternfig::UI::Helpers
