/*
 * Writes a root file and then one amplifier preset per pair of channels. ExportFiles picks the
 * pairs, PresetText wraps the two channels in the preset's opening and closing lines, and
 * AppendChannel adds each channel's commands under its prefix. Bands, level and delay come from
 * the filter set; the crossover, dynamic EQ and limiter lines are fixed text.
 */
#include "Vorlen/Format/FilterSet/BehringerNXFilterSet.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cstdint>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;

namespace {

// The amplifier's highest PEQ Q.
constexpr double maxQ = 10;
// The amplifier's lowest channel gain, dB.
constexpr double minChannelGain = -12;

} // namespace

std::string BehringerNXFilterSet::FormatWithSign(double number, std::string_view format) {
    const std::string text = NumberText::Format(number, format);
    return number >= 0 ? "+" + text : text;
}

std::string BehringerNXFilterSet::FormatFrequency(double frequency) {
    if (frequency < 1000) {
        return NumberText::Format(frequency, "0.0");
    }
    // Rounding before the split lets a carry reach the kilohertz: 1999.6 becomes 2000 and then
    // 2k00. The last digit is cut off, not rounded.
    const auto rounded = static_cast<std::int64_t>(frequency + 0.5);
    return NumberText::Format(rounded / 1000) + "k" + NumberText::Format((rounded % 1000) / 10, "00");
}

void BehringerNXFilterSet::AppendChannel(int channel, std::string_view prefix, std::string& text) const {
    const std::string p(prefix);
    // Incremented before use, so the bands are numbered from 1 in the order of the filter list.
    int number = 0;
    for (const auto& filter : FiltersOf(channel)) {
        ++number;
        text += NumberText::Compose("{0}peq/{1} sfff PEQ {2} {3,5} {4}", p, number, FormatFrequency(filter->CenterFreq()),
                                    FormatWithSign(filter->Gain(), "0.0"),
                                    NumberText::Format(std::min(filter->Q(), maxQ), "0.00"));
        text += '\n';
    }
    // Level in steps of 0.2 dB.
    const double gain = std::max(RoundHalfEven(GetChannel(channel).gain * 5) / 5, minChannelGain);
    text += p + "xover/hp sf OFF 100.0\n";
    text += p + "xover/lp sf OFF 10k00\n";
    text += p + "xover/gain f  " + FormatWithSign(gain, "0.0") + "\n";
    text += p + "deq/1/comp fff  +0.0 -60.0 5.0\n";
    text += p + "deq/1/time ff 20.0 400.0\n";
    text += p + "deq/1/filt sff OFF 200.0 1.00\n";
    text += p + "deq/2/comp fff  +0.0 -60.0 5.0\n";
    text += p + "deq/2/time ff 20.0 400.0\n";
    text += p + "deq/2/filt sff OFF 2k00 1.00\n";
    text += p + "delay fi   " + NumberText::Format(GetDelay(channel), "0.00") + " 0\n";
    text += p + "limiter fff 85.0 100.0  50.0\n";
}

// Reads channel first + 1 too, so first must not be the last channel; the loop in ExportFiles
// ensures this.
std::string BehringerNXFilterSet::PresetText(int first) const {
    std::string text = "Roomcal\nBEGIN_OSC_DATA\n/ampmode s DUAL\n";
    AppendChannel(first, "/channel/1/", text);
    AppendChannel(first + 1, "/channel/2/", text);
    text += "END_OSC_DATA\n";
    return text;
}

void BehringerNXFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "nxp", sink);
    const std::string base = BaseName(path);
    // With five channels, first takes 0 and 2, then stops because 4 + 1 is not below 5.
    for (int first = 0; first + 1 < ChannelCount(); first += 2) {
        sink.WriteText(CompanionPath(path, base + " " + GetLabel(first) + "-" + GetLabel(first + 1) + ".nxp"),
                       PresetText(first));
    }
}

} // namespace Vorlen::Format::FilterSet
