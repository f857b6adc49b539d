#pragma once
// Writing numbers (see NumberText.h for the whole module).
//
// Default form: the general format with at most 15 significant digits for doubles and 7 for
// floats, trailing zeros dropped, exponent form (1E-05, 1.5E+20, at least two exponent digits)
// when the decimal exponent is -5 or less or reaches the digit count; "NaN", "Infinity",
// "-Infinity"; a value that prints as zero has no sign.
// Fixed patterns: "0", "00", "0.0", "0.00", "0.0000", "0." ... with literal text around the digits
// ("0.0 ms", "0 dB"). The value is first taken to 15 significant digits (7 for floats), then
// rounded half away from zero to the pattern's decimals, so 2.675 with "0.00" is "2.68". A value
// that is not finite is its symbol alone, without the pattern's literal text ("NaN", not "NaN ms").
// Composite formats: "{0}", "{0,5}" (right-aligned in 5 columns), "{0,-5}" (left-aligned),
// "{0:0.00}", "{1,7:0.0}"; "{{" and "}}" are literal braces.
#include "Vorlen/Utilities/Culture.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

} // namespace Vorlen::Utilities::NumberText
