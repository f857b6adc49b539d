#pragma once
// Behringer NX amplifier presets (.nxp): OSC command lists that the NX series' remote-control
// software loads into the amplifier's DSP, one file per amplifier, that is per pair of output
// channels (/channel/1/ and /channel/2/). Each channel gets its PEQ bands, crossovers off, its
// level (0.2 dB steps, at least -12 dB), dynamic EQ off, its delay and the limiter. Up to 8
// filters of -15 to +6 dB in 0.5 dB steps.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

#include <string_view>

namespace Vorlen::Format::FilterSet {

class BehringerNXFilterSet : public IIRFilterSet {
public:
    using IIRFilterSet::IIRFilterSet;

    int Bands() const override { return 8; }
    double MinGain() const override { return -15; }
    double MaxGain() const override { return 6; }
    double GainPrecision() const override { return 0.5; }

    // The number in `format` (invariant culture) with "+" in front when it is zero or positive.
    static std::string FormatWithSign(double number, std::string_view format);
    // "0.0" below 1 kHz; above, the rounded frequency as kilohertz "k" and two digits of tens of
    // hertz (1234 Hz is 1k23).
    static std::string FormatFrequency(double frequency);

    // The preset of the channel pair (first, first + 1).
    std::string PresetText(int first) const;

protected:
    // Root file ("<base> <channel>.nxp"), then "<base> <first label>-<second label>.nxp" per
    // pair of channels. A last channel without a partner gets no preset (it is in the root file).
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    void AppendChannel(int channel, std::string_view prefix, std::string& text) const;
};

} // namespace Vorlen::Format::FilterSet
