/*
 * Turns numbers into text by working on decimal digits rather than on binary values.
 * Floating-point input is first cut to 15 or 7 significant digits by std::to_chars, and later
 * rounding and layout act on that digit string. Without a pattern the digits go to the general
 * form; with one they go either through a stack-buffer route for plain fixed patterns or through
 * parse, round and apply steps that allow literal text. Composite splits a format string into
 * literals and items, and each item reaches these same routines through Arg::Text. The Culture
 * argument supplies the decimal separator.
 */
#include "Vorlen/Utilities/NumberTextFormatting.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace Vorlen::Utilities::NumberText {

namespace {

// A finite non-zero value as significant digits d1 d2 ... dn (no trailing zeros removed yet) and
// the decimal exponent of d1: value = d1.d2...dn x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Lets std::to_chars do the correctly rounded conversion and takes its scientific text apart. With
// 7 significant digits, 1234.5 is written "1.234500e+03" and becomes digits "1234500" with
// exponent 3. The value must be finite, since the parsing expects an 'e' and an exponent after the
// digits.
template <typename T>
Decimal ToDecimal(T value, int significant) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    Decimal d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') {
            d.digits.push_back(text[i]);
        }
    }
    int exponent = 0;
    // std::from_chars accepts a minus sign but not a plus, so a '+' after the 'e' is stepped over
    // first.
    std::from_chars(text.data() + i + 1 + (text[i + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    d.exponent = exponent;
    return d;
}

// An empty string counts as zero too, which ApplyPattern relies on when there are no integer or
// fraction digits.
bool IsZeroDigits(const std::string& digits) {
    return digits.find_first_not_of('0') == std::string::npos;
}

std::string NonFinite(double value) {
    // NaN has to be tested first: it compares false with 0 and would otherwise come out as
    // "Infinity".
    if (std::isnan(value)) {
        return "NaN";
    }
    return value < 0 ? "-Infinity" : "Infinity";
}

template <typename T>
std::string General(T value, int precision, const Culture& culture) {
    if (!std::isfinite(value)) {
        return NonFinite(static_cast<double>(value));
    }
    // Zero has no non-zero digit for the trimming below to stop at, so it must leave here.
    // Negative zero also compares equal to 0 and loses its sign.
    if (value == 0) {
        return "0";
    }
    Decimal d = ToDecimal(value, precision);
    std::size_t last = d.digits.find_last_not_of('0');
    d.digits.resize(last + 1);
    std::string out;
    if (d.negative) {
        out.push_back('-');
    }
    // For a double, 1E+15 is the first power of ten in exponent form, because 15 digits can no
    // longer reach the units place. At the small end 0.0001 is still written out, while 0.00001
    // becomes "1E-05".
    if (d.exponent >= precision || d.exponent < -4) {
        out.push_back(d.digits[0]);
        if (d.digits.size() > 1) {
            out.push_back(culture.DecimalSeparator());
            out.append(d.digits, 1, std::string::npos);
        }
        out.push_back('E');
        out.push_back(d.exponent < 0 ? '-' : '+');
        int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
        if (magnitude < 10) {
            out.push_back('0');
        }
        out.append(std::to_string(magnitude));
    } else if (d.exponent < 0) {
        out.append("0");
        out.push_back(culture.DecimalSeparator());
        // The zeros between the separator and the first significant digit: exponent -4 gives
        // three, as in "0.0001".
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out.append(d.digits);
    } else {
        std::size_t integerDigits = static_cast<std::size_t>(d.exponent) + 1;
        // Trimming may have removed zeros that stand before the decimal point, and they are put
        // back here: 1500 has digits "15" and exponent 3, so two zeros are appended.
        if (d.digits.size() <= integerDigits) {
            out.append(d.digits);
            out.append(integerDigits - d.digits.size(), '0');
        } else {
            out.append(d.digits, 0, integerDigits);
            out.push_back(culture.DecimalSeparator());
            out.append(d.digits, integerDigits, std::string::npos);
        }
    }
    return out;
}

// A custom numeric pattern: literal prefix, digit placeholders, literal suffix.
struct Pattern {
    std::string prefix;
    int integerDigits = 0;  // '0' before the point: minimum integer digits
    int requiredDecimals = 0; // '0' after the point
    int optionalDecimals = 0; // '#' after the required ones
    std::string suffix;
};

// Splits a pattern in one pass: everything before the first '0', '#' or '.' is prefix, and the
// first character that cannot belong to the placeholders starts the suffix. "0.0 ms" gives one
// integer digit, one required decimal and the suffix " ms". A '#' before the point is accepted but
// sets no minimum.
Pattern ParsePattern(std::string_view text) {
    Pattern p;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '0' && text[i] != '#' && text[i] != '.') {
        p.prefix.push_back(text[i++]);
    }
    bool afterPoint = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '0') {
            if (afterPoint) {
                if (p.optionalDecimals > 0) {
                    // "0.#0" is not a pattern the formats use; treat the later zero as required.
                    p.requiredDecimals += p.optionalDecimals;
                    p.optionalDecimals = 0;
                }
                ++p.requiredDecimals;
            } else {
                ++p.integerDigits;
            }
        } else if (c == '#') {
            if (afterPoint) {
                ++p.optionalDecimals;
            }
        } else if (c == '.' && !afterPoint) {
            // Only the first point is a separator; a second one ends the placeholders and begins
            // the suffix.
            afterPoint = true;
        } else {
            break;
        }
    }
    p.suffix.assign(text.substr(i));
    return p;
}

