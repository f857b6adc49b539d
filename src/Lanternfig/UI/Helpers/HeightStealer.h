#pragma once
// Keeps its node as tall as another node plus an extra height, every frame (width unchanged).
#include "Platform/UI/Behaviour.h"

namespace Lanternfig::UI::Helpers {

class HeightStealer : public Platform::UI::Behaviour {
public:
    HeightStealer(Platform::UI::Node& node, Platform::UI::Node& source, float extra = 0)
        : Behaviour(node), source(&source), extra(extra) {}
    Platform::UI::Node* source;
    float extra;
    void Update() override { GetNode().size.y = source->size.y + extra; }
};

} // namespace Lanternfig::UI::Helpers
