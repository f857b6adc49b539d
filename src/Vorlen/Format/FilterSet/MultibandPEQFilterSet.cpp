/*
 * Produces peaking filters on a fixed row of bands in two ways: CalculateFilters fits gains to a
 * target curve, and Read rebuilds filters from an exported text. The constructors store the band
 * layout that CalculateFilters hands to the fitter; those taking a path start with zero channels
 * and let Read append one per labelled block. Gain limits, gain precision and rounding are read
 * through virtual getters, so a derived set changes the fit by overriding them.
 */
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Filters/Utilities/QFactor.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Format::FilterSet {

namespace NumberText = Utilities::NumberText;
namespace QFactor = Filters::Utilities::QFactor;
using Channels::ReferenceChannel;

// The LFE channel starts with the full band count and keeps it until SetLFEBands sets another.
MultibandPEQFilterSet::MultibandPEQFilterSet(int channels, int sampleRate, double firstBand, double bandsPerOctave,
                                             int bandCount, bool roundedBands)
    : IIRFilterSet(channels, sampleRate), lfeBands(bandCount), firstBand(firstBand), bandsPerOctave(bandsPerOctave),
      bandCount(bandCount), roundedBands(roundedBands) {}

MultibandPEQFilterSet::MultibandPEQFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate,
                                             double firstBand, double bandsPerOctave, int bandCount, bool roundedBands)
    : IIRFilterSet(channels, sampleRate), lfeBands(bandCount), firstBand(firstBand), bandsPerOctave(bandsPerOctave),
      bandCount(bandCount), roundedBands(roundedBands) {}

// Read fills only the channels, so the band layout keeps its zero defaults here.
MultibandPEQFilterSet::MultibandPEQFilterSet(const std::filesystem::path& path, int sampleRate)
    : IIRFilterSet(0, sampleRate) {
    Read(path);
}

MultibandPEQFilterSet::MultibandPEQFilterSet(const std::filesystem::path& path, int sampleRate, double firstBand,
                                             double bandsPerOctave, int bandCount, bool roundedBands)
    : IIRFilterSet(0, sampleRate), lfeBands(bandCount), firstBand(firstBand), bandsPerOctave(bandsPerOctave),
      bandCount(bandCount), roundedBands(roundedBands) {
    Read(path);
}

// Makes one pass over the lines. A "=" line opens a channel, lines with a tab add bands while it
// is open, and the first line without a tab closes it. Tab lines outside an open channel are
// ignored.
void MultibandPEQFilterSet::Read(const std::filesystem::path& path) {
    std::vector<std::string> lines = Utilities::Files::ReadAllLines(path);
    // The empty line closes a channel that runs to the end of the text.
    lines.emplace_back();

    struct Band {
        double frequency;
        double gain;
    };
    bool open = false;
    std::string label;
    std::vector<Band> bands;
    std::string previous;

    auto number = [&](std::string_view text, const std::string& line) {
        if (auto value = NumberText::ParseDouble(text, Culture())) {
            return *value;
        }
        throw FormatError("The band line \"" + line + "\" of " + path.string() + " holds no number where \"" +
                          std::string(text) + "\" stands.");
    };
    // Turns the collected bands into one channel record. The size check comes first because Q is
    // taken from the distance between neighbouring bands; with two or more, the starting value of
    // q is replaced in the first round.
    auto close = [&] {
        if (bands.size() < 2) {
            throw std::out_of_range("The channel \"" + label + "\" of " + path.string() +
                                    " has fewer than two bands, so their Q cannot be derived from their spacing.");
        }
        auto filters = std::make_shared<BiquadFilterList>();
        double q = QFactor::reference;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            if (i + 1 < bands.size()) {
                // The spacing in octaves serves as the bandwidth: 100 Hz followed by 200 Hz gives
                // log2(2) = 1 octave. The last band has no successor and keeps the q of the round
                // before.
                q = QFactor::FromBandwidth(std::log2(bands[i + 1].frequency / bands[i].frequency));
            }
            filters->push_back(std::make_unique<Filters::PeakingEQ>(SampleRate(), bands[i].frequency, q, bands[i].gain));
        }
        auto record = std::make_unique<IIRChannelData>();
        record->reference = ReferenceChannel::Unknown;
        record->name = label;
        record->filters = std::move(filters);
        channels.push_back(std::move(record));
        open = false;
    };

    for (const std::string& line : lines) {
        if (line.starts_with("=")) {
            open = true;
            // The label is the line directly above the underline, which is why previous is updated
            // after every line, whichever branch handled it.
            label = previous;
            bands.clear();
        } else if (const std::size_t tab = line.find('\t'); tab != std::string::npos) {
            if (open) {
                const std::size_t firstSpace = line.find(' ');
                const std::size_t lastSpace = line.rfind(' ');
                // A last space before the tab means the gain has no unit after it; the unsigned
                // length computed for the gain below would then wrap around.
                if (firstSpace == std::string::npos || lastSpace < tab) {
                    throw FormatError("The band line \"" + line + "\" of " + path.string() +
                                      " is not \"<frequency> Hz:<tab><gain> dB\".");
                }
                const double frequency = number(std::string_view(line).substr(0, firstSpace), line);
                // In "63 Hz:<tab>-3.20 dB" the tab is at index 6 and the last space at 12, so 5
                // characters from index 7 give "-3.20".
                const double gain = number(std::string_view(line).substr(tab + 1, lastSpace - tab - 1), line);
                bands.push_back({frequency, gain});
            }
        } else if (open) {
            close();
        }
        previous = line;
    }
}

std::vector<Filters::PeakingEQ> MultibandPEQFilterSet::CalculateFilters(
    const Roomcal::Equalization::Equalizer& targetToReach, bool lfe) const {
    Roomcal::Equalization::PeakingEqualizer fitter(targetToReach);
    fitter.MinGain = MinGain();
    fitter.MaxGain = MaxGain();
    fitter.GainPrecision = GainPrecision();
    if (freqOverrides) {
        fitter.FreqOverrides = *freqOverrides;
    }
    std::vector<Filters::PeakingEQ> filters =
        fitter.GetPeakingEQ(SampleRate(), firstBand, bandsPerOctave, lfe ? lfeBands : bandCount, RoundedBands());
    // An empty target counts as measured up to 0 Hz, so every band after the first takes over the
    // gain of the first.
    const double lastMeasured = targetToReach.Bands().empty() ? 0.0 : targetToReach.EndFrequency();
    // Ascending order lets a gain carry over several bands: with a target ending at 10 kHz, bands
    // at 12.5 and 16 kHz both end up with the gain of the 8 kHz band. The first band has no
    // predecessor and keeps its fitted gain.
    for (std::size_t i = 1; i < filters.size(); ++i) {
        if (filters[i].CenterFreq() > lastMeasured) {
            filters[i].SetGain(filters[i - 1].Gain());
        }
    }
    return filters;
}

void MultibandPEQFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    sink.WriteText(path, ExportText());
}

} // namespace Vorlen::Format::FilterSet
