#pragma once
// A tiny pattern check for texts with digits that vary (time stamps, counters): '#' in the
// pattern matches one decimal digit, every other character itself.
#include <string_view>

namespace TestSupport {

inline bool MatchesPattern(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '#' ? !digit : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

} // namespace TestSupport
