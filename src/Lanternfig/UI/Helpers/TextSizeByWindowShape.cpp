/*
 * Turns the window's shape into a font size on each Update and writes it to the listed labels,
 * overwriting a size set elsewhere.
 */
#include "Lanternfig/UI/Helpers/TextSizeByWindowShape.h"

#include "Platform/Runtime.h"
#include "Platform/UI/TextLabel.h"

#include <algorithm>
#include <cmath>

namespace Lanternfig::UI::Helpers {

float TextSizeByAspectRatio::SizeFor(float ratio, float smaller, float smallerSize, float larger, float largerSize) {
    // Equal ratios would divide by zero, so they give smallerSize. Halfway between sizes 30 and 35
    // the result is 32.5, rounded to 32.
    float t = larger == smaller ? 0 : std::clamp((ratio - smaller) / (larger - smaller), 0.0f, 1.0f);
    // Round half to even, as the engine's rounding does.
    return std::nearbyint(smallerSize + t * (largerSize - smallerSize));
}

void TextSizeByAspectRatio::Update() {
    Platform::Runtime& runtime = GetRuntime();
    float ratio = static_cast<float>(runtime.ScreenWidth()) / static_cast<float>(runtime.ScreenHeight());
    float size = SizeFor(ratio, smallerRatio, smallerRatioSize, largerRatio, largerRatioSize);
    for (Platform::UI::TextLabel* text : texts) {
        // Null entries are skipped.
        if (text) {
            text->fontSize = size;
        }
    }
}

} // namespace Lanternfig::UI::Helpers