// Rounds digits (value = 0.d1d2... x 10^(exponent+1)) half away from zero so that `decimals`
// digits remain after the decimal point; returns the integer and fraction digit strings.
void RoundToDecimals(Decimal& d, int decimals, std::string& integerPart, std::string& fraction) {
    // The number of leading digits that survive. For 2.675 with two decimals it is 0 + 1 + 2 = 3,
    // so the fourth digit, '5', decides and 267 becomes 268.
    int keep = d.exponent + 1 + decimals;
    // The first digit lies at least one place beyond the rounding digit, so the result is zero
    // whatever that digit is: 0.04 with no decimals gives -1.
    if (keep < 0) {
        d.digits.clear();
    } else if (keep < static_cast<int>(d.digits.size())) {
        bool roundUp = d.digits[static_cast<std::size_t>(keep)] >= '5';
        d.digits.resize(static_cast<std::size_t>(keep));
        if (roundUp) {
            // Carries through trailing nines. If every kept digit was a nine, or none was kept, a
            // new leading '1' is needed and the exponent grows by one: 9.96 with one decimal turns
            // "99" into "100" with exponent 1, which is 10.0, and 0.6 with no decimals becomes 1.
            int i = keep - 1;
            while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
                d.digits[static_cast<std::size_t>(i)] = '0';
                --i;
            }
            if (i >= 0) {
                ++d.digits[static_cast<std::size_t>(i)];
            } else {
                d.digits.insert(d.digits.begin(), '1');
                ++d.exponent;
            }
        }
    }
    // Spread the digits over the integer and fraction positions: digit k stands for
    // 10^(exponent - k).
    integerPart.clear();
    fraction.assign(static_cast<std::size_t>(decimals), '0');
    for (std::size_t k = 0; k < d.digits.size(); ++k) {
        int power = d.exponent - static_cast<int>(k);
        if (power >= 0) {
            integerPart.push_back(d.digits[k]);
        } else if (-power - 1 < decimals) {
            fraction[static_cast<std::size_t>(-power - 1)] = d.digits[k];
        }
    }
    int integerCount = d.exponent + 1;
    // Large values have more integer places than significant digits. At 1e20 a double supplies 15
    // digits for 21 places, so six zeros are appended.
    if (!d.digits.empty() && integerCount > static_cast<int>(d.digits.size())) {
        integerPart.append(static_cast<std::size_t>(integerCount - static_cast<int>(d.digits.size())), '0');
    }
}

