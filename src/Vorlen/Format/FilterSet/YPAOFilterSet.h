#pragma once
// YPAO (the room correction of Yamaha receivers) with free bands: the receiver's parametric EQ
// offers 7 bands per channel whose frequency and Q come from fixed tables and whose gain moves in
// 0.5 dB steps between -6 and +6 dB. The export is the summary text for manual entry, with every
// filter first moved to the nearest table frequency and Q.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

#include <array>
#include <span>

namespace Vorlen::Format::FilterSet {

class YPAOFilterSet : public IIRFilterSet {
public:
    using IIRFilterSet::IIRFilterSet;

    // The receiver's band frequencies (Hz) and Q factors, ascending.
    static const std::array<float, 31> frequencies;
    static const std::array<float, 14> qFactors;

    // The table value nearest to `value`: a binary search that keeps the closest value probed,
    // starting from the first entry; of two equally close values the one probed first stays, and
    // an exact hit returns at once. Compared in single precision. `table` must not be empty.
    static float Nearest(std::span<const float> table, float value);

    int Bands() const override { return 7; }
    double MinGain() const override { return -6; }
    double MaxGain() const override { return 6; }
    double GainPrecision() const override { return 0.5; }

    using IIRFilterSet::ExportText;
    // Re-designs every filter of the set in place at the nearest table frequency and Q (its own
    // gain kept), then returns the base summary text.
    std::string ExportText(bool gainOnly) override;

protected:
    // The whole file at `path` is ExportText(false).
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
