/*
 * Keeps the times of the latest presses, oldest first, and compares the oldest with the current
 * one.
 */
#include "Lanternfig/UI/Helpers/HiddenAction.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Button.h"

#include <algorithm>
#include <limits>

namespace Lanternfig::UI::Helpers {

HiddenAction::HiddenAction(Platform::UI::Node& node, std::function<void()> action)
    : Behaviour(node), action(std::move(action)) {
    if (auto* button = dynamic_cast<Platform::UI::Button*>(&node)) {
        button->onClick.Add([this] { OnClick(); });
    }
}

void HiddenAction::OnClick() {
    std::size_t n = static_cast<std::size_t>(std::max(1, presses));
    if (times.size() != n) {
        // Minus infinity makes the span infinite until enough real presses have replaced it;
        // changing `presses` restarts the count.
        times.assign(n, -std::numeric_limits<double>::infinity());
    }
    std::rotate(times.begin(), times.begin() + 1, times.end());
    double now = GetRuntime().Time();
    times.back() = now;
    // Eight presses 0.2 s apart span 1.4 s and fire; a span of exactly timeSpan does not.
    if (timeSpan > now - times.front() && action) {
        action();
    }
}

} // namespace Lanternfig::UI::Helpers
