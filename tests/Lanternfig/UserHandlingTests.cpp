/*
 * Tests how a server's text answers are read: the first token maps to a result code, and only an
 * OK calculation answer goes on to have its numbers counted, parsed and split into room curve and
 * filter gains. The opposite direction, writing a gain as text, is tested too. No network is
 * involved, so a case is just a string with its expected outcome.
 */
#include "Lanternfig/UserHandling.h"

#include "Vorlen/Utilities/Culture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Vorlen::Roomcal::Equalization::Band;

TEST(UserHandlingTest, TokenTableIsExactAndCaseSensitive) {
    struct Case {
        // A std::string because one case holds a zero byte; a const char* would end there and read
        // as plain OK.
        std::string answer;
        UserHandlingResult result;
    };
    // Tokens must match as a whole: an added line end, blank or separator gives ResultError. The
    // empty answer is kept apart as ConnectionError.
    const std::vector<Case> cases = {
        {"OK", UserHandlingResult::Ok},
        {"EXISTS", UserHandlingResult::InvalidUsername},
        {"NEXISTS", UserHandlingResult::InvalidUsername},
        {"WRONG", UserHandlingResult::WrongPassword},
        {"LOGIN", UserHandlingResult::LoginError},
        {"DATA", UserHandlingResult::DataError},
        {"FAIL", UserHandlingResult::ServerError},
        {"VERSION", UserHandlingResult::OldVersion},
        {"RATE", UserHandlingResult::RateLimit},
        {"BAN", UserHandlingResult::Banned},
        {"", UserHandlingResult::ConnectionError},
        {"ok", UserHandlingResult::ResultError},
        {"Ok", UserHandlingResult::ResultError},
        {"OK\n", UserHandlingResult::ResultError},
        {"OK\r\n", UserHandlingResult::ResultError},
        {" OK", UserHandlingResult::ResultError},
        {"OK;", UserHandlingResult::ResultError},
        {"BANNED", UserHandlingResult::ResultError},
        {"\xEF\xBB\xBFOK", UserHandlingResult::ResultError},
        {std::string("OK\0", 3), UserHandlingResult::ResultError},
        {"<html>502 Bad Gateway</html>", UserHandlingResult::ResultError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserHandling::ToUserHandlingResult(c.answer), c.result) << '"' << c.answer << '"';
    }
}

TEST(UserHandlingTest, BandSelectorWritesTwoDecimalsInTheInvariantCulture) {
    struct Case {
        double gain;
        const char* text;
    };
    // Halves round away from zero: 2.675 gives 2.68, although the nearest double lies just below
    // it. A value that rounds to zero loses its minus sign.
    const std::vector<Case> cases = {
        {-3.14159, "-3.14"}, {0.5, "0.50"}, {0, "0.00"}, {-0.001, "0.00"}, {2.675, "2.68"}, {-2.675, "-2.68"},
        {0.005, "0.01"},     {123.456, "123.46"}, {-100, "-100.00"}, {1e-9, "0.00"}, {9.999, "10.00"},
    };
    // German uses a decimal comma, so a formatter that followed the current culture would fail
    // here. The loop uses EXPECT, so a mismatch does not skip the reset after it.
    Vorlen::Utilities::Culture::SetCurrent(Vorlen::Utilities::Culture::FromLocaleName("de_DE.UTF-8"));
    for (const Case& c : cases) {
        EXPECT_EQ(UserHandling::BandSelector(Band(1000, c.gain)), c.text) << c.gain;
    }
    Vorlen::Utilities::Culture::ResetCurrent();
}

// With head "OK" and two numbers the result is "OK;1;1".
std::string Answer(const std::string& head, std::size_t numbers, const std::string& number = "1") {
    std::string text = head;
    for (std::size_t i = 0; i < numbers; ++i) {
        text += ";" + number;
    }
    return text;
}

