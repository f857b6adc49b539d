#include "Vorlen/Utilities/NumberTextParsing.h"

#include "Vorlen/Utilities/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace Vorlen::Utilities::NumberText {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

constexpr std::string_view currencySign = "\xC2\xA4"; // the invariant culture's currency sign

// Reads a number in the given style into canonical text "[-]digits[.digits][e[-]digits]" that
// std::from_chars accepts. False when the text is not a number in that style.
bool Canonicalize(std::string_view text, NumberStyle style, char decimalSeparator, bool allowGrouping, std::string& out) {
    bool any = style == NumberStyle::Any;
    text = Vorlen::Utilities::Text::Trim(text);
    bool negative = false;
    bool signSeen = false;
    bool parentheses = false;
    bool currencySeen = false;

    // Leading sign, parenthesis and currency sign, in any order, each at most once.
    for (;;) {
        if (!text.empty() && (text.front() == '-' || text.front() == '+') && !signSeen && !parentheses) {
            negative = text.front() == '-';
            signSeen = true;
            text.remove_prefix(1);
        } else if (any && !text.empty() && text.front() == '(' && !signSeen && !parentheses) {
            parentheses = true;
            negative = true;
            text.remove_prefix(1);
        } else if (any && !currencySeen && text.substr(0, currencySign.size()) == currencySign) {
            currencySeen = true;
            text.remove_prefix(currencySign.size());
        } else if (any && (signSeen || currencySeen || parentheses) && !text.empty() && Vorlen::Utilities::Text::IsWhiteSpace(text.front())) {
            text.remove_prefix(1);
        } else {
            break;
        }
    }

    std::string digits;
    std::string fraction;
    bool pointSeen = false;
    bool digitSeen = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            (pointSeen ? fraction : digits).push_back(c);
            digitSeen = true;
        } else if (c == decimalSeparator && !pointSeen) {
            pointSeen = true;
        } else if (allowGrouping && c == ',' && digitSeen && !pointSeen) {
            // Digit grouping: ignored, allowed only among the integer digits.
        } else {
            break;
        }
    }
    if (!digitSeen) {
        return false;
    }
    std::string exponent;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        std::string e;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            if (text[j] == '-') {
                e.push_back('-');
            }
            ++j;
        }
        std::size_t start = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            e.push_back(text[j++]);
        }
        if (j > start) {
            exponent = e;
            i = j;
        }
    }
    text.remove_prefix(i);

    // Trailing sign, closing parenthesis and currency sign.
    for (;;) {
        if (any && !text.empty() && (text.front() == '-' || text.front() == '+') && !signSeen && !parentheses) {
            negative = text.front() == '-';
            signSeen = true;
            text.remove_prefix(1);
        } else if (any && parentheses && !text.empty() && text.front() == ')') {
            parentheses = false;
            text.remove_prefix(1);
            signSeen = true;
        } else if (any && !currencySeen && text.substr(0, currencySign.size()) == currencySign) {
            currencySeen = true;
            text.remove_prefix(currencySign.size());
        } else if (any && !text.empty() && Vorlen::Utilities::Text::IsWhiteSpace(text.front())) {
            text.remove_prefix(1);
        } else {
            break;
        }
    }
    if (!text.empty() || parentheses) {
        return false;
    }
    out.clear();
    if (negative) {
        out.push_back('-');
    }
    out.append(digits.empty() ? "0" : digits);
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    if (!exponent.empty()) {
        out.push_back('e');
        out.append(exponent);
    }
    return true;
}

