/*
 * Joins three fragments into one message; retry comes without a full stop, as one is added here.
 */
#include "Lanternfig/UI/Helpers/WriteFailureText.h"

#include "Lanternfig/Persistence/DataDirectory.h"

namespace Lanternfig::UI::Helpers {

std::string WriteFailureText::Compose(const std::string& what, const std::string& why, const std::string& retry) {
    std::string reason = why;
    // "Disk full" gains a stop, "Disk full." keeps its own; back() needs a non-empty string.
    if (!reason.empty() && reason.back() != '.') {
        reason += '.';
    }
    return what + ": " + reason + " Make room on the disk that holds the data folder (" +
           Persistence::DataDirectory::Path().string() + "), or make the folder writable, then " + retry + ".";
}

} // namespace Lanternfig::UI::Helpers
