/*
 * Breaks the label's text into lines and keeps them until an input to the breaking changes.
 * Measuring goes through the runtime of the canvas, or through approximate metrics while the label
 * is outside one.
 */
#include "Platform/UI/TextLabel.h"

#include "Platform/Runtime.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/ITextMetrics.h"

namespace Platform::UI {

TextLabel::TextLabel(std::string name, std::string text) : Node(std::move(name)), text(std::move(text)) {
    color = Color(1, 1, 1, 1);
}

float TextLabel::EffectiveFontSize() const {
    if (fontSize > 0) {
        return fontSize;
    }
    Canvas* canvas = GetCanvas();
    return canvas ? canvas->theme.bodySize : Theme().bodySize;
}

float TextLabel::LayOut(float width) {
    float fs = EffectiveFontSize();
    // The remembered width starts at -1, so the first call with a real width always measures.
    if (laidOutText != text || laidOutWidth != width || laidOutSize != fs || laidOutWeight != weight ||
        laidOutWrap != wrap) {
        Canvas* canvas = GetCanvas();
        static const ApproximateTextMetrics approximate;
        const ITextMetrics& metrics = canvas ? canvas->OwnerRuntime().TextMetrics() : approximate;
        lines = metrics.BreakLines(text, fs, weight, width, wrap);
        laidOutText = text;
        laidOutWidth = width;
        laidOutSize = fs;
        laidOutWeight = weight;
        laidOutWrap = wrap;
    }
    // Line spacing only scales the height, so changing it needs no new breaking: 3 lines at size
    // 40 and spacing 1.25 give 150.
    return lines.empty() ? 0 : static_cast<float>(lines.size()) * fs * lineSpacing;
}

} // namespace Platform::UI
