/*
 * Checks number formatting and parsing from both ends: tables of expected texts pin single values,
 * and a generated spread of values compares two routes through the same functions. Formatting is
 * tried in the invariant culture and in one with a decimal comma, and parsing under the two number
 * styles and with a culture. The round-trip cases feed the output of Format back into the parser,
 * so the digits written and the range accepted have to agree. One test replaces the current
 * culture and puts it back; the others pass a culture explicitly or use the overloads without one.
 */
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace Vorlen::Utilities;
using namespace Vorlen::Utilities::NumberText;

namespace {

// Built from an explicit separator and name rather than through FromLocaleName, which can fall
// back to the invariant culture when the locale is not installed.
const Culture comma(',', "de_DE.UTF-8");
constexpr double inf = std::numeric_limits<double>::infinity();

// One value with its expected text per culture. The rows fix three rules: fifteen significant
// digits, an exponent from 1E+15 upwards and below 0.0001, and halves rounded away from zero on
// the decimal digits. So 2.675, stored as slightly less than that, is taken as 2.67500000000000
// and gives 2.68 under "0.00". A negative value that rounds to zero loses its sign: -0.004 gives
// "0.00", but -0.005 gives "-0.01".
struct DoubleCase {
    double value;
    const char* pattern; // nullptr: default form
    const char* invariant;
    const char* commaDecimal;
};

// The values that trip people up, in both cultures.
const DoubleCase doubleCases[] = {
    {1E-05, nullptr, "1E-05", "1E-05"},
    {0.0001, nullptr, "0.0001", "0,0001"},
    {0.00012345, nullptr, "0.00012345", "0,00012345"},
    {1.5E-07, nullptr, "1.5E-07", "1,5E-07"},
    {1E+15, nullptr, "1E+15", "1E+15"},
    {123456789012345.0, nullptr, "123456789012345", "123456789012345"},
    {123456789012345678.0, nullptr, "1.23456789012346E+17", "1,23456789012346E+17"},
    {1.5E+20, nullptr, "1.5E+20", "1,5E+20"},
    {1E+100, nullptr, "1E+100", "1E+100"},
    {0.1, nullptr, "0.1", "0,1"},
    {0.1 + 0.2, nullptr, "0.3", "0,3"},
    {1.0 / 3.0, nullptr, "0.333333333333333", "0,333333333333333"},
    {-2.5, nullptr, "-2.5", "-2,5"},
    {-0.0, nullptr, "0", "0"},
    {0.0, nullptr, "0", "0"},
    {48000.0, nullptr, "48000", "48000"},
    {1.5, nullptr, "1.5", "1,5"},
    {std::nan(""), nullptr, "NaN", "NaN"},
    {inf, nullptr, "Infinity", "Infinity"},
    {-inf, nullptr, "-Infinity", "-Infinity"},
    {2.675, "0.00", "2.68", "2,68"},
    {-0.004, "0.00", "0.00", "0,00"},
    {-0.005, "0.00", "-0.01", "-0,01"},
    {99.995, "0.00", "100.00", "100,00"},
    {0.5, "0", "1", "1"},
    {1.5, "0", "2", "2"},
    {2.5, "0", "3", "3"},
    {-2.5, "0", "-3", "-3"},
    {-0.4, "0", "0", "0"},
    {1.25, "0.0", "1.3", "1,3"},
    {1.0 / 3.0, "0.0000", "0.3333", "0,3333"},
    {1.5, "0.0 ms", "1.5 ms", "1,5 ms"},
    {-3.14159, "0.00 dB", "-3.14 dB", "-3,14 dB"},
    {7.0, "0 dB", "7 dB", "7 dB"},
    {12.34, "0.", "12", "12"},
    {5.0, "00", "05", "05"},
    {1234567.891, "0.0", "1234567.9", "1234567,9"},
    {0.000001, "0.00", "0.00", "0,00"},
    {std::nan(""), "0.00", "NaN", "NaN"},
    // A value that is not a number is the symbol alone: no literal text of the pattern around it.
    {std::nan(""), "0.0 ms", "NaN", "NaN"},
    {inf, "0 dB", "Infinity", "Infinity"},
    {-inf, "0.00 dB", "-Infinity", "-Infinity"},
    {-inf, "Gain 0.0", "-Infinity", "-Infinity"},
};

TEST(NumberText, DoublesInBothCultures) {
    for (const auto& c : doubleCases) {
        // A null pattern selects the overload without one. No culture is passed on this side, so
        // the expected text also fixes that the default is a decimal point, whatever the
        // environment.
        std::string invariant = c.pattern ? Format(c.value, c.pattern) : Format(c.value);
        std::string local = c.pattern ? Format(c.value, c.pattern, comma) : Format(c.value, comma);
        EXPECT_EQ(invariant, c.invariant) << "value " << c.value << " pattern " << (c.pattern ? c.pattern : "(default)");
        EXPECT_EQ(local, c.commaDecimal) << "value " << c.value << " pattern " << (c.pattern ? c.pattern : "(default)");
    }
}

// The float overloads must drop the pattern's literal text for non-finite values just as the
// double ones do, with or without a culture.
TEST(NumberText, NonFiniteFloatsWithLiteralTextAreTheSymbolAlone) {
    EXPECT_EQ(Format(std::numeric_limits<float>::quiet_NaN(), "0.0 ms"), "NaN");
    EXPECT_EQ(Format(-std::numeric_limits<float>::infinity(), "0 dB", comma), "-Infinity");
}

// A float is written with seven significant digits, not fifteen, which hides the digits that come
// only from its binary form. The limit also decides when the exponent appears: 1234567 has seven
// integer digits and stays plain, while 12345678 has eight and becomes 1.234568E+07.
TEST(NumberText, FloatsUseSevenDigits) {
    struct {
        float value;
        const char* expected;
    } cases[] = {
        {0.1f, "0.1"},           // the double of 0.1f is 0.100000001490116
        {1.0f / 3.0f, "0.3333333"},
        {0.9987654f, "0.9987654"},
        {-1.997531f, "-1.997531"},
        {1E-05f, "1E-05"},
        {12345678.0f, "1.234568E+07"},
        {1234567.0f, "1234567"},
        {-0.0f, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format(c.value), c.expected);
    }
    // Widening to double first selects the fifteen-digit form, so the float's conversion error
    // becomes visible.
    EXPECT_EQ(Format(static_cast<double>(0.1f)), "0.100000001490116");
    // The float nearest 2.675 is about 2.67499995. Cut to seven digits it is 2.675000, and that is
    // what the pattern rounds up.
    EXPECT_EQ(Format(2.675f, "0.00"), "2.68");
}

TEST(NumberText, Integers) {
    // The braces fix the argument as a 64-bit integer, where a bare literal would be an int.
    EXPECT_EQ(Format(std::int64_t{-42}), "-42");
    EXPECT_EQ(Format(std::int64_t{7}, "00"), "07");
    // Patterns with decimals apply to integers too: the missing places are filled with zeros
    // behind the culture's separator.
    EXPECT_EQ(Format(std::int64_t{3}, "0.00", comma), "3,00");
    // A bool converts implicitly to an integer, so these two lines make sure that it is written as
    // a word and not as 1 or 0.
    EXPECT_EQ(Format(true), "True");
    EXPECT_EQ(Format(false), "False");
}

// A placeholder is {index,width:pattern}, with width and pattern optional. A positive width pads
// on the left, a negative one on the right, and text arguments take part as they are.
TEST(NumberText, CompositeFormats) {
    // "63.50" has five characters, so a width of 7 puts two spaces before it, in addition to the
    // one in the literal text.
    EXPECT_EQ(Compose("Filter {0,2}: ON  PK       Fc {1,7} Hz", 3, "63.50"), "Filter  3: ON  PK       Fc   63.50 Hz");
    EXPECT_EQ(Compose("{0}|{0,-4}|{1:0.00}|{2}", 5, 2.675, "text"), "5|5   |2.68|text");
    EXPECT_EQ(ComposeIn(comma, "Preamp: {0} dB, Q {1:0.0000}", -2.5, 0.7071067811865475), "Preamp: -2,5 dB, Q 0,7071");
    EXPECT_EQ(Compose("{{literal}} {0}", true), "{literal} True");
    // The pattern is applied before the padding: 1.25 becomes "1.3", and two spaces then fill it
    // to five characters.
    EXPECT_EQ(Compose("{0,5:0.0}", 1.25f), "  1.3");
    // An index without an argument and a brace left open are both reported by an exception, not
    // written out as text.
    EXPECT_THROW(Compose("{1}", 1), std::invalid_argument);
    EXPECT_THROW(Compose("{0", 1), std::invalid_argument);
}

// Any accepts grouping commas, a trailing sign, parentheses for negatives and a currency sign; the
// Float rows refuse the trailing sign and the parentheses but still allow surrounding white space
// and an exponent. Text that does not fit as a whole gives no value, never the part read so far.
// The currency literal is split in two because a hex escape would otherwise take in the digit 5.
TEST(NumberText, ParsingStyles) {
    struct {
        const char* text;
        NumberStyle style;
        std::optional<double> expected;
    } cases[] = {
        {"1,5", NumberStyle::Any, 15.0},      // "," is digit grouping
        {"1,234.5", NumberStyle::Any, 1234.5},
        {" -3.25 ", NumberStyle::Any, -3.25},
        {"3.25-", NumberStyle::Any, -3.25},   // trailing sign
        {"(2)", NumberStyle::Any, -2.0},      // parentheses for negatives
        {"(2", NumberStyle::Any, std::nullopt},
        {"+1e3", NumberStyle::Any, 1000.0},
        {"1.5E-2", NumberStyle::Any, 0.015},
        {"\xC2\xA4" "5", NumberStyle::Any, 5.0},
        {".5", NumberStyle::Any, 0.5},
        {"5.", NumberStyle::Any, 5.0},
        {",5", NumberStyle::Any, std::nullopt}, // grouping needs a digit before it
        {"1.2.3", NumberStyle::Any, std::nullopt},
        {"", NumberStyle::Any, std::nullopt},
        {"-", NumberStyle::Any, std::nullopt},
        {"1e", NumberStyle::Any, std::nullopt},
        {"abc", NumberStyle::Any, std::nullopt},
        {"1e999", NumberStyle::Any, std::nullopt}, // overflow is not a number we hold
        {"3.25-", NumberStyle::Float, std::nullopt},
        {"(2)", NumberStyle::Float, std::nullopt},
        {"\t-1.5\n", NumberStyle::Float, -1.5},
        {"20", NumberStyle::Float, 20.0},
        {"1E-05", NumberStyle::Float, 1E-05},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDouble(c.text, c.style), c.expected) << '"' << c.text << '"';
    }
    // NaN compares unequal to itself, so it cannot be a row of the table above and needs isnan.
    EXPECT_TRUE(std::isnan(*ParseDouble("NaN")));
    EXPECT_EQ(ParseDouble("-Infinity"), -inf);
    // The symbol is recognised in lower case too, although Format writes it with a capital.
    EXPECT_EQ(ParseDouble("infinity"), inf);
}

