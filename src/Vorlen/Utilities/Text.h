#pragma once
// Small text helpers shared by the parsers. White space is what the number and line grammars of
// the file formats treat as such: space, tab, line feed, vertical tab, form feed, carriage return.
#include <string_view>

namespace Vorlen::Utilities::Text {

constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace Vorlen::Utilities::Text
