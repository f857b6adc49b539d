#pragma once
// One pointer event as the nodes see it: where the pointer is, in canvas units.
#include "Platform/UI/Geometry.h"

namespace Platform::UI {

struct PointerEvent {
    Vec2 position;
    // Where the pointer went down (for drags).
    Vec2 pressPosition;
    // Movement since the last event of the same press.
    Vec2 delta;
    // Wheel movement for scroll events, in canvas units (positive: towards the top, wheel up).
    float scroll = 0;
};

} // namespace Platform::UI
