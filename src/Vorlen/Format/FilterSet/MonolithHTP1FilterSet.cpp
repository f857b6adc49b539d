/*
 * Writes the whole filter set as a single JSON text, turned round from how it is stored: the set
 * keeps a filter list per channel, while the output groups by band first and lists the channels
 * inside each band. PresetText does this, taking names from ChannelKey and number text from Parse,
 * and ExportFiles passes the result to the sink.
 */
#include "Vorlen/Format/FilterSet/MonolithHTP1FilterSet.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::ReferenceChannel;

namespace {

// What a band slot holds for a channel without a filter there: a flat filter.
constexpr double neutralFrequency = 100;
constexpr double neutralGain = 0;
constexpr double neutralQ = 0;

} // namespace

// The format always leaves one digit after the point, so 100 becomes "100.0". Gains kept to the
// 0.1 dB GainPrecision lose nothing here, but a finer frequency or Q is rounded.
std::string MonolithHTP1FilterSet::Parse(double value) {
    return NumberText::Format(value, "0.0");
}

// Chosen by the channel's reference position, not by any name given to it in SetupChannel.
std::string MonolithHTP1FilterSet::ChannelKey(int channel) const {
    using enum ReferenceChannel;
    switch (GetChannel(channel).reference) {
    case FrontLeft: return "lf";
    case FrontRight: return "rf";
    case FrontCenter: return "c";
    case ScreenLFE: return "sub1";
    case RearLeft: return "lb";
    case RearRight: return "rb";
    case SideLeft: return "ls";
    case SideRight: return "rs";
    case TopFrontLeft: return "ltf";
    case TopFrontRight: return "rtf";
    case TopSideLeft: return "ltm";
    case TopSideRight: return "rtm";
    case TopRearLeft: return "ltr";
    case TopRearRight: return "rtr";
    case WideLeft: return "lw";
    case WideRight: return "rw";
    default: return "unknown";
    }
}

// The number of objects is always Bands(), however many filters the channels have; filters past
// that count are not written.
std::string MonolithHTP1FilterSet::PresetText() const {
    std::string text = "[";
    for (int band = 0; band < Bands(); ++band) {
        if (band > 0) {
            text += ",";
        }
        text += "{\"checksum\":null,\"channels\":{";
        for (int i = 0; i < ChannelCount(); ++i) {
            if (i > 0) {
                text += ",";
            }
            const BiquadFilterList& filters = FiltersOf(i);
            double frequency = neutralFrequency, gain = neutralGain, q = neutralQ;
            // A channel with 3 filters supplies bands 0 to 2; from band 3 on it keeps the neutral
            // values, so every channel appears in every band.
            if (static_cast<std::size_t>(band) < filters.size()) {
                const Filters::BiquadFilter& filter = *filters[static_cast<std::size_t>(band)];
                frequency = filter.CenterFreq();
                gain = filter.Gain();
                q = filter.Q();
            }
            text += "\"" + ChannelKey(i) + "\":{\"Fc\":" + Parse(frequency) + ",\"gaindB\":" + Parse(gain) +
                    ",\"Q\":" + Parse(q) + ",\"FilterType\":0}";
        }
        text += "},\"name\":\"BAND " + NumberText::Format(static_cast<std::int64_t>(band) + 1) + "\",\"valid\":false}";
    }
    text += "]";
    return text;
}

void MonolithHTP1FilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    sink.WriteText(path, PresetText());
}

} // namespace Vorlen::Format::FilterSet
