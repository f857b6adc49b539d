#pragma once
// The pictures the application draws itself (no image files ship): the logo, a lantern-coloured
// tile with a frequency response across it.
#include "Platform/Bitmap.h"

#include <memory>

namespace Lanternfig::UI::Helpers {

class Artwork {
public:
    // A square logo of `size` pixels (anti-aliased, transparent corners).
    static std::shared_ptr<const Platform::Bitmap> Logo(int size = 256);
};

} // namespace Lanternfig::UI::Helpers
