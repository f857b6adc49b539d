// FilterSet::Create: the one mapping from an export target to the class that writes it. Both
// overloads share it; the channel argument (a count or a list of positions) goes unchanged to the
// class's constructor.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace {

[[noreturn]] void NotAvailable(FilterSetTarget device) {
    throw NotSupportedError("The filter set target " +
                            Utilities::NumberText::Format(static_cast<std::int64_t>(device)) + " is not supported.");
}

template <class ChannelsArg>
std::unique_ptr<FilterSet> CreateSet(FilterSetTarget device, const ChannelsArg& channels, int sampleRate) {
    (void)channels;
    (void)sampleRate;
    using enum FilterSetTarget;
    switch (device) {
    case Generic:
    case GenericConvolution:
    case GenericEqualizer:
    case EqualizerAPO_EQ:
    case EqualizerAPO_FIR:
    case EqualizerAPO_IIR:
    case CamillaDSP:
    case AUNBandEQ:
    case MiniDSP2x4Advanced:
    case MiniDSP2x4AdvancedLite:
    case MiniDSP2x4HD:
    case MiniDSP2x4HDLite:
    case MiniDSPDDRC88A:
    case Emotiva:
    case MonolithHTP1:
    case StormAudio:
    case BehringerNX:
    case DiracLive:
    case DiracLiveBassControl:
    case DiracLiveBassControlCombined:
    case MultEQX:
    case MultEQXRaw:
    case MultEQXTarget:
    case YPAO:
    case YPAOLite:
    case Multiband31:
        // Families still being built.
        NotAvailable(device);
    }
    NotAvailable(device);
}

} // namespace

std::unique_ptr<FilterSet> FilterSet::Create(FilterSetTarget device, int channels, int sampleRate) {
    return CreateSet(device, channels, sampleRate);
}

std::unique_ptr<FilterSet> FilterSet::Create(FilterSetTarget device, const std::vector<Channels::ReferenceChannel>& channels,
                                             int sampleRate) {
    return CreateSet(device, channels, sampleRate);
}

} // namespace Vorlen::Format::FilterSet
