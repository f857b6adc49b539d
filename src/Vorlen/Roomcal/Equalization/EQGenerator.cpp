#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Text.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/Measurements.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlen::Roomcal::Equalization::EQGenerator {

namespace NumberText = Utilities::NumberText;

namespace {

std::vector<const Equalizer*> Pointers(std::span<const Equalizer> sources) {
    std::vector<const Equalizer*> result;
    result.reserve(sources.size());
    for (const Equalizer& source : sources) {
        result.push_back(&source);
    }
    return result;
}

void CheckSources(std::span<const Equalizer* const> sources) {
    if (sources.empty()) {
        throw std::out_of_range("The parameter sources holds no curve.");
    }
    std::size_t count = sources[0]->Bands().size();
    for (const Equalizer* source : sources) {
        if (source->Bands().size() != count) {
            throw std::out_of_range("The parameter sources holds curves of different band counts.");
        }
    }
}

std::string CommaAsPoint(std::string_view text) {
    std::string result(text);
    std::replace(result.begin(), result.end(), ',', '.');
    return result;
}

// The first two fields of a calibration line, split at every single space or tab.
std::optional<Band> ParseCalibrationLine(std::string_view line) {
    line = Vorlen::Utilities::Text::Trim(line);
    std::string_view fields[2];
    std::size_t found = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size() && found < 2; ++i) {
        if (i == line.size() || line[i] == ' ' || line[i] == '\t') {
            fields[found++] = line.substr(start, i - start);
            start = i + 1;
        }
    }
    if (found < 2) {
        return std::nullopt;
    }
    auto frequency = NumberText::ParseDouble(CommaAsPoint(fields[0]), NumberText::NumberStyle::Any);
    auto gain = NumberText::ParseDouble(CommaAsPoint(fields[1]), NumberText::NumberStyle::Any);
    if (!frequency || !gain) {
        return std::nullopt;
    }
    return Band(*frequency, *gain);
}

// Work space of the minimum-phase filters. An export makes one long filter per channel, and fresh
// memory costs a page fault per 4 KiB every time it is first written, so each thread keeps the
// spectrum and the transform's work space of its filters of up to KeptTransformLength points
// between calls (about 2 MiB at most, until the thread ends). Longer filters, and a call made
// while the thread's space is in use, get space of their own. New space is zero-filled front to
// back (the transforms run measurably slower on memory first touched in their scattered order);
// space that is reused is not cleared again, since every value is written before it is read.
constexpr std::size_t KeptTransformLength = std::size_t{1} << 17;

struct KeptScratch {
    Utilities::FFTCache::ScratchArray spectrum;
    Utilities::FFTCache::ScratchArray work;
    bool inUse = false;
};

thread_local KeptScratch keptScratch;

class ConvolutionScratch {
public:
    explicit ConvolutionScratch(std::size_t transformLength) {
        if (transformLength <= KeptTransformLength && !keptScratch.inUse) {
            scratch = &keptScratch;
            keptScratch.inUse = true;
        }
        try {
            Size(scratch->spectrum, transformLength);
            Size(scratch->work, transformLength + Utilities::FFTCache::WorkSlack);
        } catch (...) {
            Release();
            throw;
        }
    }
    ~ConvolutionScratch() { Release(); }
    ConvolutionScratch(const ConvolutionScratch&) = delete;
    ConvolutionScratch& operator=(const ConvolutionScratch&) = delete;

    std::span<Utilities::Complex> Spectrum() { return scratch->spectrum; }
    Utilities::FFTCache::ScratchArray& Work() { return scratch->work; }

private:
    static void Size(Utilities::FFTCache::ScratchArray& array, std::size_t length) {
        if (array.capacity() < length) {
            Utilities::FFTCache::ScratchArray fresh;
            fresh.assign(length, Utilities::Complex{});
            array.swap(fresh);
        } else {
            array.resize(length); // within the capacity: nothing is allocated or copied
        }
    }
    void Release() {
        if (scratch == &keptScratch) {
            keptScratch.inUse = false;
        }
    }
    KeptScratch own;
    KeptScratch* scratch = &own;
};

// A transform cache over the given work space. Its twiddle references are its own and go with
// it. The per-level scratch of the literal recursion, which the production transform never uses,
// is made only if something asks for it.
class ConvolutionCache final : public Utilities::FFTCache {
public:
    ConvolutionCache(int size, ScratchArray& work) : FFTCache(size, OwnScratch{}), work(work) {}
    ScratchTable& Even() override {
        MakeLevelScratch();
        return even;
    }
    ScratchTable& Odd() override {
        MakeLevelScratch();
        return odd;
    }
    ScratchArray& Work() override { return work; }

private:
    void MakeLevelScratch() {
        if (even[0].empty()) {
            for (int i = 0; i < LevelCount(); ++i) {
                even[i].resize(std::size_t{1} << i);
                odd[i].resize(std::size_t{1} << i);
            }
        }
    }
    ScratchArray& work;
    ScratchTable even;
    ScratchTable odd;
};

} // namespace