// What Format writes for the extreme doubles must be readable again. The fifteen-digit text of the
// largest double lies above the range, and ordinary rounding would make it an overflow, so the
// parser has to accept a narrow band beyond the maximum. That band ends where fifteen digits would
// round up to 1.79769313486233E+308. At the small end there is no failure: 1E-400 reads as zero.
TEST(NumberText, TheEndsOfTheDoubleRangeRoundTrip) {
    constexpr double largest = std::numeric_limits<double>::max();
    // 15 significant digits write the largest double a little above itself.
    ASSERT_EQ(Format(largest), "1.79769313486232E+308");
    ASSERT_EQ(Format(-largest), "-1.79769313486232E+308");
    struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"1.79769313486232E+308", largest},
        {"-1.79769313486232E+308", -largest},
        {"1.7976931348623157E+308", largest},     // the largest double itself
        {"1.7976931348623158E+308", largest},     // rounds to it in any case
        {"1.7976931348623159E+308", largest},     // past it, but written with 15 digits it is the largest
        {"-1.797693134862324999E+308", -largest},
        {"0.000179769313486232E+312", largest},
        // From half a unit in the fifteenth digit on, the text is past the range: overflow, as before.
        {"1.797693134862325E+308", std::nullopt},
        {"-1.79769313486233E+308", std::nullopt},
        {"1.8E+308", std::nullopt},
        {"1E+309", std::nullopt},
        {"1E+99999999999999999999", std::nullopt},
        // The smallest subnormal and what lies below it.
        {"4.94065645841247E-324", std::numeric_limits<double>::denorm_min()},
        {"-4.94065645841247E-324", -std::numeric_limits<double>::denorm_min()},
        {"1E-400", 0.0},
    };
    for (const auto& c : cases) {
        // Range handling must not depend on the route, so each text runs through both styles and
        // through the culture overload.
        for (NumberStyle style : {NumberStyle::Float, NumberStyle::Any}) {
            EXPECT_EQ(ParseDouble(c.text, style), c.expected) << '"' << c.text << '"';
        }
        EXPECT_EQ(ParseDouble(c.text, Culture::Invariant()), c.expected) << '"' << c.text << '"';
    }
    // The same as a number with all its 309 integer digits, and one with 400 digits and a negative
    // exponent: overflow is in the value, not in the look of the text.
    EXPECT_EQ(ParseDouble("179769313486232" + std::string(294, '0')), largest);
    // Fifteen leading digits and 294 zeros make 309 integer digits, the same magnitude as E+308.
    // The fraction added here is far too small to matter.
    EXPECT_EQ(ParseDouble("-179769313486232" + std::string(294, '0') + ".5"), -largest);
    // One more in the fifteenth digit is already past the accepted band, as in the exponent form.
    EXPECT_EQ(ParseDouble("179769313486233" + std::string(294, '0')), std::nullopt);
    // The exponent takes off only one of the 400 zeros, which leaves 1E+399.
    EXPECT_EQ(ParseDouble("1" + std::string(400, '0') + "e-1"), std::nullopt);
    EXPECT_EQ(ParseDouble("-0." + std::string(400, '0') + "1"), -0.0);
    // Negative zero equals positive zero, so the comparison above cannot see the sign; only
    // signbit shows that the minus survived the underflow.
    EXPECT_TRUE(std::signbit(*ParseDouble("-0." + std::string(400, '0') + "1")));
    EXPECT_EQ(ParseDouble("-1,79769313486232E+308", comma), -largest);
    EXPECT_EQ(ParseDouble(Format(largest, comma), comma), largest);
    EXPECT_EQ(ParseDouble(Format(-largest)), -largest);
    // lowest() is the most negative double; min() would be the smallest positive normal one.
    EXPECT_EQ(ParseDouble(Format(std::numeric_limits<double>::lowest())), std::numeric_limits<double>::lowest());
    EXPECT_EQ(ParseDouble(Format(std::numeric_limits<double>::denorm_min())), std::numeric_limits<double>::denorm_min());
    // Single precision: seven digits write the largest float below itself ("3.402823E+38"), so
    // only what rounds to it reads as it, and the overflow beyond stays none.
    EXPECT_EQ(Format(std::numeric_limits<float>::max()), "3.402823E+38");
    // The halfway point above the largest float is about 3.40282357E+38. 3.4028235E+38 lies below
    // it and rounds down to the maximum, while 3.4028236E+38 lies above it and overflows.
    EXPECT_EQ(ParseFloat("3.4028235E+38"), std::numeric_limits<float>::max());
    EXPECT_EQ(ParseFloat("-3.4028235E+38"), std::numeric_limits<float>::lowest());
    EXPECT_EQ(ParseFloat("3.4028236E+38"), std::nullopt);
    EXPECT_EQ(ParseFloat("3.5E+38"), std::nullopt);
}

