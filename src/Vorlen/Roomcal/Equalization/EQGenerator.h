#pragma once
// Making curves out of other data, combining several curves into one, and turning a curve into a
// minimum-phase FIR filter. Every operation returns a new curve (or sample array) and leaves its
// inputs unchanged, so all of them may run on several threads at once.
//
// Curves combined band by band (AverageRMS, Min, Max, Fade) must share one band layout; the band
// counts are checked (std::out_of_range), the frequencies are not.
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Utilities/Complex.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vorlen::Roomcal::Equalization::EQGenerator {

// One band per value at log-spaced frequencies: startFreq, then each the previous times
// 10^((log10 endFreq - log10 startFreq) / (n - 1)), the positions of Equalizer::Visualize.
Equalizer FromGraph(std::span<const float> source, double startFreq, double endFreq);

// A curve over the union of the sources' band frequencies; each band the average level (mean
// linear amplitude) of all sources there. The sources need not share frequencies.
Equalizer AverageSafe(std::span<const Equalizer> sources);
Equalizer AverageSafe(std::span<const Equalizer* const> sources);
// Per band index, 20 log10(sqrt(sum of squared amplitudes) / N); the frequencies of the last source.
Equalizer AverageRMS(std::span<const Equalizer> sources);
Equalizer AverageRMS(std::span<const Equalizer* const> sources);
// Per band index the lowest (or highest) gain, at the first source's frequencies.
Equalizer Min(std::span<const Equalizer> sources);
Equalizer Max(std::span<const Equalizer> sources);
Equalizer MinMax(std::span<const Equalizer> sources, bool min);
Equalizer MinMax(std::span<const Equalizer* const> sources, bool min);
// `low` below the transition, `high` above it, and a linear cross-fade by band index over the
// bands from transitionFreq / 2^(span/2) to transitionFreq * 2^(span/2).
Equalizer Fade(const Equalizer& low, const Equalizer& high, double transitionFreq, double transitionSpan);

// The minimum-phase FIR of `length` samples (1024 by default) whose magnitude response is the
// curve (times `gain`, or times the magnitudes of `initial`, which must hold 2 * length bins).
// The transform length 2 * length must be a power of two. Each thread keeps the work space of its
// filters of up to 65536 taps (about 2 MiB) from one call to the next, until the thread ends.
std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate);
std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate, int length);
std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate, int length, float gain);
std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate, int length, float gain,
                                  std::optional<std::span<const Vorlen::Utilities::Complex>> initial);

// The curve of an Equalizer APO line "GraphicEQ: 20 -1; 40 2" (the first token is the keyword and
// is skipped). A token that is not a number, or a frequency without its gain, raises
// Vorlen::FormatError.
Equalizer FromEqualizerAPO(std::string_view line);
Equalizer FromEqualizerAPO(std::span<const std::string> splitLine);

// Calibration curves, sorted by frequency.
// Pairs (frequency, gain) of the array; std::invalid_argument for an odd length.
Equalizer FromCalibration(std::span<const float> source);
// One band per line whose first two fields (separated by exactly one space or tab, "," or "." as
// decimal point) are numbers; every other line (headers, comments, sensitivity notes) is skipped
// and further fields (an FRD phase column) are ignored.
Equalizer FromCalibration(std::span<const std::string> lines);
// The same for a whole text, split at "\n".
Equalizer FromCalibration(std::string_view contents);
// The same for the lines of a file; Vorlen::IOError when it cannot be read.
Equalizer FromCalibrationFile(const std::filesystem::path& path);

} // namespace Vorlen::Roomcal::Equalization::EQGenerator
