/*
 * Builds the headroom sentences from a report without changing it; all levels go through Decibels,
 * so the overall figure, the channel list and the advice round alike.
 */
#include "Lanternfig/UI/Helpers/HeadroomText.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::UI::Helpers {

using Vorlen::Format::FilterSet::HeadroomReport;

namespace {
constexpr const char* noBreakSpace = "\u00a0";
}

std::string HeadroomText::Decibels(double value) {
    return Vorlen::Utilities::NumberText::Format(value, "0.0") + " dB";
}

std::string HeadroomText::Overall(const HeadroomReport& report) {
    return "Headroom needed: " + Decibels(report.Needed());
}

std::string HeadroomText::Channels(const HeadroomReport& report) {
    std::string text;
    for (std::size_t i = 0; i < report.channels.size(); ++i) {
        if (!text.empty()) {
            text += ", ";
        }
        // Lines break between channels only: no-break spaces inside a channel's entry.
        std::string entry = report.channels[i].label + " " +
                            (report.channels[i].peakGain ? Decibels(report.Needed(i)) : std::string("no correction"));
        // The replacement contains no plain space, so searching again from the same position moves
        // on to the next one. The ", " separator is added outside the entry and stays breakable.
        for (std::size_t at = entry.find(' '); at != std::string::npos; at = entry.find(' ', at)) {
            entry.replace(at, 1, noBreakSpace);
        }
        text += entry;
    }
    return text;
}

std::string HeadroomText::Advice(const HeadroomReport& report) {
    const double needed = report.Needed();
    // Comes first, so that no text asks for a reduction of 0.0 dB.
    if (needed == 0) {
        return "No channel is boosted, so nothing can clip.";
    }
    // Tested before formatHasPlace: once the files carry the level there is nothing left to do.
    // The last text is reached only when the format has a place but the level was not written.
    if (report.written) {
        return "Every channel's level is lowered by " + Decibels(needed) + " in the files.";
    }
    if (!report.formatHasPlace) {
        return "This format has no place for a level: lower every channel by " + Decibels(needed) +
               " on the device, ahead of the correction, so that it cannot clip.";
    }
    return "Lower every channel by " + Decibels(needed) +
           " on the device, ahead of the correction, so that it cannot clip, or turn on \"Write the headroom "
           "into the files\" in the settings.";
}

} // namespace Lanternfig::UI::Helpers
