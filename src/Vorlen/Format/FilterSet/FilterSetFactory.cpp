// FilterSet::Create: the one mapping from an export target to the class that writes it. Both
// overloads share it; the channel argument (a count or a list of positions) goes unchanged to the
// class's constructor.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/AUNBandEQ.h"
#include "Vorlen/Format/FilterSet/BehringerNXFilterSet.h"
#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"
#include "Vorlen/Format/FilterSet/DiracLiveBassControlFilterSet.h"
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"
#include "Vorlen/Format/FilterSet/EmotivaFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MiniDSP2x4FilterSet.h"
#include "Vorlen/Format/FilterSet/MonolithHTP1FilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXRawFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXTargetFilterSet.h"
#include "Vorlen/Format/FilterSet/Multiband31FilterSet.h"
#include "Vorlen/Format/FilterSet/StormAudioFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOLiteFilterSet.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace {

// Builds the message from the numeric value, since a device that has no case also has no name to
// print: a value of 26 reads "The filter set target 26 is not supported."
[[noreturn]] void NotAvailable(FilterSetTarget device) {
    throw NotSupportedError("The filter set target " +
                            Utilities::NumberText::Format(static_cast<std::int64_t>(device)) + " is not supported.");
}

// ChannelsArg is int or a vector of ReferenceChannel, and both versions compile the whole switch.
// A class named here therefore needs a constructor for a count and one for a list, or the build
// fails even if only one form is ever called.
template <class ChannelsArg>
std::unique_ptr<FilterSet> CreateSet(FilterSetTarget device, const ChannelsArg& channels, int sampleRate) {
    // The members name both the targets and (for AUNBandEQ) a class, so the enumeration stays
    // qualified here.
    using T = FilterSetTarget;
    // There is no default label, so a number cast to the enumeration without a matching case
    // leaves the switch and ends in NotAvailable, and compilers that check switches can point out
    // a newly added target that has no case.
    switch (device) {
    case T::Generic: return std::make_unique<IIRFilterSet>(channels, sampleRate);
    case T::EqualizerAPO_IIR: return std::make_unique<EqualizerAPOIIRFilterSet>(channels, sampleRate);
    case T::AUNBandEQ: return std::make_unique<AUNBandEQ>(channels, sampleRate);
    // The processors run at fixed rates, whatever the caller asks for.
    case T::MiniDSP2x4Advanced: return std::make_unique<MiniDSP2x4FilterSet>(channels);
    case T::MiniDSP2x4AdvancedLite: return std::make_unique<MiniDSP2x4FilterSetLite>(channels);
    case T::MiniDSP2x4HD: return std::make_unique<MiniDSP2x4HDFilterSet>(channels);
    case T::MiniDSP2x4HDLite: return std::make_unique<MiniDSP2x4HDFilterSetLite>(channels);
    // As sampleRate is not passed on, SampleRate() of the new set can differ from the rate asked
    // for. Delays in samples must be counted at SampleRate(), which GetDelay divides by: 480
    // samples are 10 ms at 48000 Hz but 5 ms at 96000 Hz.
    case T::MiniDSPDDRC88A: return std::make_unique<MiniDSPDDRC88AFilterSet>(channels);
    case T::Emotiva: return std::make_unique<EmotivaFilterSet>(channels, sampleRate);
    case T::MonolithHTP1: return std::make_unique<MonolithHTP1FilterSet>(channels, sampleRate);
    case T::StormAudio: return std::make_unique<StormAudioFilterSet>(channels, sampleRate);
    case T::BehringerNX: return std::make_unique<BehringerNXFilterSet>(channels, sampleRate);
    case T::YPAO: return std::make_unique<YPAOFilterSet>(channels, sampleRate);
    case T::YPAOLite: return std::make_unique<YPAOLiteFilterSet>(channels, sampleRate);
    case T::Multiband31: return std::make_unique<Multiband31FilterSet>(channels, sampleRate);
    // Must create exactly FIRFilterSet: Headroom::HasPlace recognises the plain convolution format
    // by comparing typeid, so a derived class returned here would no longer count as that format.
    case T::GenericConvolution: return std::make_unique<FIRFilterSet>(channels, sampleRate);
    case T::GenericEqualizer: return std::make_unique<EqualizerFilterSet>(channels, sampleRate);
    case T::EqualizerAPO_EQ: return std::make_unique<EqualizerAPOEqualizerFilterSet>(channels, sampleRate);
    case T::EqualizerAPO_FIR: return std::make_unique<EqualizerAPOFIRFilterSet>(channels, sampleRate);
    case T::CamillaDSP: return std::make_unique<CamillaDSPFilterSet>(channels, sampleRate);
    case T::DiracLive: return std::make_unique<DiracLiveFilterSet>(channels, sampleRate);
    case T::DiracLiveBassControl: return std::make_unique<DiracLiveBassControlFilterSet>(channels, sampleRate);
    // Same class as DiracLiveBassControl, told apart only by the combine switch. The braces limit
    // the scope of `set`; without them the later case labels would jump over its initialisation,
    // which does not compile.
    case T::DiracLiveBassControlCombined: {
        auto set = std::make_unique<DiracLiveBassControlFilterSet>(channels, sampleRate);
        // Has to be called while the pointer still has the derived type, because FilterSet does
        // not declare this setter.
        set->SetCombineHeights(true);
        return set;
    }
    // Each channel draws a fresh identifier.
    case T::MultEQX: return std::make_unique<MultEQXFilterSet>(channels, sampleRate);
    case T::MultEQXRaw: return std::make_unique<MultEQXRawFilterSet>(channels, sampleRate);
    case T::MultEQXTarget: return std::make_unique<MultEQXTargetFilterSet>(channels, sampleRate);
    }
    // NotAvailable does not return, so this path needs no return value.
    NotAvailable(device);
}

} // namespace

// A count carries no positions, so the class constructor has to derive them; IIRFilterSet, for
// one, does so through Initialize.
std::unique_ptr<FilterSet> FilterSet::Create(FilterSetTarget device, int channels, int sampleRate) {
    return CreateSet(device, channels, sampleRate);
}

// The order of the list matters: Initialize makes one record per entry in that order, so entry 0
// becomes channel 0.
std::unique_ptr<FilterSet> FilterSet::Create(FilterSetTarget device, const std::vector<Channels::ReferenceChannel>& channels,
                                             int sampleRate) {
    return CreateSet(device, channels, sampleRate);
}

} // namespace Vorlen::Format::FilterSet
