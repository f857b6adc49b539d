/*
 * Gives IIR filter lists the StormAudio header and channel names. Both constructors set the
 * header, and GetLabel looks up a name by the channel's position before falling back to the base
 * class.
 */
#include "Vorlen/Format/FilterSet/StormAudioFilterSet.h"

namespace Vorlen::Format::FilterSet {

using Channels::ReferenceChannel;

namespace {

// Null marks a position without a processor name. GetLabel must test for it, since a std::string
// cannot be built from a null pointer.
const char* ProcessorName(ReferenceChannel position) {
    using enum ReferenceChannel;
    switch (position) {
    case FrontLeft: return "LF";
    case FrontRight: return "RF";
    case FrontCenter: return "CF";
    case ScreenLFE: return "SUB";
    case RearLeft: return "LB";
    case RearRight: return "RB";
    case SideLeft: return "LS";
    case SideRight: return "RS";
    case TopFrontLeft: return "LFT";
    case TopFrontRight: return "RFT";
    case TopSideLeft: return "LMT";
    case TopSideRight: return "RMT";
    case TopFrontCenter: return "CFH";
    case GodsVoice: return "TOP";
    case TopRearLeft: return "LBT";
    case TopRearRight: return "RBT";
    default: return nullptr;
    }
}

} // namespace

StormAudioFilterSet::StormAudioFilterSet(int channels, int sampleRate) : IIRFilterSet(channels, sampleRate) {
    SetHeader(header);
}

StormAudioFilterSet::StormAudioFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : IIRFilterSet(channels, sampleRate) {
    SetHeader(header);
}

std::string StormAudioFilterSet::GetLabel(int channel) const {
    const IIRChannelData& record = GetChannel(channel);
    // A name that is set, even an empty one, skips the table, so a ScreenLFE channel becomes "SUB"
    // only while it has no name.
    if (!record.name) {
        if (const char* name = ProcessorName(record.reference)) {
            return name;
        }
    }
    return IIRFilterSet::GetLabel(channel);
}

} // namespace Vorlen::Format::FilterSet
