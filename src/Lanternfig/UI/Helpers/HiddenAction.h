#pragma once
// A gesture on a button: `action` fires on the presses-th press within timeSpan seconds, and on
// every further press while the last `presses` presses still lie within timeSpan.
#include "Platform/UI/Behaviour.h"

#include <functional>
#include <vector>

namespace Lanternfig::UI::Helpers {

class HiddenAction : public Platform::UI::Behaviour {
public:
    // On a button's node, it binds itself to the button's click.
    explicit HiddenAction(Platform::UI::Node& node, std::function<void()> action = {});

    std::function<void()> action;
    int presses = 8;
    float timeSpan = 2;

    void OnClick();

private:
    std::vector<double> times;
};

} // namespace Lanternfig::UI::Helpers
