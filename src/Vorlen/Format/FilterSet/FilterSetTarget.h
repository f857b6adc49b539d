#pragma once
// The export format families, each written by its own filter-set class.
#include <cstdint>
#include <optional>
#include <string>

namespace Vorlen::Format::FilterSet {

enum class FilterSetTarget : std::int32_t {
    Generic = 0,
    GenericConvolution = 1,
    GenericEqualizer = 2,
    EqualizerAPO_EQ = 3,
    EqualizerAPO_FIR = 4,
    EqualizerAPO_IIR = 5,
    CamillaDSP = 6,
    AUNBandEQ = 7,
    MiniDSP2x4Advanced = 8,
    MiniDSP2x4AdvancedLite = 9,
    MiniDSP2x4HD = 10,
    MiniDSP2x4HDLite = 11,
    MiniDSPDDRC88A = 12,
    Emotiva = 13,
    MonolithHTP1 = 14,
    StormAudio = 15,
    BehringerNX = 16,
    DiracLive = 17,
    DiracLiveBassControl = 18,
    DiracLiveBassControlCombined = 19,
    MultEQX = 20,
    MultEQXRaw = 21,
    MultEQXTarget = 22,
    YPAO = 23,
    YPAOLite = 24,
    Multiband31 = 25,
};

struct FilterSetTargetExtensions {
    // The name the export list shows for the target; none for the Dirac Live targets, which
    // cannot be configured from a plain filter set. A value that names no target raises
    // NotSupportedError.
    static std::optional<std::string> GetDeviceNameSafe(FilterSetTarget target);
    // The same name; DeltaSetException where GetDeviceNameSafe has none.
    static std::string GetDeviceName(FilterSetTarget target);
};

} // namespace Vorlen::Format::FilterSet
