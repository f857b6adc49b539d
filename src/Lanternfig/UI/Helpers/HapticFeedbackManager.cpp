/*
 * Passes the tick to the given runtime and keeps no state of its own.
 */
#include "Lanternfig/UI/Helpers/HapticFeedbackManager.h"

#include "Platform/Runtime.h"

namespace Lanternfig::UI::Helpers {

bool HapticFeedbackManager::HapticFeedback(Platform::Runtime& runtime) {
    runtime.HapticTick();
    return true;
}

} // namespace Lanternfig::UI::Helpers
