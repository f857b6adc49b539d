#pragma once
// What the screens say when a file of the data folder cannot be written (a full disk, most often,
// or a folder the user cannot write): what failed and why, then what to do about it, naming the
// folder so that the user knows which disk to make room on.
#include <string>

namespace Lanternfig::UI::Helpers {

class WriteFailureText {
public:
    // "<what>: <why> Make room on the disk that holds the data folder (<folder>), or make the folder
    // writable, then <retry>." `why` is the error's own sentence; `retry` what the user does next
    // ("save again").
    static std::string Compose(const std::string& what, const std::string& why, const std::string& retry);
};

} // namespace Lanternfig::UI::Helpers
