#pragma once
// The frequency-response plot: up to two curves drawn into the rectangle of `graphic` as point
// bars, one image per displayed point, on a logarithmic frequency axis from startFrequency to
// endFrequency; `peak` is the level at the top and the plot spans dynamicRange below it. The gain
// markers (labels from top to bottom) show the levels of their rows.
//
// The point images live under a placeholder below `newCanvas` (the component's own node when not
// set), which follows the graphic's position every frame, so the curve moves with a sliding
// screen. When the plot changes size (a resized window), the curves last given are drawn again at
// the new size. The graphic's pivot is its top-right corner (set when the component is made): the
// points are placed from there, x from 1 - W to -1 and y from 0 (top) to -H.
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Geometry.h"

#include <limits>
#include <vector>

namespace Platform::UI {
class Image;
class TextLabel;
}
namespace Vorlen::Roomcal::Equalization {
class Equalizer;
}

namespace Lanternfig::UI::Helpers {

class Curve : public Platform::UI::Behaviour {
public:
    static constexpr Platform::UI::Color curveColors[2] = {
        Platform::UI::Color(0.043137256f, 0.6117647f, 0.7882353f, 1),
        Platform::UI::Color(1, 0.698f, 0.42f, 1),
    };

    Curve(Platform::UI::Node& node, Platform::UI::Image& graphic, std::vector<Platform::UI::TextLabel*> gainMarkers,
          Platform::UI::Node* newCanvas = nullptr);

    Platform::UI::Image* graphic;
    std::vector<Platform::UI::TextLabel*> gainMarkers;
    float startFrequency = 10;
    float endFrequency = 20000;
    float dynamicRange = 50;
    float peak = 0;
    int displayedPoints = 512;
    // Curves in the same plot, 1 or 2.
    int curves = 1;
    Platform::UI::Node* newCanvas;

    // Redraws curve `index` and, when peak changed, relabels the gain markers.
    void Draw(int index, const Vorlen::Roomcal::Equalization::Equalizer& curve);
    // Redraws curve `index` only (fast live updates).
    void JustUpdate(int index, const Vorlen::Roomcal::Equalization::Equalizer& curve);
    // Drops the point images; the next enabling builds them anew (after displayedPoints or curves
    // changed).
    void Recreate();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    Platform::UI::Node* Placeholder() const { return placeholder; }
    // displayedPoints x curves point images; curve c uses entries c x displayedPoints onward.
    const std::vector<Platform::UI::Image*>& Pixels() const { return pixels; }

private:
    void Place(int index, const std::vector<float>& values);

    Platform::UI::Node* placeholder = nullptr;
    // The values last drawn per curve, and the plot size they were placed for.
    std::vector<std::vector<float>> drawn;
    Platform::UI::Vec2 drawnSize;
    std::vector<Platform::UI::Image*> pixels;
    float oldPeak = std::numeric_limits<float>::quiet_NaN();
};

} // namespace Lanternfig::UI::Helpers
