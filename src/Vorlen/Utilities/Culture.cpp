/*
 * Keeps one process-wide culture, read from the environment on first use, and orders strings by a
 * culture's rules. Locale failures do not escape: loading falls back to the invariant culture, and
 * comparison falls back to a byte-by-byte ordering. An empty locale name marks the invariant
 * culture and sends Compare straight to that fallback.
 */
#include "Vorlen/Utilities/Culture.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <mutex>
#include <optional>

namespace Vorlen::Utilities {

namespace {

// Guards currentCulture, whose empty state means that the environment has still to be read.
std::mutex currentMutex;
std::optional<Culture> currentCulture;

Culture FromLocale(const std::locale& locale, std::string name) {
    char separator = std::use_facet<std::numpunct<char>>(locale).decimal_point();
    // The classic locales lose their name, so "C.UTF-8" counts as invariant and compares equal to
    // a default Culture.
    if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) {
        name.clear();
    }
    return Culture(separator, std::move(name));
}

} // namespace

const Culture& Culture::Invariant() {
    static const Culture invariant;
    return invariant;
}

Culture Culture::Current() {
    std::lock_guard<std::mutex> lock(currentMutex);
    if (!currentCulture) {
        try {
            std::locale user("");
            currentCulture = FromLocale(user, user.name());
        } catch (const std::exception&) {
            // The fallback is stored as well, so a locale that cannot be loaded is not tried again
            // until ResetCurrent().
            currentCulture = Culture();
        }
    }
    // Returns a copy made under the lock, so a later SetCurrent() cannot change what the caller
    // holds.
    return *currentCulture;
}

void Culture::SetCurrent(const Culture& culture) {
    std::lock_guard<std::mutex> lock(currentMutex);
    currentCulture = culture;
}

void Culture::ResetCurrent() {
    std::lock_guard<std::mutex> lock(currentMutex);
    currentCulture.reset();
}

Culture Culture::FromLocaleName(const std::string& name) {
    try {
        return FromLocale(std::locale(name.c_str()), name);
    } catch (const std::exception&) {
        return Culture();
    }
}

int Culture::Compare(std::string_view a, std::string_view b) const {
    if (!localeName.empty()) {
        try {
            std::locale locale(localeName.c_str());
            const auto& collate = std::use_facet<std::collate<char>>(locale);
            return collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
        } catch (const std::exception&) {
            // fall through to the invariant ordering
        }
    }
    auto rank = [](unsigned char c) {
        // Punctuation and digits sort before letters; letters compare without case first.
        return std::isalpha(c) ? 1 : 0;
    };
    // The first difference in rank or in lower-cased letter decides, so "a1" sorts before "ab". If
    // the shared prefix matches, the shorter string comes first, and case is considered only
    // between strings of equal length: "ab" precedes "aB", yet "B" precedes "ba".
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (rank(ca) != rank(cb)) {
            return rank(ca) - rank(cb);
        }
        int la = std::tolower(ca);
        int lb = std::tolower(cb);
        if (la != lb) {
            return la < lb ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    // Equal without case: lower case first, as linguistic orderings do.
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return std::islower(static_cast<unsigned char>(a[i])) ? -1 : 1;
        }
    }
    return 0;
}

} // namespace Vorlen::Utilities
