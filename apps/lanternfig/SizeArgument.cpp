/*
 * Turns the text of a --size option into two checked integers. ParseSize splits the text at the
 * first x or X and hands each half to Side, which accepts a complete decimal number in range and
 * otherwise throws a UsageError quoting the whole option text.
 */
#include "SizeArgument.h"

#include "lanternfig/CommandLine/ArgumentParser.h"

#include <charconv>
#include <string_view>

namespace Lanternfig::App {

namespace {

int Side(std::string_view text, const std::string& whole, const std::string& unit) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so success alone is not enough:
    // "1024x768x2" gives the second half "768x2", which parses as 768 but ends before the x and is
    // refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 64 || value > 8192) {
        throw CommandLine::UsageError("--size '" + whole + "' is not WIDTHxHEIGHT with each between 64 and 8192 " + unit);
    }
    return value;
}

} // namespace

Size ParseSize(const std::string& text, const std::string& unit) {
    std::size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        throw CommandLine::UsageError("--size '" + text + "' is not WIDTHxHEIGHT");
    }
    std::string_view view(text);
    return {Side(view.substr(0, x), text, unit), Side(view.substr(x + 1), text, unit)};
}

} // namespace Lanternfig::App
