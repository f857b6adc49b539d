/*
 * Checks channel records for NaN or infinite numbers, compares them, and packs fitted filters into
 * the shared list that a record holds. The checks stop at the first bad value and return a text
 * naming it, so the order of the tests decides what gets reported; nullopt means nothing was
 * found. The two curve-based records share one band helper. Absent filters, curves and responses
 * pass, since a channel may not be set up yet.
 */
#include "Vorlen/Format/FilterSet/ChannelData.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Format::FilterSet {

namespace {

namespace NumberText = Utilities::NumberText;

// Turns a zero-based position into the one-based number shown in messages: index 0 reads as "1".
std::string Index(std::size_t index) {
    return NumberText::Format(static_cast<std::uint64_t>(index) + 1);
}

// `what` opens the message, so with "curve" a NaN gain in the third band gives "curve band 3 gain
// NaN dB". Within a band the frequency is tested before the gain.
std::optional<std::string> NonFiniteBand(const Roomcal::Equalization::Equalizer& curve, const std::string& what) {
    const std::vector<Roomcal::Equalization::Band>& bands = curve.Bands();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        if (!std::isfinite(bands[i].Frequency)) {
            return what + " band " + Index(i) + " frequency " + NumberText::Format(bands[i].Frequency) + " Hz";
        }
        if (!std::isfinite(bands[i].Gain)) {
            return what + " band " + Index(i) + " gain " + NumberText::Format(bands[i].Gain) + " dB";
        }
    }
    return std::nullopt;
}

} // namespace

// Takes the vector by value so that each filter can be moved into a heap object of its own. The
// order is kept, because the list is applied in that order.
SharedBiquadFilters MakeFilterList(std::vector<Filters::PeakingEQ> filters) {
    auto list = std::make_shared<BiquadFilterList>();
    list->reserve(filters.size());
    for (Filters::PeakingEQ& filter : filters) {
        list->push_back(std::make_unique<Filters::PeakingEQ>(std::move(filter)));
    }
    return list;
}

// Two absent lists compare equal, and a NaN gain makes a record unequal even to itself. Name and
// position take no part.
bool IIRChannelData::operator==(const IIRChannelData& other) const {
    return filters == other.filters && gain == other.gain && delaySamples == other.delaySamples &&
           switchPolarity == other.switchPolarity;
}

bool EqualizerChannelData::operator==(const EqualizerChannelData& other) const {
    return curve == other.curve && gain == other.gain && delaySamples == other.delaySamples &&
           switchPolarity == other.switchPolarity;
}

bool FIRChannelData::operator==(const FIRChannelData& other) const {
    return filter == other.filter && delaySamples == other.delaySamples && gain == other.gain;
}

std::optional<std::string> IIRChannelData::NonFiniteValue() const {
    if (!std::isfinite(gain)) {
        return "gain " + NumberText::Format(gain) + " dB";
    }
    if (!filters) {
        return std::nullopt;
    }
    // Entries are dereferenced without a test, so the list must not hold a null pointer.
    for (std::size_t i = 0; i < filters->size(); ++i) {
        const Filters::BiquadFilter& filter = *(*filters)[i];
        const Filters::BiquadCoefficients& c = filter.Coefficients();
        // The coefficients are listed beside the design values because a filter with a finite
        // frequency, Q and gain can still end up with a coefficient that is not finite.
        const std::pair<const char*, double> values[] = {
            {"frequency", filter.CenterFreq()}, {"Q", filter.Q()}, {"gain", filter.Gain()}, {"coefficient b0", c.b0},
            {"coefficient b1", c.b1},           {"coefficient b2", c.b2}, {"coefficient a1", c.a1}, {"coefficient a2", c.a2}};
        for (const auto& [name, value] : values) {
            if (!std::isfinite(value)) {
                return "filter " + Index(i) + " " + name + " " + NumberText::Format(value);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> EqualizerChannelData::NonFiniteValue() const {
    if (!std::isfinite(gain)) {
        return "gain " + NumberText::Format(gain) + " dB";
    }
    return curve ? NonFiniteBand(*curve, "curve") : std::nullopt;
}

std::optional<std::string> FIRChannelData::NonFiniteValue() const {
    if (!filter) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < filter->size(); ++i) {
        if (!std::isfinite((*filter)[i])) {
            return "impulse response sample " + Index(i) + " " + NumberText::Format((*filter)[i]);
        }
    }
    return std::nullopt;
}

std::optional<std::string> MultiCurveChannelData::NonFiniteValue() const {
    // The inherited check runs first, so a bad level or main curve is reported before an
    // additional curve.
    if (std::optional<std::string> found = EqualizerChannelData::NonFiniteValue()) {
        return found;
    }
    if (additionalCurves) {
        for (const auto& [curve, suffix] : *additionalCurves) {
            if (std::optional<std::string> found = NonFiniteBand(curve, "curve \"" + suffix + "\"")) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace Vorlen::Format::FilterSet
