#pragma once
// The licence texts of the libraries and the typeface the application ships with, shown on the
// licence page.
#include <string>

namespace Lanternfig::UI {

struct LicenseTexts {
    // Every library with its copyright and licence, then the licence texts.
    static std::string All();
};

} // namespace Lanternfig::UI
