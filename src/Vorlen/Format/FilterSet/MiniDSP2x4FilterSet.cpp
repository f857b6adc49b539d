/*
 * Turns each channel's biquads into fixed-size blocks of coefficient text and hands them to an
 * export sink. The constructors do no more than settle the sample rate and pass it up the class
 * chain. On export, ExportFiles writes the root file, cuts the channel's slots into ranges from
 * the virtual Bands(), and sends each range through SaveFilters to FiltersText. A derived class
 * therefore changes its file size by overriding Bands() alone, and its number of files by
 * overriding ExportFiles.
 */
#include "Vorlen/Format/FilterSet/MiniDSP2x4FilterSet.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
using Channels::ReferenceChannel;

namespace {

// Lines per filter: "biquadN," and the five coefficients.
constexpr int linesPerFilter = 6;

// A coefficient exactly: the single-precision value in the double default form (15 significant
// digits), which reads back as the same float. The float's own default form keeps 7 digits, and a
// bass biquad at 96 kHz has its poles a few 1e-4 from the unit circle: an error of 5e-7 in a
// coefficient moved the response of exported sets by several dB (a set whose coefficients boost at
// most 6.3 dB read back as 9.9 dB at 33 Hz).
std::string Exact(float coefficient) {
    return NumberText::Format(static_cast<double>(coefficient));
}

} // namespace

MiniDSP2x4FilterSet::MiniDSP2x4FilterSet(int channels) : IIRFilterSet(channels, processorSampleRate) {}
MiniDSP2x4FilterSet::MiniDSP2x4FilterSet(const std::vector<ReferenceChannel>& channels)
    : IIRFilterSet(channels, processorSampleRate) {}
// The rate only goes to the base class. FiltersText writes the coefficients as the filters hold
// them, so the filters must already be designed for this rate.
MiniDSP2x4FilterSet::MiniDSP2x4FilterSet(int channels, int sampleRate) : IIRFilterSet(channels, sampleRate) {}
MiniDSP2x4FilterSet::MiniDSP2x4FilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : IIRFilterSet(channels, sampleRate) {}

MiniDSP2x4HDFilterSet::MiniDSP2x4HDFilterSet(int channels) : MiniDSP2x4FilterSet(channels) {}
MiniDSP2x4HDFilterSet::MiniDSP2x4HDFilterSet(const std::vector<ReferenceChannel>& channels)
    : MiniDSP2x4FilterSet(channels) {}

MiniDSP2x4FilterSetLite::MiniDSP2x4FilterSetLite(int channels) : MiniDSP2x4FilterSet(channels) {}
MiniDSP2x4FilterSetLite::MiniDSP2x4FilterSetLite(const std::vector<ReferenceChannel>& channels)
    : MiniDSP2x4FilterSet(channels) {}
MiniDSP2x4FilterSetLite::MiniDSP2x4FilterSetLite(int channels, int sampleRate)
    : MiniDSP2x4FilterSet(channels, sampleRate) {}
MiniDSP2x4FilterSetLite::MiniDSP2x4FilterSetLite(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : MiniDSP2x4FilterSet(channels, sampleRate) {}

MiniDSP2x4HDFilterSetLite::MiniDSP2x4HDFilterSetLite(int channels) : MiniDSP2x4FilterSetLite(channels) {}
MiniDSP2x4HDFilterSetLite::MiniDSP2x4HDFilterSetLite(const std::vector<ReferenceChannel>& channels)
    : MiniDSP2x4FilterSetLite(channels) {}
MiniDSP2x4HDFilterSetLite::MiniDSP2x4HDFilterSetLite(int channels, int sampleRate)
    : MiniDSP2x4FilterSetLite(channels, sampleRate) {}
MiniDSP2x4HDFilterSetLite::MiniDSP2x4HDFilterSetLite(const std::vector<ReferenceChannel>& channels, int sampleRate)
    : MiniDSP2x4FilterSetLite(channels, sampleRate) {}

// processorSampleRate here is this class's own 48000, which hides the inherited 96000. The rate
// has to be passed explicitly, because the one-argument base constructor would end up at 96000.
MiniDSPDDRC88AFilterSet::MiniDSPDDRC88AFilterSet(int channels)
    : MiniDSP2x4HDFilterSetLite(channels, processorSampleRate) {}
MiniDSPDDRC88AFilterSet::MiniDSPDDRC88AFilterSet(const std::vector<ReferenceChannel>& channels)
    : MiniDSP2x4HDFilterSetLite(channels, processorSampleRate) {}

// With 7 filters, from 5 and to 10, end is 7: filters 5 and 6 become biquad1 and biquad2, and the
// three unused slots become 3 * 6 = 18 empty lines. Filters at index `to` or beyond are left out.
std::string MiniDSP2x4FilterSet::FiltersText(const BiquadFilterList& filters, int from, int to) {
    const int slots = std::max(to - from, 0);
    const int first = std::max(from, 0);
    const int end = std::min(static_cast<int>(filters.size()), to);
    std::string text;
    int written = 0;
    for (int i = first; i < end; ++i) {
        const Filters::BiquadCoefficients& c = filters[static_cast<std::size_t>(i)]->Coefficients();
        // Counts from 1 in each file, whatever `from` is, so the second block of a channel starts
        // at biquad1 again.
        ++written;
        text += NumberText::Compose("biquad{0},", written) + "\n";
        text += "b0=" + Exact(c.b0) + ",\n";
        text += "b1=" + Exact(c.b1) + ",\n";
        text += "b2=" + Exact(c.b2) + ",\n";
        text += "a1=" + Exact(-c.a1) + ",\n";
        // The comma separates a filter from the next one, so the last filter written in the file
        // goes without it, even when empty slots follow.
        text += "a2=" + Exact(-c.a2) + (i + 1 < end ? ",\n" : "\n");
    }
    // The difference is never negative, since the loop covers at most to - from filters and none
    // for a reversed range; the cast to an unsigned size relies on that.
    text.append(static_cast<std::size_t>((slots - written) * linesPerFilter), '\n');
    return text;
}

void MiniDSP2x4FilterSet::SaveFilters(const BiquadFilterList& filters, int from, int to,
                                      const std::filesystem::path& path, ExportSink& sink) const {
    sink.WriteText(path, FiltersText(filters, from, to));
}

void MiniDSP2x4FilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "txt", sink);
    const std::string base = BaseName(path);
    // 5 for the 10 slots of the 2x4, 10 for the 20 of the HD. A channel with no more than `half`
    // filters still gets its output file, made of empty lines only.
    const int half = Bands() / 2;
    for (int i = 0; i < ChannelCount(); ++i) {
        const std::string label = GetLabel(i);
        SaveFilters(FiltersOf(i), 0, half, CompanionPath(path, base + " " + label + " input.txt"), sink);
        SaveFilters(FiltersOf(i), half, Bands(), CompanionPath(path, base + " " + label + " output.txt"), sink);
    }
}

void MiniDSP2x4FilterSetLite::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    CreateRootFile(path, "txt", sink);
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        SaveFilters(FiltersOf(i), 0, Bands(), CompanionPath(path, base + " " + GetLabel(i) + ".txt"), sink);
    }
}

} // namespace Vorlen::Format::FilterSet