std::string ApplyPattern(bool negative, std::string integerPart, std::string fraction, const Pattern& p, const Culture& culture) {
    // Leading zeros are stripped before padding, so the minimum width is measured on real digits:
    // 5 with "00" becomes "05". A pattern without a '0' before the point leaves the integer part
    // empty for values below one.
    std::size_t first = integerPart.find_first_not_of('0');
    integerPart = first == std::string::npos ? std::string() : integerPart.substr(first);
    if (static_cast<int>(integerPart.size()) < p.integerDigits) {
        integerPart.insert(0, static_cast<std::size_t>(p.integerDigits) - integerPart.size(), '0');
    }
    // Optional decimals drop their trailing zeros.
    std::size_t keep = static_cast<std::size_t>(p.requiredDecimals);
    // Searches from the right for the last non-zero optional decimal. With "0.##" the fraction
    // "50" is cut to "5", and "00" vanishes together with its separator.
    for (std::size_t k = fraction.size(); k > keep; --k) {
        if (fraction[k - 1] != '0') {
            keep = k;
            break;
        }
    }
    fraction.resize(keep);
    // Judged on the digits that will be printed, not on the value, so -0.001 with "0.0 ms" reads
    // "0.0 ms" without a sign.
    bool allZero = IsZeroDigits(integerPart) && IsZeroDigits(fraction);
    std::string out = p.prefix;
    if (negative && !allZero) {
        out.push_back('-');
    }
    out.append(integerPart);
    if (!fraction.empty()) {
        out.push_back(culture.DecimalSeparator());
        out.append(fraction);
    }
    out.append(p.suffix);
    return out;
}

// "0", "0.0", "0.00" ... "0.000000000000000": the patterns that curve files and service answers
// write thousands of at a time. Same digits as the general path (15 or 7 significant digits, then
// half away from zero), computed in a stack buffer instead of strings.
bool IsPlainFixedPattern(std::string_view pattern, int& decimals) {
    if (pattern == "0") {
        decimals = 0;
        return true;
    }
    // At most 17 characters means at most 15 decimals, which helps to bound the output buffer in
    // PlainFixed. "0." is too short to match and takes the general path.
    if (pattern.size() < 3 || pattern.size() > 17 || pattern[0] != '0' || pattern[1] != '.') {
        return false;
    }
    for (std::size_t i = 2; i < pattern.size(); ++i) {
        if (pattern[i] != '0') {
            return false;
        }
    }
    decimals = static_cast<int>(pattern.size()) - 2;
    return true;
}

