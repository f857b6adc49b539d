#pragma once
// Shared helpers of the filter-set tests: a current-culture scope (tests never depend on the
// machine's locale) and builders for filter lists.
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Format/FilterSet/ChannelData.h"
#include "Vorlen/Utilities/Culture.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace FilterSetTest {

using Vorlen::Utilities::Culture;

// Sets the process's current culture for the lifetime of the scope and forgets it afterwards.
class CurrentCulture {
public:
    explicit CurrentCulture(const Culture& culture) { Culture::SetCurrent(culture); }
    ~CurrentCulture() { Culture::ResetCurrent(); }
    CurrentCulture(const CurrentCulture&) = delete;
    CurrentCulture& operator=(const CurrentCulture&) = delete;
};

// A culture with a decimal comma that does not depend on an installed locale.
inline Culture Comma() { return Culture(',', "de_DE.UTF-8"); }

// (frequency, Q, gain) of a peaking filter.
using Peak = std::tuple<double, double, double>;

inline Vorlen::Format::FilterSet::SharedBiquadFilters Peaks(int sampleRate, std::initializer_list<Peak> peaks) {
    auto list = std::make_shared<Vorlen::Format::FilterSet::BiquadFilterList>();
    for (const auto& [frequency, q, gain] : peaks) {
        list->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(sampleRate, frequency, q, gain));
    }
    return list;
}

// The lines of a text with "\n" ends; a text not ending in "\n" gets its last line too.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace FilterSetTest
