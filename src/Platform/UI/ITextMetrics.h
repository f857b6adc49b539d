#pragma once
// Text measurement for the layout pass: how far a character advances at a font size. The backends
// install the metrics of the font they draw with, so the line breaks the layout computes are the
// ones on screen; without one, an approximation is used (tests of logic that draw nothing).
#include "Platform/UI/TextLabel.h"

#include <string_view>
#include <vector>

namespace Platform::UI {

class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    // The advance of one code point at `fontSize` (canvas units).
    virtual float Advance(char32_t codePoint, float fontSize, FontWeight weight) const = 0;

    // The width of a run of UTF-8 text on one line.
    float Width(std::string_view text, float fontSize, FontWeight weight) const;
    // Breaks `text` into lines no wider than `maxWidth` (at spaces; a word longer than a line is cut
    // where it must be); "\n" always breaks. Without wrap only "\n" breaks.
    std::vector<TextLine> BreakLines(std::string_view text, float fontSize, FontWeight weight, float maxWidth,
                                     bool wrap) const;
};

// Half an em per character, a third for spaces: enough to lay out logic tests.
class ApproximateTextMetrics : public ITextMetrics {
public:
    float Advance(char32_t codePoint, float fontSize, FontWeight weight) const override;
};

// The next code point of UTF-8 text at `i` (advancing `i`); bad bytes give U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i);

} // namespace Platform::UI