// "[-]digits[.digits]" is already the canonical form: read it directly. Anything else (white
// space, "+", grouping, exponents, out of range) takes the general path.
template <typename T>
bool ParsePlain(std::string_view text, char decimalSeparator, T& value) {
    if (decimalSeparator != '.' || text.empty() || text.size() > 40) {
        return false;
    }
    std::size_t i = text.front() == '-' ? 1 : 0;
    std::size_t integerStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
    }
    if (i == integerStart) {
        return false;
    }
    if (i < text.size()) {
        if (text[i] != '.') {
            return false;
        }
        std::size_t fractionStart = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        if (i == fractionStart || i != text.size()) {
            return false;
        }
    }
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The size of a non-zero number in canonical text: its significant digits (no leading or
// trailing zeros) and the decimal exponent of the first, value = d1.d2d3... x 10^exponent. An
// exponent too large to read saturates, which keeps its side of every comparison.
struct Magnitude {
    std::string digits;
    std::int64_t exponent = 0;
};

Magnitude MagnitudeOf(std::string_view canonical) {
    if (!canonical.empty() && canonical.front() == '-') {
        canonical.remove_prefix(1);
    }
    std::int64_t written = 0;
    if (std::size_t e = canonical.find('e'); e != std::string_view::npos) {
        std::string_view exponent = canonical.substr(e + 1);
        canonical = canonical.substr(0, e);
        auto result = std::from_chars(exponent.data(), exponent.data() + exponent.size(), written);
        if (result.ec == std::errc::result_out_of_range) {
            constexpr std::int64_t saturated = std::int64_t{1} << 60;
            written = exponent.front() == '-' ? -saturated : saturated;
        }
    }
    std::size_t point = canonical.find('.');
    std::size_t integerDigits = point == std::string_view::npos ? canonical.size() : point;
    Magnitude m;
    std::int64_t position = 0; // of the current digit among all digits, the point left out
    for (char c : canonical) {
        if (c == '.') {
            continue;
        }
        if (m.digits.empty() && c != '0') {
            m.exponent = written + static_cast<std::int64_t>(integerDigits) - 1 - position;
        }
        if (!m.digits.empty() || c != '0') {
            m.digits.push_back(c);
        }
        ++position;
    }
    m.digits.erase(m.digits.find_last_not_of('0') + 1);
    return m;
}

bool IsSmaller(const Magnitude& a, const Magnitude& b) {
    if (a.exponent != b.exponent) {
        return a.exponent < b.exponent;
    }
    // The same exponent: digit by digit, a shorter string continuing with zeros.
    std::size_t length = std::max(a.digits.size(), b.digits.size());
    for (std::size_t i = 0; i < length; ++i) {
        char x = i < a.digits.size() ? a.digits[i] : '0';
        char y = i < b.digits.size() ? b.digits[i] : '0';
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

// The default form writes the largest value with 15 significant digits (7 for floats), rounded to
// nearest: for doubles "1.79769313486232E+308", which is a little more than the largest double.
// Text below that written form plus half a unit in its last digit is what rounding the largest
// value (or a value beyond it by less than the rounding) to those digits gives: it reads as the
// largest value. Nothing larger does.
template <typename T>
const Magnitude& LargestWrittenBound() {
    static const Magnitude bound = [] {
        constexpr int significant = std::is_same_v<T, float> ? 7 : 15;
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, std::numeric_limits<T>::max(),
                                    std::chars_format::scientific, significant - 1);
        std::string text(buffer, result.ptr);
        if (std::size_t plus = text.find("e+"); plus != std::string::npos) {
            text.erase(plus + 1, 1);
        }
        Magnitude m = MagnitudeOf(text);
        m.digits.resize(static_cast<std::size_t>(significant), '0');
        m.digits.push_back('5');
        return m;
    }();
    return bound;
}

template <typename T>
std::optional<T> ParseReal(std::string_view text, NumberStyle style, char decimalSeparator, bool allowGrouping) {
    T plain{};
    if (ParsePlain(text, decimalSeparator, plain)) {
        return plain;
    }
    std::string canonical;
    if (!Canonicalize(text, style, decimalSeparator, allowGrouping, canonical)) {
        std::string_view t = Vorlen::Utilities::Text::Trim(text);
        if (EqualsIgnoreCase(t, "NaN")) {
            return std::numeric_limits<T>::quiet_NaN();
        }
        if (EqualsIgnoreCase(t, "Infinity") || EqualsIgnoreCase(t, "+Infinity")) {
            return std::numeric_limits<T>::infinity();
        }
        if (EqualsIgnoreCase(t, "-Infinity")) {
            return -std::numeric_limits<T>::infinity();
        }
        return std::nullopt;
    }
    T value{};
    auto result = std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero, a written largest value as the largest value; any other
        // overflow is not a number we can hold.
        const bool negative = canonical.front() == '-';
        const Magnitude magnitude = MagnitudeOf(canonical);
        if (magnitude.exponent < 0) {
            return negative ? -T(0) : T(0);
        }
        if (IsSmaller(magnitude, LargestWrittenBound<T>())) {
            return negative ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
        }
        return std::nullopt;
    }
    if (result.ec != std::errc() || result.ptr != canonical.data() + canonical.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> ParseDouble(std::string_view text, NumberStyle style) {
    return ParseReal<double>(text, style, '.', true);
}

std::optional<float> ParseFloat(std::string_view text, NumberStyle style) {
    return ParseReal<float>(text, style, '.', true);
}

std::optional<double> ParseDouble(std::string_view text, const Culture& culture) {
    return ParseReal<double>(text, NumberStyle::Float, culture.DecimalSeparator(), culture.DecimalSeparator() != ',');
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    text = Vorlen::Utilities::Text::Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL || value < -2147483648LL) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::uint64_t> ParseUInt64(std::string_view text) {
    text = Vorlen::Utilities::Text::Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

} // namespace Vorlen::Utilities::NumberText
