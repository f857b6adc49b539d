#pragma once
// Reading numbers (see NumberText.h for the whole module). Invariant-culture parsing unless a
// culture is given; none when the text is not a number in the style. "NaN", "Infinity" and
// "-Infinity" (any case) are read as those values. A value too small for the type reads as zero of
// its sign. A value too large is none, except for text that is the largest value as the default
// form writes it (15 significant digits, "1.79769313486232E+308" for doubles) or anything up to half
// a unit in that last digit: that reads as the largest value, so that every number written reads
// back.
#include "Vorlen/Utilities/Culture.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Vorlen::Utilities::NumberText {

// Parsing styles, as the formats need them.
enum class NumberStyle {
    // White space around, a leading sign, a decimal point, an exponent, digit grouping (",").
    Float,
    // Everything: white space around, a leading or trailing sign, parentheses for a negative value,
    // "," as digit grouping (so "1,5" reads as 15), "." as decimal point, an exponent and the
    // invariant currency sign. Calc answers and calibration lines (after "," became ".") use it.
    Any,
};

std::optional<double> ParseDouble(std::string_view text, NumberStyle style = NumberStyle::Float);
// Rounded once, directly to single precision.
std::optional<float> ParseFloat(std::string_view text, NumberStyle style = NumberStyle::Float);
// White space around and a leading sign allowed; none on overflow of 32 bits.
std::optional<std::int32_t> ParseInt32(std::string_view text);
// White space around and a leading "+" allowed; none for a negative value or on overflow of 64 bits.
std::optional<std::uint64_t> ParseUInt64(std::string_view text);
// As ParseDouble, but reading numbers written in `culture` (its decimal separator, no grouping).
std::optional<double> ParseDouble(std::string_view text, const Culture& culture);

} // namespace Vorlen::Utilities::NumberText
