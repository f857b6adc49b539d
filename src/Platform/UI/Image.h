#pragma once
// An image: a picture (sprite), a filled shape, or one of the small line icons, tinted by the
// node's colour. Images do not take pointer input unless raycastTarget is set.
#include "Platform/Bitmap.h"
#include "Platform/UI/Node.h"

#include <memory>

namespace Platform::UI {

enum class ImageShape { Rectangle, Ellipse };
enum class Icon { None, ChevronLeft, ChevronRight, ChevronDown, Check, Close };

class Image : public Node {
public:
    explicit Image(std::string name) : Node(std::move(name)) { color = Color(1, 1, 1, 1); }
    NodeKind Kind() const override { return NodeKind::Image; }

    // A picture, drawn over the whole rectangle (or fitted inside it with preserveAspect).
    std::shared_ptr<const Bitmap> sprite;
    bool preserveAspect = true;
    // Without a picture: the shape filled with the colour, or the icon drawn in it.
    ImageShape shape = ImageShape::Rectangle;
    Icon icon = Icon::None;
    // Line width of icons, in canvas units.
    float iconStroke = 8;
};

} // namespace Platform::UI