// Does the work of ToDecimal, RoundToDecimals and ApplyPattern in fixed arrays, so a change to
// rounding or sign handling there must be repeated here. The buffers rely on the caller's limits:
// below 1e30 there are at most 31 integer digits even after rounding up, which with sign,
// separator and 15 decimals makes 48 characters of the 64.
template <typename T>
std::string PlainFixed(T value, int precision, int decimals, const Culture& culture) {
    char text[64];
    int count = 0;   // significant digits in `digits`
    int exponent = 0; // decimal exponent of digits[0]
    char digits[40];
    bool negative = false;
    if (value != 0) {
        auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision - 1);
        const char* c = text;
        if (*c == '-') {
            negative = true;
            ++c;
        }
        for (; c < result.ptr && *c != 'e'; ++c) {
            if (*c != '.') {
                digits[count++] = *c;
            }
        }
        std::from_chars(c + 1 + (c[1] == '+' ? 1 : 0), result.ptr, exponent);
        int keep = exponent + 1 + decimals;
        // As in RoundToDecimals, a negative count means the value lies below half a unit of the
        // last decimal; with no digits left, the output loops write zeros.
        if (keep < 0) {
            count = 0;
        } else if (keep < count) {
            bool roundUp = digits[keep] >= '5';
            count = keep;
            if (roundUp) {
                int i = count - 1;
                while (i >= 0 && digits[i] == '9') {
                    digits[i--] = '0';
                }
                if (i >= 0) {
                    ++digits[i];
                } else {
                    // Makes room for the carried '1' by shifting the zeros right. The array has
                    // space for it, as at most 15 digits were read.
                    for (int j = count; j > 0; --j) {
                        digits[j] = digits[j - 1];
                    }
                    digits[0] = '1';
                    ++count;
                    ++exponent;
                }
            }
        }
    }
    char out[64];
    int length = 0;
    bool nonZero = false;
    out[length++] = '-'; // dropped below when nothing but zeros follows
    if (count > 0 && exponent >= 0) {
        // Integer digits: digit k stands for 10^(exponent - k); the first one is never a zero.
        for (int k = 0; k <= exponent; ++k) {
            char d = k < count ? digits[k] : '0';
            nonZero = nonZero || d != '0';
            out[length++] = d;
        }
    } else {
        out[length++] = '0';
    }
    if (decimals > 0) {
        out[length++] = culture.DecimalSeparator();
        for (int j = 0; j < decimals; ++j) {
            // Decimal j is digit exponent + 1 + j. For 0.05 with two decimals the exponent is -2,
            // so j = 0 asks for digit -1 and prints '0', and j = 1 prints digit 0, the '5'.
            int k = exponent + 1 + j;
            char d = (count > 0 && k >= 0 && k < count) ? digits[k] : '0';
            nonZero = nonZero || d != '0';
            out[length++] = d;
        }
    }
    // Starting at index 1 skips the sign written in advance. -0.04 with "0.0" leaves only zeros
    // and prints "0.0".
    int start = negative && nonZero ? 0 : 1;
    return std::string(out + start, out + length);
}

// Chooses between the two pattern routes. The magnitude limit protects PlainFixed's fixed buffers;
// larger values and patterns with literal text or '#' use growing strings instead.
template <typename T>
std::string WithPattern(T value, int precision, std::string_view patternText, const Culture& culture) {
    int plainDecimals = 0;
    if (std::isfinite(value) && std::abs(value) < static_cast<T>(1e30) && IsPlainFixedPattern(patternText, plainDecimals)) {
        return PlainFixed(value, precision, plainDecimals, culture);
    }
    if (!std::isfinite(value)) {
        // The symbol alone: "NaN ms" or "Infinity dB" would read as a measurement.
        return NonFinite(static_cast<double>(value));
    }
    Pattern p = ParsePattern(patternText);
    int decimals = p.requiredDecimals + p.optionalDecimals;
    std::string integerPart;
    std::string fraction(static_cast<std::size_t>(decimals), '0');
    bool negative = false;
    // ToDecimal is not meant for zero, so the empty integer part and the zero fraction go straight
    // to ApplyPattern, which pads them to the pattern.
    if (value != 0) {
        Decimal d = ToDecimal(value, precision);
        negative = d.negative;
        RoundToDecimals(d, decimals, integerPart, fraction);
    }
    return ApplyPattern(negative, integerPart, fraction, p, culture);
}

} // namespace

std::string Format(double value, const Culture& culture) {
    return General(value, 15, culture);
}

std::string Format(float value, const Culture& culture) {
    return General(value, 7, culture);
}

std::string Format(std::int64_t value) {
    return std::to_string(value);
}

std::string Format(std::uint64_t value) {
    return std::to_string(value);
}

std::string Format(bool value) {
    return value ? "True" : "False";
}

std::string Format(double value, std::string_view pattern, const Culture& culture) {
    return WithPattern(value, 15, pattern, culture);
}

std::string Format(float value, std::string_view pattern, const Culture& culture) {
    return WithPattern(value, 7, pattern, culture);
}

