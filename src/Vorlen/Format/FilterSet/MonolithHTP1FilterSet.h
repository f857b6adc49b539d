#pragma once
// Monoprice Monolith HTP-1 PEQ preset: one JSON array that the processor's web interface loads,
// with one object per PEQ band (16), each holding that band's filter for every channel under the
// processor's channel key ("lf", "c", "sub1", ...). Levels, delays and polarity are not part of
// it. Numbers carry one decimal.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

namespace Vorlen::Format::FilterSet {

class MonolithHTP1FilterSet : public IIRFilterSet {
public:
    using IIRFilterSet::IIRFilterSet;

    int Bands() const override { return 16; }
    double MinGain() const override { return -18; }
    double MaxGain() const override { return 18; }
    double GainPrecision() const override { return 0.1; }

    // The value with one decimal, invariant culture.
    static std::string Parse(double value);
    // The processor's key of the channel's position; "unknown" where it has none.
    std::string ChannelKey(int channel) const;

    // The preset's text (no final line end).
    std::string PresetText() const;

protected:
    // The preset at `path`; no root file and no companion files.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
