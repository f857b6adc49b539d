#include "Vorlen/Format/FilterSet/ChannelData.h"

namespace Vorlen::Format::FilterSet {

bool IIRChannelData::operator==(const IIRChannelData& other) const {
    return filters == other.filters && gain == other.gain && delaySamples == other.delaySamples &&
           switchPolarity == other.switchPolarity;
}

bool EqualizerChannelData::operator==(const EqualizerChannelData& other) const {
    return curve == other.curve && gain == other.gain && delaySamples == other.delaySamples &&
           switchPolarity == other.switchPolarity;
}

bool FIRChannelData::operator==(const FIRChannelData& other) const {
    return filter == other.filter && delaySamples == other.delaySamples;
}

} // namespace Vorlen::Format::FilterSet
