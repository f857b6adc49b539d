#pragma once
// Shrinks its node uniformly when the parent gets narrower than the node (with padding), never
// growing it beyond the scale it started with.
#include "Platform/UI/Behaviour.h"

namespace Lanternfig::UI::Helpers {

class ScaleWithScreenWidth : public Platform::UI::Behaviour {
public:
    ScaleWithScreenWidth(Platform::UI::Node& node, int padding = 0) : Behaviour(node), padding(padding) {}
    int padding;
    void Start() override;
    void Update() override;
    float OriginalWidth() const { return originalWidth; }

private:
    float originalWidth = 0;
    float maxScale = 1;
};

} // namespace Lanternfig::UI::Helpers
