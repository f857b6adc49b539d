#include "Vorlen/Format/FilterSet/ChannelData.h"

namespace Vorlen::Format::FilterSet {

SharedBiquadFilters MakeFilterList(std::vector<Filters::PeakingEQ> filters) {
    auto list = std::make_shared<BiquadFilterList>();
    list->reserve(filters.size());
    for (Filters::PeakingEQ& filter : filters) {
        list->push_back(std::make_unique<Filters::PeakingEQ>(std::move(filter)));
    }
    return list;
}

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

} // namespace Vorlen::Format::FilterSet
