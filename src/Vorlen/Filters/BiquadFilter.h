#pragma once
// Second-order IIR filters (biquads) in direct form I with single-precision coefficients and
// memory. Every member of the family shares the coefficient preparation of Reset(centerFreq, q,
// gain) and differs only in how it turns cos(w0), alpha and 1 / (1 + alpha) into coefficients.
//
// The precision of every step is fixed on purpose: the coefficients reach users' filter files
// (and a fitted filter is judged by running exactly these numbers), so they must not depend on
// the build. w0 is rounded to single precision before its sine and cosine are taken in double.
#include "Vorlen/Filters/Filter.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Vorlen::Filters {

// The family members. The values are stable: they are stored and passed around as integers.
enum class BiquadFilterType : int {
    Allpass = 0,
    Bandpass = 1,
    Highpass = 2,
    HighShelf = 3,
    Lowpass = 4,
    LowShelf = 5,
    Notch = 6,
    PeakingEQ = 7,
};

// Coefficients normalised so that a0 = 1: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct BiquadCoefficients {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;

    bool operator==(const BiquadCoefficients&) const = default;
};

// The filter memory: the last two inputs and the last two outputs.
struct BiquadState {
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
};

// Runs the direct-form-I recursion over every stride-th sample of samples from index first on, in
// place, carrying state. Each output is (((b2 x2 + b1 x1) + b0 x) - a1 y1) - a2 y2 in single
// precision. A run of exact +0 samples at the end (the tail of an impulse or of a signal followed
// by silence) is computed only until the memory repeats bit for bit; from there on the output is
// periodic and is copied, which gives the same bits as computing it.
void RunBiquad(const BiquadCoefficients& coefficients, BiquadState& state, std::span<float> samples,
               std::size_t first, std::size_t stride);

// The response of the filter with clear memory to a unit impulse, response.size() samples long:
// the bits that RunBiquad gives for an impulse, without reading the buffer first.
void RunBiquadImpulse(const BiquadCoefficients& coefficients, std::span<float> response);
// The impulse responses of two filters at once, each the bits of RunBiquadImpulse.
void RunBiquadImpulsePair(const BiquadCoefficients& first, std::span<float> firstResponse,
                          const BiquadCoefficients& second, std::span<float> secondResponse);

class BiquadFilter : public Filter {
public:
    ~BiquadFilter() override = default;

    // Builds the family member named by type; any other value throws std::out_of_range naming
    // "type".
    static std::unique_ptr<BiquadFilter> Create(BiquadFilterType type, int sampleRate, double centerFreq, double q,
                                                double gain);

    virtual BiquadFilterType Type() const = 0;

    int SampleRate() const { return sampleRate; }
    double CenterFreq() const { return centerFreq; }
    double Q() const { return q; }
    double Gain() const { return gain; }
    // Each setter recomputes the coefficients.
    void SetCenterFreq(double value) { Reset(value, q, gain); }
    void SetQ(double value) { Reset(centerFreq, value, gain); }
    void SetGain(double value) { Reset(centerFreq, q, value); }
    const BiquadCoefficients& Coefficients() const { return coefficients; }
    const BiquadState& State() const { return state; }

    // "Biquad filter at {0} Hz, Q: {1}, gain: {2} dB" in the invariant default number form.
    virtual std::string ToString() const;

    using Filter::Process;
    // channels must be at least 1 (std::invalid_argument) and channel not negative
    // (std::out_of_range).
    void Process(std::span<float> samples, int channel, int channels) override;

    // Recompute the coefficients; a missing Q is 0.7071067811865475 and a missing gain 0. The
    // filter memory is kept.
    virtual void Reset(double centerFreq);
    virtual void Reset(double centerFreq, double q);
    void Reset(double centerFreq, double q, double gain);
    // Clears the filter memory.
    void Reset();

    // A new filter of the same type and settings with clear memory, at this or another rate.
    virtual std::unique_ptr<BiquadFilter> Clone() const = 0;
    virtual std::unique_ptr<BiquadFilter> Clone(int sampleRate) const = 0;

    // Appends the filter's Equalizer APO configuration line.
    virtual void ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const = 0;

protected:
    // Members call Reset(centerFreq, q, gain) from their own constructors, where their design is
    // reachable; the base only holds the sample rate.
    explicit BiquadFilter(int sampleRate) : sampleRate(sampleRate) {}
    BiquadFilter(const BiquadFilter&) = default;
    BiquadFilter& operator=(const BiquadFilter&) = default;

    // The member's design from the shared intermediate values; divisor is 1 / (1 + alpha).
    virtual void ResetCoefficients(float cosW0, float alpha, float divisor) = 0;
    void SetCoefficients(const BiquadCoefficients& value) { coefficients = value; }

private:
    int sampleRate;
    BiquadCoefficients coefficients;
    double centerFreq = 0.0;
    double q = 0.0;
    double gain = 0.0;
    BiquadState state;
};

// 10^(gain / 40) and 10^(gain / 20) in single precision, the exponent scaled by the
// single-precision constants 0.025 and 0.05 in double arithmetic.
float GainFactor40(double gain);
float GainFactor20(double gain);

} // namespace Vorlen::Filters
