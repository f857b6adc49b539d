#pragma once
// Fits a short list of peaking filters to a curve by a greedy, measured search. Every candidate
// filter is judged by what it really does: its impulse response is computed by running the biquad
// and transformed, the magnitudes are sampled at the 1024 log-spaced positions of the target, and
// the filter that leaves the smallest sum of absolute dB deviations wins.
//
// Two searches exist. The free fit chooses centre frequency, Q and gain of each band (parametric
// equalisers); the fixed grid only chooses the gain of bands at fixed frequencies and Q (graphic
// equalisers). Trial filters carry the negated gain of the band being tried, so what a trial
// leaves of the target is what remains once the band is applied.
//
// An instance serves one fit at a time and one thread; fitting channels in parallel takes one
// instance per channel. Fits are deterministic: the same settings and curve give the same filters
// on any thread.
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace Vorlen::Roomcal::Utilities {
class PeakingTrials;
}

namespace Vorlen::Roomcal::Equalization {

class PeakingEqualizer {
public:
    // The number of log-spaced positions at which target and trial responses are compared.
    static constexpr int Points = 1024;

    // Hz, top of the fitted range.
    double MaxFrequency = 16000.0;
    // Hz, bottom of the fitted range.
    double MinFrequency = 20.0;
    // dB, highest gain of an exported band.
    double MaxGain = 20.0;
    // dB, lowest gain of an exported band.
    double MinGain = -100.0;
    // dB, exported gains are multiples of it.
    double GainPrecision = 0.01;
    // Centre of the Q search.
    double StartQ = 10.0;
    // Halving steps of every search.
    int Iterations = 8;
    // Fixed-grid frequencies to move: a band whose computed frequency equals a pair's first value
    // exactly moves to the pair's second value (unless that is 0).
    std::vector<std::pair<double, double>> FreqOverrides;

    // The settings at their defaults over a copy of the curve to realise.
    explicit PeakingEqualizer(Equalizer source);
    // Copies hold the settings and the curve; a fit in progress is not part of them.
    PeakingEqualizer(const PeakingEqualizer& other);
    PeakingEqualizer& operator=(const PeakingEqualizer& other);
    ~PeakingEqualizer();

    const Equalizer& Source() const { return source; }
    // The number of bands of the source curve (filter-set creation reads the number of filters
    // to fit from it).
    int Bands() const { return static_cast<int>(source.Bands().size()); }

    // Free fit: at most `bands` filters, in the order found. An empty source gives `bands` neutral
    // filters at MinFrequency.
    std::vector<Filters::PeakingEQ> GetPeakingEQ(int sampleRate, int bands);
    // Fixed grid: band i at firstBand * 2^(i / bandsPerOctave), each one bandsPerOctave-th of an
    // octave wide; with roundFrequencies the frequencies are rounded to two significant digits
    // (halves to even). Exactly `bands` filters, fewer when Cleanup cuts a repeated last one.
    std::vector<Filters::PeakingEQ> GetPeakingEQ(int sampleRate, double firstBand, double bandsPerOctave, int bands,
                                                 bool roundFrequencies = false);

    // The error measure of the search: the magnitudes of `trial` sampled at the positions of
    // target (Points log-spaced values from MinFrequency to MaxFrequency), converted to dB (floored
    // at -100) and added to target give changedTarget; the result is the sum of the absolute
    // values of changedTarget, all in single precision.
    float BruteForceStep(const Filters::BiquadFilter& trial, std::span<const float> target,
                         std::vector<float>& changedTarget);

    // Clamps to [MinGain, MaxGain] and rounds to a multiple of GainPrecision, halves to the even
    // multiple. MaxGain below MinGain throws std::invalid_argument.
    double SnapGain(double gain) const;
    // Cuts the list before the first earlier filter that has exactly the centre frequency, gain and
    // Q of the last one; otherwise returns it unchanged.
    static std::vector<Filters::PeakingEQ> Cleanup(std::vector<Filters::PeakingEQ> results);
    // The frequency of a fixed-grid band rounded to two significant digits, halves to even.
    static double RoundFrequency(double frequency);

private:
    // A band search result: the filter, with the target already replaced by what remains.
    std::unique_ptr<Filters::PeakingEQ> BruteForceBand(std::vector<float>& target, int startPos, int stopPos);
    std::unique_ptr<Filters::PeakingEQ> BruteForceQ(std::vector<float>& target, double freq, double gain,
                                                    bool alwaysValid);
    Filters::PeakingEQ BruteForceGain(std::vector<float>& target, double freq, double q);
    void BeginFit(int sampleRate);
    void EndFit();
    void CheckGainRange() const;

    Equalizer source;
    double logMaxFreq = 0.0;
    double logMinFreq = 0.0;
    int fitSampleRate = 0;
    std::unique_ptr<Utilities::PeakingTrials> analyzer;
};

} // namespace Vorlen::Roomcal::Equalization
