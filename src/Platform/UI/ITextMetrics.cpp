/*
 * Decodes UTF-8 one code point at a time and, from the advance of each, measures text and breaks
 * it into lines. BreakLines and Width both step through the text with NextCodePoint and ask the
 * virtual Advance for widths, so a backend only supplies Advance. Lines come back as byte ranges
 * into the caller's text, which must outlive their use.
 */
#include "Platform/UI/ITextMetrics.h"

namespace Platform::UI {

// Needs i < text.size(), as the first byte is read unchecked. Every path moves i forward, so loops
// over the text end even on malformed bytes.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    // i + extra is the index of the last byte of the sequence, so a sequence cut off by the end of
    // the text counts as one bad byte.
    if (extra < 0 || i + extra >= text.size()) {
        ++i;
        return U'\uFFFD';
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for one extra byte, 0x0F for two,
    // 0x07 for three.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = byte(i + k);
        // Only the lead byte is skipped, so a valid character right after a broken sequence is
        // still decoded.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    return cp;
}

float ITextMetrics::Width(std::string_view text, float fontSize, FontWeight weight) const {
    float w = 0;
    for (std::size_t i = 0; i < text.size();) {
        w += Advance(NextCodePoint(text, i), fontSize, weight);
    }
    return w;
}

// With letters 5.5 wide, spaces 3.3 and maxWidth 15, "ab cd" overflows at "c" (14.3 + 5.5). It is
// cut at the space into bytes 0 to 2 and 3 to 5, each 11 wide.
std::vector<TextLine> ITextMetrics::BreakLines(std::string_view text, float fontSize, FontWeight weight, float maxWidth,
                                               bool wrap) const {
    std::vector<TextLine> lines;
    // A label that has no width yet is not broken into a column of single letters.
    wrap = wrap && maxWidth > 0;
    std::size_t lineStart = 0;
    while (true) {
        // One paragraph: up to the next line feed.
        std::size_t paragraphEnd = text.find('\n', lineStart);
        if (paragraphEnd == std::string_view::npos) {
            paragraphEnd = text.size();
        }
        std::size_t start = lineStart;
        while (true) {
            float width = 0;
            std::size_t i = start;
            std::size_t lastBreak = std::string_view::npos; // end of the line at the last space
            float widthAtBreak = 0;
            bool overflow = false;
            bool afterSpace = false;
            while (i < paragraphEnd) {
                std::size_t before = i;
                char32_t cp = NextCodePoint(text, i);
                float advance = Advance(cp, fontSize, weight);
                // A line breaks where a run of spaces starts: the spaces belong to neither line.
                if (cp == U' ' && !afterSpace && before > start) {
                    lastBreak = before;
                    widthAtBreak = width;
                }
                afterSpace = cp == U' ';
                // The test before > start keeps at least one character on each line, without which
                // a character wider than maxWidth would loop forever. Spaces may hang over the
                // limit.
                if (wrap && width + advance > maxWidth && before > start && cp != U' ') {
                    overflow = true;
                    i = before;
                    break;
                }
                width += advance;
            }
            if (!overflow) {
                lines.push_back({start, paragraphEnd, width});
                break;
            }
            std::size_t end = lastBreak != std::string_view::npos && lastBreak > start ? lastBreak : i;
            float lineWidth = end == lastBreak ? widthAtBreak : width;
            lines.push_back({start, end, lineWidth});
            start = end;
            while (start < paragraphEnd && text[start] == ' ') {
                ++start;
            }
            if (start >= paragraphEnd) {
                break;
            }
        }
        // Text ending in a line feed goes round once more and gets an empty last line.
        if (paragraphEnd >= text.size()) {
            break;
        }
        lineStart = paragraphEnd + 1;
    }
    if (text.empty()) {
        lines.clear();
    }
    return lines;
}

float ApproximateTextMetrics::Advance(char32_t codePoint, float fontSize, FontWeight weight) const {
    float em = codePoint == U' ' ? 0.33f : 0.55f;
    return em * fontSize * (weight == FontWeight::Bold ? 1.06f : 1.0f);
}

} // namespace Platform::UI
