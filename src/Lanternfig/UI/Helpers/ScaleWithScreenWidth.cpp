/*
 * Fits the node to its parent from the padded width and scale that Start records.
 */
#include "Lanternfig/UI/Helpers/ScaleWithScreenWidth.h"

#include <algorithm>

namespace Lanternfig::UI::Helpers {

void ScaleWithScreenWidth::Start() {
    originalWidth = GetNode().size.x + 2.0f * static_cast<float>(padding);
    maxScale = GetNode().scale.x;
}

void ScaleWithScreenWidth::Update() {
    Platform::UI::Node* parent = GetNode().Parent();
    if (!parent || originalWidth <= 0) {
        return;
    }
    // For a width of 1000, a parent of 800 gives 0.8.
    float s = std::min(maxScale, std::min(originalWidth, parent->size.x) / originalWidth);
    GetNode().scale = {s, s};
}

} // namespace Lanternfig::UI::Helpers
