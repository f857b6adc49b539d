#include "Lanternfig/Language/English.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::Language {

std::string English::Nth(int n) const {
    namespace NumberText = Vorlen::Utilities::NumberText;
    // The suffix follows the last two digits: 11th to 19th, else 1st, 2nd, 3rd by the last digit.
    // In C++ `%` truncates toward zero, so for a negative n both remainders are zero or negative:
    // lastTwo is below 11, n % 10 matches no case, and every negative number gets "th" (-1th,
    // -22th).
    int lastTwo = n % 100;
    const char* format = "{0}th";
    if (lastTwo < 11 || lastTwo > 19) {
        switch (n % 10) {
        case 1: format = "{0}st"; break;
        case 2: format = "{0}nd"; break;
        case 3: format = "{0}rd"; break;
        default: break;
        }
    }
    return NumberText::Compose(format, n);
}

} // namespace Lanternfig::Language
