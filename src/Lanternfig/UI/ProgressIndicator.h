#pragma once
// A page title with a percentage and a row of step markers. The look of a done marker is taken
// from the first marker and that of a marker not done from the last, when the component is made,
// so the scene draws the first as done and the last as not done.
#include "Platform/Bitmap.h"
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform::UI {
class TextLabel;
}

namespace Lanternfig::UI {

class ProgressIndicator : public Platform::UI::Behaviour {
public:
    // At least one marker (std::invalid_argument otherwise).
    ProgressIndicator(Platform::UI::Node& node, Platform::UI::TextLabel& page, std::vector<Platform::UI::Image*> markers,
                      Platform::UI::TextLabel& percentage);
    // Builds a title, a percentage and `markers` markers under `parent` (named "ProgressIndicator")
    // with the component.
    static ProgressIndicator& Create(Platform::UI::Node& parent, int markers);

    // The picture of one marker: what is copied from the first and last marker.
    struct Look {
        std::shared_ptr<const Platform::Bitmap> sprite;
        Platform::UI::Color color;
        Platform::UI::Icon icon = Platform::UI::Icon::None;
        Platform::UI::ImageShape shape = Platform::UI::ImageShape::Rectangle;
        bool operator==(const Look& o) const {
            return sprite == o.sprite && color == o.color && icon == o.icon && shape == o.shape;
        }
    };

    Platform::UI::TextLabel* page;
    std::vector<Platform::UI::Image*> markers;
    Platform::UI::TextLabel* percentage;
    Look yes;
    Look no;

    void SetAll(const std::string& pageText, int value);
    void SetPercentage(int value);

    static Look LookOf(const Platform::UI::Image& image);
    // Whether marker i of n shows done at `value`.
    static bool IsDone(int i, int n, int value);
};

} // namespace Lanternfig::UI
