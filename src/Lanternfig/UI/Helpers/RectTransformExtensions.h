#pragma once
// Cutting a region of the screen into an image (the results graph, for sharing).
#include "Platform/Bitmap.h"

namespace Platform::UI {
class Node;
}

namespace Lanternfig::UI::Helpers {

struct RectTransformExtensions {
    // Captures the whole screen and copies the pixels the node covers: the lower-left corner in
    // pixels (canvas position times the scale factor, offset by half the screen, rounded up), the
    // size times the scale factor (truncated); the block starts one row above that lower edge.
    static Platform::Bitmap ToTexture(const Platform::UI::Node& rect);
};

} // namespace Lanternfig::UI::Helpers
