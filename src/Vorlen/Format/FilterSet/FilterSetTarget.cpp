/*
 * Translates an export target into the name shown to the user. GetDeviceNameSafe holds the table
 * and has three outcomes: a name, no name for a known target, or an exception for an unknown
 * value; GetDeviceName builds on it and turns the missing name into an exception too.
 */
#include "Vorlen/Format/FilterSet/FilterSetTarget.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/DeltaSetException.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

std::optional<std::string> FilterSetTargetExtensions::GetDeviceNameSafe(FilterSetTarget target) {
    using enum FilterSetTarget;
    switch (target) {
    case Generic: return "Generic Peaking EQ";
    case GenericConvolution: return "Generic Convolution";
    case GenericEqualizer: return "Generic Equalizer";
    case EqualizerAPO_EQ: return "Equalizer APO - graphic EQ";
    case EqualizerAPO_FIR: return "Equalizer APO - convolution";
    case EqualizerAPO_IIR: return "Equalizer APO - peaking EQ";
    case CamillaDSP: return "CamillaDSP - convolution";
    case AUNBandEQ: return "AU N-Band EQ";
    case MiniDSP2x4Advanced: return "MiniDSP 2x4 Adv.";
    case MiniDSP2x4AdvancedLite: return "MiniDSP 2x4 Adv. Lite";
    case MiniDSP2x4HD: return "MiniDSP 2x4 HD";
    case MiniDSP2x4HDLite: return "MiniDSP 2x4 HD Lite";
    case MiniDSPDDRC88A: return "MiniDSP DDRC-88A";
    case Emotiva: return "Emotiva";
    case MonolithHTP1: return "Monoprice Monolith HTP-1";
    case StormAudio: return "StormAudio";
    case BehringerNX: return "Behringer NX series";
    // These are valid targets, so they give an empty result instead of the exception that an
    // unknown value gets.
    case DiracLive:
    case DiracLiveBassControl:
    case DiracLiveBassControlCombined: return std::nullopt;
    case MultEQX: return "MultEQ-X - MQX file";
    case MultEQXRaw: return "MultEQ-X - peaking EQ";
    case MultEQXTarget: return "MultEQ-X - filter curves";
    case YPAO: return "YPAO - free bands";
    case YPAOLite: return "YPAO - fixed bands";
    case Multiband31: return "31-band graphic EQ";
    }
    // Reached only by a value without a case, such as 26 cast to the enumeration.
    throw NotSupportedError("The filter set target " +
                            Utilities::NumberText::Format(static_cast<std::int64_t>(target)) + " is not supported.");
}

std::string FilterSetTargetExtensions::GetDeviceName(FilterSetTarget target) {
    if (auto name = GetDeviceNameSafe(target)) {
        return *name;
    }
    // Only the Dirac Live targets get here; for an unknown value GetDeviceNameSafe has already
    // thrown NotSupportedError.
    throw DeltaSetException();
}

} // namespace Vorlen::Format::FilterSet
