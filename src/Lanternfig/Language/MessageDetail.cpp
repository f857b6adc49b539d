/*
 * Works on its own copy of the text, trimming the end before it looks at the first two characters.
 */
#include "Lanternfig/Language/MessageDetail.h"

#include <cctype>

namespace Lanternfig::Language {

std::string MessageDetail(std::string message) {
    while (!message.empty() && (message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    // "File missing. ." becomes "file missing", "WAV is short" stays, and so does a single letter.
    // The casts matter because a negative char is undefined for these functions.
    if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
        !std::isupper(static_cast<unsigned char>(message[1]))) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

} // namespace Lanternfig::Language
