#pragma once
// Number text for the whole code base: every number written to a file, an answer or a label, and
// every number read from one, goes through here. Nothing depends on the C locale.
//
// Default form: the general format with at most 15 significant digits for doubles and 7 for
// floats, trailing zeros dropped, exponent form (1E-05, 1.5E+20, at least two exponent digits)
// when the decimal exponent is -5 or less or reaches the digit count; "NaN", "Infinity",
// "-Infinity"; a value that prints as zero has no sign.
// Fixed patterns: "0", "00", "0.0", "0.00", "0.0000", "0." ... with literal text around the digits
// ("0.0 ms", "0 dB"). The value is first taken to 15 significant digits (7 for floats), then
// rounded half away from zero to the pattern's decimals, so 2.675 with "0.00" is "2.68".
// Composite formats: "{0}", "{0,5}" (right-aligned in 5 columns), "{0,-5}" (left-aligned),
// "{0:0.00}", "{1,7:0.0}"; "{{" and "}}" are literal braces.
#include "Vorlen/Utilities/Culture.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Vorlen::Utilities::NumberText {

std::string Format(double value, const Culture& culture = Culture::Invariant());
std::string Format(float value, const Culture& culture = Culture::Invariant());
std::string Format(std::int64_t value);
std::string Format(std::uint64_t value);
std::string Format(double value, std::string_view pattern, const Culture& culture = Culture::Invariant());
std::string Format(float value, std::string_view pattern, const Culture& culture = Culture::Invariant());
std::string Format(std::int64_t value, std::string_view pattern, const Culture& culture = Culture::Invariant());
// "True" / "False", as the system writes booleans.
std::string Format(bool value);

// One argument of a composite format.
class Arg {
public:
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Arg(T v) : value(static_cast<std::int64_t>(v)) {}
    Arg(bool v) : value(v) {}
    Arg(double v) : value(v) {}
    Arg(float v) : value(v) {}
    Arg(const char* v) : value(std::string(v)) {}
    Arg(std::string v) : value(std::move(v)) {}
    Arg(std::string_view v) : value(std::string(v)) {}

    std::string Text(std::string_view pattern, const Culture& culture) const;

private:
    std::variant<std::int64_t, bool, double, float, std::string> value;
};

std::string Composite(const Culture& culture, std::string_view format, std::initializer_list<Arg> args);

// Composite format in the invariant culture.
template <typename... Args>
std::string Compose(std::string_view format, const Args&... args) {
    return Composite(Culture::Invariant(), format, {Arg(args)...});
}

// Composite format in the given culture.
template <typename... Args>
std::string ComposeIn(const Culture& culture, std::string_view format, const Args&... args) {
    return Composite(culture, format, {Arg(args)...});
}

// Parsing styles, as the formats need them.
enum class NumberStyle {
    // White space around, a leading sign, a decimal point, an exponent, digit grouping (",").
    Float,
    // Everything: white space around, a leading or trailing sign, parentheses for a negative value,
    // "," as digit grouping (so "1,5" reads as 15), "." as decimal point, an exponent and the
    // invariant currency sign. Calc answers and calibration lines (after "," became ".") use it.
    Any,
};

// Invariant-culture parsing; none when the text is not a number in that style or overflows.
// "NaN", "Infinity" and "-Infinity" (any case) are read as those values.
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