// The halfway point between 1 and the next float is 1 + 2^-24, or 1.000000059604644775390625. The
// text exceeds it by 1E-30, which a double cannot hold, so only a direct conversion sees on which
// side it lies.
TEST(NumberText, FloatParsingRoundsOnceToSinglePrecision) {
    // 1.00000005960464477539... lies exactly between two floats after rounding to double first;
    // read directly it rounds up, read through a double it would round to even (down).
    EXPECT_EQ(ParseFloat("1.000000059604644775390625000001"), std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(ParseFloat("-1.5"), -1.5f);
    EXPECT_EQ(ParseFloat("x"), std::nullopt);
}

TEST(NumberText, CultureParsingReadsTheDecimalSeparator) {
    EXPECT_EQ(ParseDouble("-3,25", comma), -3.25);
    EXPECT_EQ(ParseDouble("-3.25", Culture::Invariant()), -3.25);
    // With a decimal comma the point is neither a separator nor grouping, so the text is refused
    // instead of being read as 15.
    EXPECT_EQ(ParseDouble("1.5", comma), std::nullopt);
}

// Both limits are accepted and the first value past the upper one is not. The twenty-digit text
// does not fit 64 bits either, so a wider accumulator alone would not catch it.
TEST(NumberText, Int32) {
    EXPECT_EQ(ParseInt32(" 42 "), 42);
    EXPECT_EQ(ParseInt32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(ParseInt32("2147483647"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(ParseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInt32("99999999999999999999"), std::nullopt);
    // A fraction is refused even when it is zero: the text must be an integer, not merely have an
    // integer value.
    EXPECT_EQ(ParseInt32("1.0"), std::nullopt);
    EXPECT_EQ(ParseInt32(""), std::nullopt);
    EXPECT_EQ(ParseInt32("+"), std::nullopt);
    EXPECT_EQ(ParseInt32("+7"), 7);
}

TEST(NumberText, UInt64) {
    EXPECT_EQ(Format(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(Format(std::uint64_t{0}), "0");
    EXPECT_EQ(ParseUInt64(" 42 "), 42u);
    EXPECT_EQ(ParseUInt64("+7"), 7u);
    EXPECT_EQ(ParseUInt64("0"), 0u);
    EXPECT_EQ(ParseUInt64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    // One past the maximum has the same number of digits, so counting digits cannot detect this
    // overflow.
    EXPECT_EQ(ParseUInt64("18446744073709551616"), std::nullopt);
    EXPECT_EQ(ParseUInt64("99999999999999999999"), std::nullopt);
    // A minus sign gives no value; C's strtoull would accept it and wrap around to a huge number.
    EXPECT_EQ(ParseUInt64("-1"), std::nullopt);
    EXPECT_EQ(ParseUInt64("1e3"), std::nullopt);
    EXPECT_EQ(ParseUInt64(""), std::nullopt);
    EXPECT_EQ(ParseUInt64("+"), std::nullopt);
}

TEST(NumberText, CurrentCultureComesFromTheEnvironmentLocale) {
    Culture german = Culture::FromLocaleName("de_DE.UTF-8");
    // An invariant result here means that the lookup fell back, so the test is skipped rather than
    // failed on such a machine.
    if (german.IsInvariant()) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/install-deps generates it)";
    }
    EXPECT_EQ(german.DecimalSeparator(), ',');
    // Changes what Culture::Current() returns outside this test as well, so the reset below must
    // follow, or later code would see the comma.
    Culture::SetCurrent(german);
    EXPECT_EQ(Format(1.5, "0.0 ms", Culture::Current()), "1,5 ms");
    Culture::ResetCurrent();
    EXPECT_EQ(Culture::FromLocaleName("no_such_locale").DecimalSeparator(), '.');
}

} // namespace

namespace {

// Values spread over every magnitude the formats meet, plus the rounding edges.
std::vector<double> SpreadValues() {
    // Hand-picked edges: halves at several decimal places, both zeros, magnitudes far outside the
    // generated range, and values next to where the digits or the exponent form change.
    std::vector<double> values = {0.5,     1.5,      2.5,     -0.5,    0.05,   0.005,   0.0005,  -0.0005, 9.9995,
                                  99.995,  -99.995,  0.125,   2.675,   1.005,  1e-20,   -1e-20,  1e29,    -1e29,
                                  123456789012345.5, 0.999999999999999, 0.0, -0.0, 4.35, -4.35, 1e15, 1e-5};
    // A fixed start makes the sequence the same on each run, so a failure can be repeated. The
    // unsigned arithmetic wraps modulo 2^64 by definition.
    std::uint64_t state = 12345;
    for (int i = 0; i < 40000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2^53.
        double mantissa = static_cast<double>(state >> 11) / 9007199254740992.0; // [0, 1)
        // The remainder 0 to 23 becomes a power of ten from -12 to 11.
        int exponent = static_cast<int>((state >> 3) % 24) - 12;
        double value = mantissa * std::pow(10.0, exponent);
        // Multiplier and increment are both odd, so the lowest bit flips at each step and the
        // signs alternate.
        values.push_back((state & 1) ? -value : value);
        // Values that sit on a rounding edge once written with few digits.
        values.push_back(std::round(value * 1000.0) / 1000.0 + 0.0005);
    }
    return values;
}

} // namespace

TEST(NumberText, PlainFixedPatternsMatchTheGeneralPath) {
    // A literal suffix sends a pattern down the general path: both must agree digit for digit.
    for (double value : SpreadValues()) {
        for (const char* pattern : {"0", "0.0", "0.00", "0.000", "0.0000", "0.000000000000000"}) {
            // The bar is literal text, and removing it leaves the digits alone. This relies on
            // SpreadValues holding finite values only: NaN and the infinities are written without
            // literal text, so pop_back would cut into the symbol.
            std::string general = Format(value, std::string(pattern) + "|");
            general.pop_back();
            // ASSERT stops at the first difference; with tens of thousands of values EXPECT could
            // flood the log.
            ASSERT_EQ(Format(value, pattern), general) << value << " " << pattern;
            std::string generalComma = Format(value, std::string(pattern) + "|", comma);
            generalComma.pop_back();
            ASSERT_EQ(Format(value, pattern, comma), generalComma) << value << " " << pattern;
            float single = static_cast<float>(value);
            std::string generalFloat = Format(single, std::string(pattern) + "|");
            generalFloat.pop_back();
            ASSERT_EQ(Format(single, pattern), generalFloat) << single << " " << pattern;
        }
    }
}

TEST(NumberText, PlainNumbersParseLikeTheGeneralPath) {
    // Leading white space sends a text down the general path.
    std::vector<std::string> texts = {"0", "-0", "007", "1.5", "-1.5", "0.000", "123456789012345678901234567890",
                                      "0.00000000000000000000000000000000000001", "1.7976931348623157", "-12.345"};
    // The pattern gives plain decimals, the default form also exponents such as 1E-05, so both
    // shapes are compared.
    for (double value : SpreadValues()) {
        texts.push_back(Format(value, "0.000"));
        texts.push_back(Format(value));
    }
    for (const std::string& text : texts) {
        for (NumberStyle style : {NumberStyle::Float, NumberStyle::Any}) {
            std::optional<double> plain = ParseDouble(text, style);
            std::optional<double> general = ParseDouble(" " + text, style);
            ASSERT_EQ(plain.has_value(), general.has_value()) << text;
            // Presence is already known to be equal, so checking one side is enough before both
            // are dereferenced. The sign is compared separately because "-0" and "0" are equal as
            // numbers.
            if (plain) {
                ASSERT_EQ(std::signbit(*plain), std::signbit(*general)) << text;
                ASSERT_EQ(*plain, *general) << text;
            }
            std::optional<float> plainFloat = ParseFloat(text, style);
            std::optional<float> generalFloat = ParseFloat(" " + text, style);
            ASSERT_EQ(plainFloat, generalFloat) << text;
        }
    }
}
