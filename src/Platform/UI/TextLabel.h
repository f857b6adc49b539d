#pragma once
// A text label. The text wraps at the label's width (unless wrap is off) and is placed inside the
// rectangle by the two alignments; its colour is the node's colour. With autoHeight a layout
// group gives the label the height of its wrapped lines.
#include "Platform/UI/Node.h"

#include <string>
#include <vector>

namespace Platform::UI {

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };
enum class FontWeight { Regular, Bold };

// One line of a laid-out text: a range of bytes and its width.
struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    float width = 0;
};

class TextLabel : public Node {
public:
    explicit TextLabel(std::string name, std::string text = {});
    NodeKind Kind() const override { return NodeKind::Text; }

    std::string text;
    TextAlign align = TextAlign::Left;
    VerticalAlign verticalAlign = VerticalAlign::Middle;
    FontWeight weight = FontWeight::Regular;
    bool wrap = true;
    bool autoHeight = false;
    // Line height as a multiple of the font size.
    float lineSpacing = 1.25f;

    // The lines of the text at the current size, as the layout pass last broke them (the drawing
    // code draws exactly these lines, so the layout and the picture always agree).
    const std::vector<TextLine>& Lines() const { return lines; }
    // The text size in force: fontSize, or the theme's body size when it is 0.
    float EffectiveFontSize() const;
    float LineHeight() const { return EffectiveFontSize() * lineSpacing; }

    // Breaks the text for `width` (cached: nothing is measured again while text, size and width
    // stay the same) and returns the height of the lines.
    float LayOut(float width);

private:
    std::vector<TextLine> lines;
    std::string laidOutText;
    float laidOutWidth = -1;
    float laidOutSize = -1;
    FontWeight laidOutWeight = FontWeight::Regular;
    bool laidOutWrap = true;
};

} // namespace Platform::UI
