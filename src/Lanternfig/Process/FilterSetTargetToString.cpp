/*
 * Gives each export target its display name, mixing fixed product names with words from the active
 * locale. Convert asks the application target first and looks at the format family only when that
 * is None. Whatever has no name ends in an exception that carries the numeric value, so a target
 * without a name cannot slip into a list as blank text.
 */
#include "Lanternfig/Process/FilterSetTargetToString.h"

#include "Lanternfig/Language/Locale.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::Process {

using Vorlen::Format::FilterSet::FilterSetTarget;

namespace {

// Marked noreturn because Convert ends with this call and has no return statement after it.
[[noreturn]] void NoName(FilterSetTarget target) {
    throw Vorlen::NotImplementedError("The export target " +
                                      Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(target)) +
                                      " has no display name.");
}

} // namespace

std::string FilterSetTargetToString::Convert(FilterSetTarget target, LanternfigTarget lfTarget) {
    const Language::Locale& text = Language::Locale::Active();
    // Any value but None settles the result here, whatever the family is: Trinnov gives the
    // Trinnov text even if the family has a name of its own.
    switch (lfTarget) {
    case LanternfigTarget::Multiband10: return text.Multiband10();
    case LanternfigTarget::MonolithHTP1: return "Monolith HTP-1";
    case LanternfigTarget::Trinnov: return text.Trinnov();
    case LanternfigTarget::MeasurementData: return text.MeasurementData();
    case LanternfigTarget::SpeakerResponse: return text.SpeakerResponse();
    case LanternfigTarget::LFM: return text.LFM();
    case LanternfigTarget::None: break;
    default:
        // A value outside the enumeration, such as 9, must not fall through to the family switch,
        // where it would pass for a plain family.
        throw Vorlen::NotImplementedError("The application target " +
                                          Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(lfTarget)) +
                                          " has no display name.");
    }
    using T = FilterSetTarget;
    // There is no default label: the families listed last and numbers outside the enumeration both
    // leave the switch and reach NoName.
    switch (target) {
    case T::Generic: return text.Generic();
    case T::GenericConvolution: return text.Convolution();
    case T::EqualizerAPO_EQ: return "Equalizer APO";
    case T::CamillaDSP: return "CamillaDSP";
    case T::AUNBandEQ: return "AU N-Band EQ";
    // The two variants of a device differ only in the localized word in brackets, so the locale's
    // words for full and half must differ to keep the entries apart.
    case T::MiniDSP2x4Advanced: return "MiniDSP 2x4 Adv. (" + text.Full() + ")";
    case T::MiniDSP2x4AdvancedLite: return "MiniDSP 2x4 Adv. (" + text.Half() + ")";
    case T::MiniDSP2x4HD: return "MiniDSP 2x4 HD (" + text.Full() + ")";
    case T::MiniDSP2x4HDLite: return "MiniDSP 2x4 HD (" + text.Half() + ")";
    case T::MiniDSPDDRC88A: return "MiniDSP DDRC-88A";
    case T::Emotiva: return "Emotiva";
    case T::StormAudio: return text.StormAudio();
    case T::BehringerNX: return "Behringer NX series";
    case T::DiracLive: return "Dirac Live";
    case T::DiracLiveBassControl: return "Dirac Live Bass Control (DDRC-88A)";
    case T::DiracLiveBassControlCombined: return "Dirac Live Bass Control";
    case T::MultEQXRaw: return "MultEQ-X (" + text.Filters() + ")";
    case T::MultEQXTarget: return "MultEQ-X (" + text.Curves() + ")";
    case T::YPAO: return "YPAO (PEQ)";
    case T::YPAOLite: return "YPAO (GEQ)";
    case T::Multiband31: return text.Multiband31();
    case T::GenericEqualizer:
    case T::EqualizerAPO_FIR:
    case T::EqualizerAPO_IIR:
    case T::MonolithHTP1:
    case T::MultEQX: break;
    }
    NoName(target);
}

} // namespace Lanternfig::Process
