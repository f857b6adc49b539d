#pragma once
// Number cultures: the invariant culture of every file format, and the user's current culture,
// which only supplies the decimal separator (and string ordering) for the few lines that ask for it.
// The current culture is read from the environment's locale without touching the global locale.
#include <string>
#include <string_view>

namespace Vorlen::Utilities {

class Culture {
public:
    // "." decimal point, no grouping, "-" sign.
    static const Culture& Invariant();
    // The user's culture, read once from std::locale("") (LC_ALL / LC_NUMERIC / LANG) unless set.
    static Culture Current();
    // Replaces the current culture for the whole process (tests, or a setting of the app).
    static void SetCurrent(const Culture& culture);
    // Forgets a culture set by SetCurrent; the next Current() reads the environment again.
    static void ResetCurrent();
    // The culture of a named system locale such as "de_DE.UTF-8"; invariant when it is not installed.
    static Culture FromLocaleName(const std::string& name);

    Culture() = default;
    Culture(char decimalSeparator, std::string localeName) : decimalSeparator(decimalSeparator), localeName(std::move(localeName)) {}

    char DecimalSeparator() const { return decimalSeparator; }
    const std::string& LocaleName() const { return localeName; }
    bool IsInvariant() const { return localeName.empty(); }

    // String ordering of the culture: the locale's collation, or a case-insensitive comparison that
    // ranks digits and punctuation before letters when the culture is invariant. Negative, zero or
    // positive like strcmp.
    int Compare(std::string_view a, std::string_view b) const;

    bool operator==(const Culture&) const = default;

private:
    char decimalSeparator = '.';
    std::string localeName;
};

} // namespace Vorlen::Utilities