Equalizer FromGraph(std::span<const float> source, double startFreq, double endFreq) {
    std::vector<Band> bands;
    bands.reserve(source.size());
    double step = std::pow(10.0, (std::log10(endFreq) - std::log10(startFreq)) / (static_cast<double>(source.size()) - 1));
    double frequency = startFreq;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (i > 0) {
            frequency *= step;
        }
        bands.emplace_back(frequency, source[i]);
    }
    return Equalizer(std::move(bands), true);
}

Equalizer AverageSafe(std::span<const Equalizer> sources) {
    auto pointers = Pointers(sources);
    return AverageSafe(std::span<const Equalizer* const>(pointers));
}

Equalizer AverageSafe(std::span<const Equalizer* const> sources) {
    // 0.05 taken in single precision.
    constexpr double tenth = 0.05000000074505806;
    static_assert(tenth == static_cast<double>(0.05f));
    double inverseCount = 1.0 / static_cast<double>(sources.size());
    std::size_t total = 0;
    for (const Equalizer* source : sources) {
        total += source->Bands().size();
    }
    std::vector<Band> bands;
    bands.reserve(total);
    for (const Equalizer* source : sources) {
        for (const Band& band : source->Bands()) {
            double sum = 0.0;
            for (const Equalizer* other : sources) {
                sum += std::pow(10.0, (*other)[band.Frequency] * tenth);
            }
            bands.emplace_back(band.Frequency, 20.0 * std::log10(inverseCount * sum));
        }
    }
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.CompareTo(b) < 0; });
    bands.erase(std::unique(bands.begin(), bands.end()), bands.end());
    return Equalizer(std::move(bands), true);
}

Equalizer AverageRMS(std::span<const Equalizer> sources) {
    auto pointers = Pointers(sources);
    return AverageRMS(std::span<const Equalizer* const>(pointers));
}

Equalizer AverageRMS(std::span<const Equalizer* const> sources) {
    CheckSources(sources);
    double inverseCount = 1.0 / static_cast<double>(sources.size());
    const auto& frequencies = sources.back()->Bands();
    std::size_t count = sources[0]->Bands().size();
    std::vector<Band> bands;
    bands.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double sum = 0.0;
        for (const Equalizer* source : sources) {
            double amplitude = std::pow(10.0, source->Bands()[i].Gain * 0.05);
            sum += amplitude * amplitude;
        }
        bands.emplace_back(frequencies[i].Frequency, 20.0 * std::log10(std::sqrt(sum) * inverseCount));
    }
    return Equalizer(std::move(bands), true);
}

Equalizer Min(std::span<const Equalizer> sources) {
    return MinMax(sources, true);
}

Equalizer Max(std::span<const Equalizer> sources) {
    return MinMax(sources, false);
}

Equalizer MinMax(std::span<const Equalizer> sources, bool min) {
    auto pointers = Pointers(sources);
    return MinMax(std::span<const Equalizer* const>(pointers), min);
}

Equalizer MinMax(std::span<const Equalizer* const> sources, bool min) {
    CheckSources(sources);
    const auto& first = sources[0]->Bands();
    std::vector<Band> bands;
    bands.reserve(first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        double value = min ? 1.7976931348623157e308 : -1.7976931348623157e308;
        for (const Equalizer* source : sources) {
            double gain = source->Bands()[i].Gain;
            if (min ? gain < value : gain > value) {
                value = gain;
            }
        }
        bands.emplace_back(first[i].Frequency, value);
    }
    return Equalizer(std::move(bands), true);
}

Equalizer Fade(const Equalizer& low, const Equalizer& high, double transitionFreq, double transitionSpan) {
    double k = std::pow(2.0, transitionSpan * 0.5);
    auto [n, m] = low.GetBandLimits(transitionFreq / k, transitionFreq * k);
    if (n == -1) {
        return high.Clone();
    }
    const auto& lowBands = low.Bands();
    const auto& highBands = high.Bands();
    auto first = static_cast<std::size_t>(n);
    auto last = static_cast<std::size_t>(m);
    if (highBands.size() != lowBands.size()) {
        throw std::out_of_range("The parameters low and high have different band counts.");
    }
    std::vector<Band> bands;
    bands.reserve(highBands.size());
    bands.insert(bands.end(), lowBands.begin(), lowBands.begin() + n);
    for (std::size_t i = first; i < last; ++i) {
        float t = static_cast<float>(i - first) / static_cast<float>(last - first);
        double lowGain = lowBands[i].Gain;
        bands.emplace_back(lowBands[i].Frequency, lowGain + (highBands[i].Gain - lowGain) * t);
    }
    bands.insert(bands.end(), highBands.begin() + m, highBands.end());
    return Equalizer(std::move(bands), true);
}

