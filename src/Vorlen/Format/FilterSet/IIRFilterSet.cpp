/*
 * Holds a list of biquad filters with gain, delay and polarity for each channel, and turns it into
 * text files, a readable summary or impulse responses. The constructors create the records; the
 * SetupChannel overloads all end in the one that takes an index and all the settings, which
 * overwrites the record. The outputs read the filters through FiltersOf, so a channel that was
 * never set up behaves like one with an empty list.
 */
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

#include "Vorlen/Format/FilterSet/FilterDelay.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::ReferenceChannel;

namespace {

// FiltersOf returns a reference, so the empty list it falls back to must outlive the call.
const BiquadFilterList noFilters;

// Characters of a UTF-8 text (the "=" rule under a label is as long as the label looks).
std::size_t CharacterCount(std::string_view text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9 in UTF-8
    // and counts as one.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The centre frequency with two decimals below 100 Hz, one below 1 kHz and none above.
std::string ListFrequency(double frequency, const Utilities::Culture& culture) {
    // The pattern is chosen from the unrounded value: 63.456 gives 63.46 and 250.04 gives 250.0,
    // while 99.999 is still below 100 and gives 100.00.
    const char* pattern = frequency < 100 ? "0.00" : frequency < 1000 ? "0.0" : "0";
    return NumberText::Format(frequency, pattern, culture);
}

// Q in steps of 0.25, at least 0.25.
double ListQ(double q) {
    // A Q of 1.4 becomes 5.6, then 6, then 1.5. A Q of 0.1 would round to 0, which the lower bound
    // lifts to 0.25.
    return std::max(RoundHalfEven(q * 4) / 4, 0.25);
}

} // namespace

// Rounds to the nearest integer and sends ties to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
// -2.5 gives -2. For a negative value the fraction is still measured upwards from the floor, so
// the same comparisons hold.
double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5) {
        return floor + 1;
    }
    if (fraction < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// Creating the records as IIRChannelData is what makes the unchecked cast in ChannelAt valid for
// this family.
IIRFilterSet::IIRFilterSet(int channels, int sampleRate) : FilterSet(sampleRate) {
    Initialize<IIRChannelData>(channels);
}

IIRFilterSet::IIRFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate) : FilterSet(sampleRate) {
    Initialize<IIRChannelData>(channels);
}

// Also resets gain, delay, polarity and name, so calling it on a configured channel discards those
// settings.
void IIRFilterSet::SetupChannel(int channel, SharedBiquadFilters filters) {
    SetupChannel(channel, std::move(filters), 0, 0, false, std::nullopt);
}

void IIRFilterSet::SetupChannel(int channel, SharedBiquadFilters filters, std::optional<std::string> name) {
    SetupChannel(channel, std::move(filters), 0, 0, false, std::move(name));
}

// Replaces the settings as a whole instead of merging them. Null `filters` are accepted, as
// FiltersOf reads them as an empty list.
void IIRFilterSet::SetupChannel(int channel, SharedBiquadFilters filters, double gain, int delaySamples,
                                bool switchPolarity, std::optional<std::string> name) {
    IIRChannelData& record = GetChannel(channel);
    record.filters = std::move(filters);
    record.gain = gain;
    record.delaySamples = delaySamples;
    record.switchPolarity = switchPolarity;
    record.name = std::move(name);
}

void IIRFilterSet::SetupChannel(ReferenceChannel channel, SharedBiquadFilters filters) {
    SetupChannel(channel, std::move(filters), 0, 0, false, std::nullopt);
}

void IIRFilterSet::SetupChannel(ReferenceChannel channel, SharedBiquadFilters filters, std::optional<std::string> name) {
    SetupChannel(channel, std::move(filters), 0, 0, false, std::move(name));
}

void IIRFilterSet::SetupChannel(ReferenceChannel channel, SharedBiquadFilters filters, double gain, int delaySamples,
                                bool switchPolarity, std::optional<std::string> name) {
    // A position that the set does not contain is ignored without an error, so a caller can offer
    // channels the layout lacks. If a position occurs twice, only its first record is filled.
    const int index = IndexOf(channel);
    if (index >= 0) {
        SetupChannel(index, std::move(filters), gain, delaySamples, switchPolarity, std::move(name));
    }
}

// The result refers to the list held by the record, so do not keep it across a SetupChannel call
// for that channel.
const BiquadFilterList& IIRFilterSet::FiltersOf(int channel) const {
    const IIRChannelData& record = GetChannel(channel);
    return record.filters ? *record.filters : noFilters;
}

// Adds nothing at 0 dB with normal polarity; a root file is only written if some channel has such
// lines or a delay. ExportText uses the same lines.
void IIRFilterSet::RootFileExtension(int channel, std::string& result) const {
    const IIRChannelData& record = GetChannel(channel);
    if (record.gain != 0) {
        result += "Gain: " + NumberText::Format(record.gain, "0.00 dB", Utilities::Culture::Current()) + "\n";
    }
    if (record.switchPolarity) {
        result += "Switch polarity\n";
    }
}

