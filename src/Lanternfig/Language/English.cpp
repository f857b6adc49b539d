#include "Lanternfig/Language/English.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::Language {

std::string English::Nth(int n) const {
    namespace NumberText = Vorlen::Utilities::NumberText;
    // C#-style remainders keep the sign of n, so negative numbers fall through to "th".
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
