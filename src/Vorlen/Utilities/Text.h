#pragma once
// Small text helpers shared by the parsers. White space is what the number and line grammars of
// the file formats treat as such: space, tab, line feed, vertical tab, form feed, carriage return.
#include <string_view>

namespace Vorlen::Utilities::Text {

constexpr bool IsWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The UTF-8 encoding of U+FEFF, which editors on some systems put at the start of a text file.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// `text` without a UTF-8 byte-order mark at its start. The mark is not text: a reader that kept it
// would make it part of the first line (a calibration's name, or a first band that no longer
// reads as numbers). The system writes its own text files without one.
constexpr std::string_view WithoutByteOrderMark(std::string_view text) {
    return text.starts_with(Utf8ByteOrderMark) ? text.substr(Utf8ByteOrderMark.size()) : text;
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