std::string IIRFilterSet::ChannelFileText(int channel) const {
    const BiquadFilterList& filters = FiltersOf(channel);
    std::string text;
    if (header) {
        text += *header + "\n";
    }
    int number = 0;
    for (const auto& filter : filters) {
        ++number;
        // The widths keep the columns aligned. A filter at 63.456 Hz with -3.5 dB and a Q of 1.4
        // is listed with Fc 63.46, Gain -3.50 and Q 1.50, as ListQ rounds the Q.
        text += NumberText::Compose("Filter {0,2}: ON  PK       Fc {1,7} Hz  Gain {2,6} dB  Q {3,6}", number,
                                    ListFrequency(filter->CenterFreq(), Culture()),
                                    NumberText::Format(filter->Gain(), "0.00", Culture()),
                                    NumberText::Format(ListQ(filter->Q()), "0.00", Culture()));
        text += '\n';
    }
    // Fills the unused slots: with 2 filters and Bands() at 5, slots 3 to 5 are written as off. If
    // the filters already reach or exceed Bands(), nothing is added and none is dropped.
    for (int slot = number + 1; slot <= Bands(); ++slot) {
        text += NumberText::Compose("Filter {0}: OFF None", slot) + "\n";
    }
    return text;
}

// The root file names the channel files by base name, label and extension, so the "txt" passed
// here and the names built in the loop must change together. For "room.txt" and the label "FL" the
// companion is "room FL.txt".
void IIRFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "txt", sink);
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        sink.WriteText(CompanionPath(path, base + " " + GetLabel(i) + ".txt"), ChannelFileText(i));
    }
}

std::string IIRFilterSet::ExportText() {
    return ExportText(false);
}

// With gainOnly each filter shrinks to one line of frequency and gain. Q is printed unrounded to
// quarter steps here, so 1.4 reads 1.40 where the channel file has 1.50.
std::string IIRFilterSet::ExportText(bool gainOnly) {
    const Utilities::Culture& culture = Culture();
    std::string text = "Set up the channels according to this configuration.\n";
    for (int i = 0; i < ChannelCount(); ++i) {
        const std::string label = GetLabel(i);
        text += "\n" + label + "\n" + std::string(CharacterCount(label), '=') + "\n";
        RootFileExtension(i, text);
        // RootFileExtension leaves the delay out, so it is added here: 480 samples at 48000 Hz
        // read 10.00 ms.
        if (GetChannel(i).delaySamples != 0) {
            text += "Delay: " + NumberText::Format(GetDelay(i), "0.00 ms", culture) + "\n";
        }
        int number = 0;
        for (const auto& filter : FiltersOf(i)) {
            ++number;
            const std::string frequency = NumberText::Format(filter->CenterFreq(), "0", culture);
            const std::string gain = NumberText::Format(filter->Gain(), "0.00", culture);
            if (gainOnly) {
                text += frequency + " Hz:\t" + gain + " dB\n";
            } else {
                text += NumberText::Compose("Filter {0}:", number) + "\n";
                text += "- Frequency: " + frequency + " Hz\n";
                text += "- Q factor: " + NumberText::Format(filter->Q(), "0.00", culture) + "\n";
                text += "- Gain: " + gain + " dB\n";
            }
        }
    }
    return text;
}

// Sends a unit impulse through the channel's filters in turn; as they are linear, what remains in
// the buffer is the impulse response of the whole chain.
MultichannelWaveform IIRFilterSet::GetConvolutionFilter(int sampleRate, int convolutionLength) const {
    // Must precede the cast below, which would turn -1 into an enormous size.
    if (convolutionLength < 0) {
        throw std::out_of_range("convolutionLength: a length cannot be negative");
    }
    MultichannelWaveform result(ChannelCount(), static_cast<std::size_t>(convolutionLength));
    for (int i = 0; i < ChannelCount(); ++i) {
        std::span<float> samples = result[i];
        // The delay is a time: at another sample rate it is another number of samples.
        const std::int64_t delay = DelayAtRate(GetChannel(i).delaySamples, SampleRate(), sampleRate);
        // The impulse would fall outside the buffer, for instance a delay of 5000 samples in a
        // length of 4096, so the channel gets neither impulse nor filtering.
        if (delay < 0 || delay >= convolutionLength) {
            continue;
        }
        samples[static_cast<std::size_t>(delay)] = 1.0f;
        for (const auto& filter : FiltersOf(i)) {
            // Works in place, each filter taking the output of the one before. The clone is made
            // for the requested rate, and running it instead of the stored filter keeps this const
            // method from altering the set's own filters.
            filter->Clone(sampleRate)->Process(samples);
        }
    }
    return result;
}

} // namespace Vorlen::Format::FilterSet