std::string Format(std::int64_t value, std::string_view patternText, const Culture& culture) {
    Pattern p = ParsePattern(patternText);
    bool negative = value < 0;
    // The sign is removed from the text instead of negating the value, because the smallest 64-bit
    // integer has no positive counterpart.
    std::string digits = std::to_string(value);
    if (negative) {
        digits.erase(0, 1);
    }
    // An integer has no fraction, so only the required decimals are supplied, as zeros: 7 with
    // "0.0" gives "7.0".
    return ApplyPattern(negative, digits, std::string(static_cast<std::size_t>(p.requiredDecimals), '0'), p, culture);
}

std::string Arg::Text(std::string_view pattern, const Culture& culture) const {
    return std::visit(
        [&](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // Strings and booleans ignore the pattern. Doubles and floats share the last branch,
            // yet overload resolution still gives each its own digit count.
            if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                return Format(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return pattern.empty() ? Format(v) : Format(v, pattern, culture);
            } else {
                return pattern.empty() ? Format(v, culture) : Format(v, pattern, culture);
            }
        },
        value);
}

// Copies literal text and replaces each item in a single left-to-right scan. "{1,7:0.0}" is split
// at the colon first and then at the comma, giving index 1, width 7 and pattern "0.0"; a comma
// inside the pattern therefore stays with the pattern.
std::string Composite(const Culture& culture, std::string_view format, std::initializer_list<Arg> args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '{') {
            if (i + 1 < format.size() && format[i + 1] == '{') {
                out.push_back('{');
                ++i;
                continue;
            }
            // The first closing brace ends the item, so a pattern cannot itself contain one.
            std::size_t close = format.find('}', i);
            if (close == std::string_view::npos) {
                throw std::invalid_argument("The format \"" + std::string(format) + "\" has an unclosed \"{\".");
            }
            std::string_view item = format.substr(i + 1, close - i - 1);
            std::string_view patternText;
            if (auto colon = item.find(':'); colon != std::string_view::npos) {
                patternText = item.substr(colon + 1);
                item = item.substr(0, colon);
            }
            int width = 0;
            if (auto comma = item.find(','); comma != std::string_view::npos) {
                std::string_view w = item.substr(comma + 1);
                // std::from_chars does not skip blanks, so they are removed to let "{0, 5}" work.
                // If no number follows, the width stays 0 and nothing is padded.
                while (!w.empty() && w.front() == ' ') {
                    w.remove_prefix(1);
                }
                std::from_chars(w.data(), w.data() + w.size(), width);
                item = item.substr(0, comma);
            }
            std::size_t index = 0;
            auto parsed = std::from_chars(item.data(), item.data() + item.size(), index);
            // An empty or negative index fails to parse, as the target is unsigned, and is
            // reported in the same way as one beyond the arguments.
            if (parsed.ec != std::errc() || index >= args.size()) {
                throw std::invalid_argument("The format \"" + std::string(format) + "\" names an argument that is not given.");
            }
            std::string text = (args.begin() + index)->Text(patternText, culture);
            // The width is a minimum, so longer text is never cut. Its sign picks the side: 42
            // with width 5 gets three spaces in front, with -5 three behind.
            std::size_t columns = static_cast<std::size_t>(width < 0 ? -width : width);
            if (text.size() < columns) {
                if (width > 0) {
                    out.append(columns - text.size(), ' ');
                    out.append(text);
                } else {
                    out.append(text);
                    out.append(columns - text.size(), ' ');
                }
            } else {
                out.append(text);
            }
            // Leaves i on the closing brace; the loop's own increment then steps past it.
            i = close;
        } else if (c == '}') {
            // A doubled brace gives one '}', and so does a single one outside an item; unlike an
            // unclosed '{', it raises no error.
            if (i + 1 < format.size() && format[i + 1] == '}') {
                ++i;
            }
            out.push_back('}');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace Vorlen::Utilities::NumberText
