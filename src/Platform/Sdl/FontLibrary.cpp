/*
 * Loads the regular and bold font files once, at construction, and measures text from tables of
 * scaled advances built then. Advance() looks a character up in the table of its weight, while
 * FileData() hands out the raw bytes and GlyphRanges() the same range list the tables were built
 * from. A failed load throws, so a constructed library has both faces.
 */
#include "Platform/Sdl/FontLibrary.h"

#include <stb_truetype.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace Platform::Sdl {

namespace {

// Latin with its supplement and extension A, typographic punctuation (dashes, quotes, bullet,
// ellipsis), the euro and trade marks, arrows, minus, less/greater-or-equal.
constexpr char32_t ranges[] = {
    0x0020, 0x017F,
    0x2010, 0x2027,
    0x2030, 0x203A,
    0x20AC, 0x20AC,
    0x2122, 0x2122,
    0x2190, 0x2193,
    0x2212, 0x2212,
    0x2264, 0x2265,
    0,
};

} // namespace

// info points into data, so the bytes must stay unchanged while info is in use.
struct FontLibrary::Face {
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    // Advance per unit of font size (the size being ascent minus descent, as the baker uses it).
    std::unordered_map<char32_t, float> advances;
    float question = 0;
};

std::filesystem::path FontLibrary::DefaultFolder() {
    // A variable set to an empty string counts as unset.
    if (const char* dir = std::getenv("LANTERNFIG_FONT_DIR"); dir && *dir) {
        return dir;
    }
    return "/usr/share/fonts/truetype/dejavu";
}

FontLibrary::FontLibrary(const std::filesystem::path& folder) {
    const char* files[2] = {regularFile, boldFile};
    for (int w = 0; w < 2; ++w) {
        auto face = std::make_unique<Face>();
        std::filesystem::path path = folder / files[w];
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            throw BackendUnavailable("the font file " + path.string() + " is missing (package fonts-dejavu-core)");
        }
        face->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        int offset = stbtt_GetFontOffsetForIndex(face->data.data(), 0);
        if (face->data.size() < 12 || offset < 0 || !stbtt_InitFont(&face->info, face->data.data(), offset)) {
            throw BackendUnavailable("the font file " + path.string() + " is not a TrueType font");
        }
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &gap);
        // Descent is negative below the baseline, so the subtraction adds the two: with ascent
        // 1900 and descent -500 an advance of 1200 is stored as 0.5, which Advance() turns into 10
        // at font size 20.
        float unit = 1.0f / static_cast<float>(ascent - descent);
        for (const char32_t* r = ranges; *r; r += 2) {
            for (char32_t cp = r[0]; cp <= r[1]; ++cp) {
                int advance = 0, bearing = 0;
                // Glyph 0 is the font's missing-glyph mark; such characters stay out of the table,
                // so Advance() gives them the width of the question mark.
                if (stbtt_FindGlyphIndex(&face->info, static_cast<int>(cp)) != 0) {
                    stbtt_GetCodepointHMetrics(&face->info, static_cast<int>(cp), &advance, &bearing);
                    face->advances[cp] = static_cast<float>(advance) * unit;
                }
            }
        }
        face->question = face->advances.count(U'?') ? face->advances[U'?'] : 0.5f;
        faces[static_cast<std::size_t>(w)] = std::move(face);
    }
}

FontLibrary::~FontLibrary() = default;

float FontLibrary::Advance(char32_t codePoint, float fontSize, UI::FontWeight weight) const {
    const Face& face = *faces[weight == UI::FontWeight::Bold ? 1 : 0];
    auto it = face.advances.find(codePoint);
    return (it != face.advances.end() ? it->second : face.question) * fontSize;
}

const std::vector<unsigned char>& FontLibrary::FileData(UI::FontWeight weight) const {
    return faces[weight == UI::FontWeight::Bold ? 1 : 0]->data;
}

const char32_t* FontLibrary::GlyphRanges() {
    return ranges;
}

bool FontLibrary::Covers(char32_t codePoint) {
    // Both ends of a pair belong to the range. This tests the list, not whether a face has the
    // glyph.
    for (const char32_t* r = ranges; *r; r += 2) {
        if (codePoint >= r[0] && codePoint <= r[1]) {
            return true;
        }
    }
    return false;
}

} // namespace Platform::Sdl