TEST(UserHandlingTest, CalcAnswerNeedsExactlyTwoGainsPerBand) {
    auto ok = UserHandling::ParseCalcAnswer(Answer("OK", 4096), 2048);
    EXPECT_EQ(ok.result, UserHandlingResult::Ok);
    EXPECT_EQ(ok.roomGains.size(), 2048u);
    EXPECT_EQ(ok.filterGains.size(), 2048u);
    // 2048 bands need 4096 numbers. Other counts, even one off, leave both lists empty rather than
    // partly filled.
    for (std::size_t numbers : {0u, 1u, 2047u, 2048u, 4095u, 4097u, 8192u}) {
        auto wrong = UserHandling::ParseCalcAnswer(Answer("OK", numbers), 2048);
        EXPECT_EQ(wrong.result, UserHandlingResult::ResultError) << numbers;
        EXPECT_TRUE(wrong.roomGains.empty());
        EXPECT_TRUE(wrong.filterGains.empty());
    }
    // A trailing ";" is one more (empty) piece.
    EXPECT_EQ(UserHandling::ParseCalcAnswer(Answer("OK", 4) + ";", 2).result, UserHandlingResult::ResultError);
    // Zero bands need zero numbers, so the bare token is complete.
    EXPECT_EQ(UserHandling::ParseCalcAnswer("OK", 0).result, UserHandlingResult::Ok);
}

TEST(UserHandlingTest, CalcAnswerHalvesAreRoomCurveThenFilter) {
    auto parsed = UserHandling::ParseCalcAnswer("OK;1;2;3;-1;-2;-3", 3);
    ASSERT_EQ(parsed.result, UserHandlingResult::Ok);
    EXPECT_EQ(parsed.roomGains, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(parsed.filterGains, (std::vector<double>{-1, -2, -3}));
}

TEST(UserHandlingTest, CalcNumbersAcceptEveryInvariantNumberStyle) {
    struct Case {
        const char* text;
        double value;
    };
    // A comma only groups digits, even in an odd place, so "1,5" is 15 and not 1.5. Parentheses or
    // a trailing minus negate.
    const std::vector<Case> cases = {
        {"1,5", 15},      {"1,000.25", 1000.25}, {" 2.5 ", 2.5},  {"(3)", -3},    {"4-", -4},
        {"+5", 5},        {"-1.5e1", -15},       {"2E-1", 0.2},  {".5", 0.5},    {"-0.000", 0},
    };
    for (const Case& c : cases) {
        std::string answer = std::string("OK;") + c.text + ";0";
        auto parsed = UserHandling::ParseCalcAnswer(answer, 1);
        ASSERT_EQ(parsed.result, UserHandlingResult::Ok) << c.text;
        EXPECT_DOUBLE_EQ(parsed.roomGains[0], c.value) << c.text;
        EXPECT_DOUBLE_EQ(parsed.filterGains[0], 0.0);
    }
    // The bad text stands in the filter half, after a valid 0. "1;" fails by its extra empty
    // piece, and "1e999" is beyond the range of a double.
    for (const char* bad : {"", "abc", "1.2.3", "1;", "(3", "NaN", "Infinity", "-Infinity", "1e999", "0x10"}) {
        std::string answer = std::string("OK;0;") + bad;
        EXPECT_EQ(UserHandling::ParseCalcAnswer(answer, 1).result, UserHandlingResult::ResultError) << bad;
    }
}

TEST(UserHandlingTest, CalcAnswerTokenDecidesFirst) {
    struct Case {
        const char* answer;
        UserHandlingResult result;
    };
    // The token is judged before the count: "RATE" has no numbers and still reports RateLimit,
    // while "FAIL;1;2" has the right count for one band and still reports ServerError. An empty
    // token before the first separator is treated like an empty answer.
    const std::vector<Case> cases = {
        {"RATE", UserHandlingResult::RateLimit},
        {"BAN", UserHandlingResult::Banned},
        {"LOGIN", UserHandlingResult::LoginError},
        {"DATA", UserHandlingResult::DataError},
        {"FAIL;1;2", UserHandlingResult::ServerError},
        {"", UserHandlingResult::ConnectionError},
        {";1;2", UserHandlingResult::ConnectionError},
        {"ok;1;2", UserHandlingResult::ResultError},
        {"OK\n;1;2", UserHandlingResult::ResultError},
    };
    for (const Case& c : cases) {
        auto parsed = UserHandling::ParseCalcAnswer(c.answer, 1);
        EXPECT_EQ(parsed.result, c.result) << c.answer;
        EXPECT_TRUE(parsed.roomGains.empty());
    }
}

} // namespace
