#pragma once
// The application's typeface, DejaVu Sans in two weights, as both backends use it: the advances
// for the layout pass (from the font files' own metrics, so any backend measures the same), and the
// file contents the drawing code bakes its glyphs from. The glyph ranges are listed once here;
// a character outside them is measured and drawn as "?".
#include "Platform/UI/ITextMetrics.h"

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Platform::Sdl {

// A backend that cannot run here (no display, no renderer, no font): one sentence for the user.
class BackendUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FontLibrary : public UI::ITextMetrics {
public:
    static constexpr const char* regularFile = "DejaVuSans.ttf";
    static constexpr const char* boldFile = "DejaVuSans-Bold.ttf";

    // LANTERNFIG_FONT_DIR when set, else the Debian font folder of fonts-dejavu-core.
    static std::filesystem::path DefaultFolder();

    // BackendUnavailable naming the file when a face is missing or is not a font.
    explicit FontLibrary(const std::filesystem::path& folder = DefaultFolder());
    ~FontLibrary() override;

    float Advance(char32_t codePoint, float fontSize, UI::FontWeight weight) const override;

    const std::vector<unsigned char>& FileData(UI::FontWeight weight) const;
    // Pairs of first and last code point, ended by 0, in the form the glyph baker takes.
    static const char32_t* GlyphRanges();
    static bool Covers(char32_t codePoint);

private:
    struct Face;
    std::array<std::unique_ptr<Face>, 2> faces;
};

} // namespace Platform::Sdl