std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate) {
    return GetConvolution(eq, sampleRate, 1024, 1.0f, std::nullopt);
}

std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate, int length) {
    return GetConvolution(eq, sampleRate, length, 1.0f, std::nullopt);
}

std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate, int length, float gain) {
    return GetConvolution(eq, sampleRate, length, gain, std::nullopt);
}

std::vector<float> GetConvolution(const Equalizer& eq, int sampleRate, int length, float gain,
                                  std::optional<std::span<const Utilities::Complex>> initial) {
    using Utilities::Complex;
    if (length <= 0 || length > (1 << 29)) {
        throw std::out_of_range("The parameter length must be between 1 and 2^29.");
    }
    const std::size_t transformLength = 2 * static_cast<std::size_t>(length);
    if (initial && initial->size() < transformLength) {
        throw std::out_of_range("The parameter initial must hold 2 * length bins.");
    }
    // The wanted magnitude: flat `gain`, or the magnitudes of `initial` times `gain`, shaped by the
    // curve. Apply reads bins 0..L/2 and writes the upper half as their mirror image (so the
    // response is real), so only the lower half is filled here.
    ConvolutionScratch scratch(transformLength);
    std::span<Complex> spectrum = scratch.Spectrum();
    for (std::size_t i = 0; i <= transformLength / 2; ++i) {
        spectrum[i] = Complex(initial ? (*initial)[i].Magnitude() * gain : gain, 0.0f);
    }
    eq.Apply(spectrum, sampleRate);
    std::vector<float> taps(static_cast<std::size_t>(length));
    {
        // A cache of our own: calls may run on several threads at once. Its native handle (if any)
        // and its twiddle references go when this scope ends, also by an exception.
        ConvolutionCache cache(static_cast<int>(transformLength), scratch.Work());
        struct Release {
            Utilities::FFTCache& cache;
            ~Release() { cache.Dispose(); }
        } release{cache};
        // The minimum-phase spectrum and its inverse transform, of which the first half is kept.
        Utilities::Measurements::MinimumPhaseImpulse(spectrum, cache, taps);
    }
    return taps;
}

Equalizer FromEqualizerAPO(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            if (i > start) {
                tokens.emplace_back(line.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return FromEqualizerAPO(std::span<const std::string>(tokens));
}

Equalizer FromEqualizerAPO(std::span<const std::string> splitLine) {
    std::vector<float> values;
    for (std::size_t i = 1; i < splitLine.size(); ++i) {
        std::string_view token = splitLine[i];
        if (!token.empty() && token.back() == ';') {
            token.remove_suffix(1);
        }
        auto value = NumberText::ParseFloat(CommaAsPoint(token), NumberText::NumberStyle::Float);
        if (!value) {
            throw FormatError("The Equalizer APO value \"" + splitLine[i] + "\" is not a number.");
        }
        values.push_back(*value);
    }
    if (values.size() % 2 != 0) {
        throw FormatError("The Equalizer APO line ends with a frequency that has no gain.");
    }
    return FromCalibration(std::span<const float>(values));
}

Equalizer FromCalibration(std::span<const float> source) {
    if (source.size() % 2 != 0) {
        throw std::invalid_argument("The parameter source must hold (frequency, gain) pairs.");
    }
    std::vector<Band> bands;
    bands.reserve(source.size() / 2);
    for (std::size_t i = 0; i < source.size(); i += 2) {
        bands.emplace_back(source[i], source[i + 1]);
    }
    return Equalizer(std::move(bands), false);
}

Equalizer FromCalibration(std::span<const std::string> lines) {
    std::vector<Band> bands;
    for (const std::string& line : lines) {
        if (auto band = ParseCalibrationLine(line)) {
            bands.push_back(*band);
        }
    }
    return Equalizer(std::move(bands), false);
}

Equalizer FromCalibration(std::string_view contents) {
    // A downloaded or picked file may start with a byte-order mark, which is not part of its first
    // line.
    contents = Utilities::Text::WithoutByteOrderMark(contents);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= contents.size(); ++i) {
        if (i == contents.size() || contents[i] == '\n') {
            lines.emplace_back(contents.substr(start, i - start));
            start = i + 1;
        }
    }
    return FromCalibration(std::span<const std::string>(lines));
}

Equalizer FromCalibrationFile(const std::filesystem::path& path) {
    auto lines = Utilities::Files::ReadAllLines(path);
    return FromCalibration(std::span<const std::string>(lines));
}

} // namespace Vorlen::Roomcal::Equalization::EQGenerator
