#pragma once
// Sets the font size of some labels from the screen's aspect ratio, every frame: smallerRatioSize
// at smallerRatio (width / height) or below, largerRatioSize at largerRatio or above, linear in
// between, rounded to a whole number (halves to even).
#include "Platform/UI/Behaviour.h"

#include <vector>

namespace Platform::UI {
class TextLabel;
}

namespace Lanternfig::UI::Helpers {

class TextSizeByAspectRatio : public Platform::UI::Behaviour {
public:
    TextSizeByAspectRatio(Platform::UI::Node& node, std::vector<Platform::UI::TextLabel*> texts, float smallerRatio,
                          float smallerRatioSize, float largerRatio, float largerRatioSize)
        : Behaviour(node), texts(std::move(texts)), smallerRatio(smallerRatio), smallerRatioSize(smallerRatioSize),
          largerRatio(largerRatio), largerRatioSize(largerRatioSize) {}

    std::vector<Platform::UI::TextLabel*> texts;
    float smallerRatio;
    float smallerRatioSize;
    float largerRatio;
    float largerRatioSize;

    static float SizeFor(float ratio, float smallerRatio, float smallerRatioSize, float largerRatio, float largerRatioSize);
    void Update() override;
};

} // namespace Lanternfig::UI::Helpers
