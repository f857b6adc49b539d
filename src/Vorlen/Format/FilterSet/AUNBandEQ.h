#pragma once
// AU N-Band EQ: the parametric equaliser Audio Unit of macOS hosts. It imports nothing, so the
// export is the summary text (frequency, Q and gain of each band per channel) that the user types
// in; up to 16 bands of -96 to +24 dB in 0.1 dB steps.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

namespace Vorlen::Format::FilterSet {

class AUNBandEQ : public IIRFilterSet {
public:
    using IIRFilterSet::IIRFilterSet;

    int Bands() const override { return 16; }
    double MinGain() const override { return -96; }
    double MaxGain() const override { return 24; }
    double GainPrecision() const override { return 0.1; }

protected:
    // The whole file at `path` is ExportText(false).
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
