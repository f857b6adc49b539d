/*
 * Runs second-order recursive filters over float samples in place and prepares the values their
 * coefficients are built from. Settings enter through Reset, which derives shared intermediates
 * and hands them to the concrete type's ResetCoefficients; Process then feeds coefficients and
 * state to RunBiquad. That function splits the signal into a live part, computed sample by sample,
 * and a trailing run of +0, passed to the zero-input code with the state carried across. The
 * impulse functions skip the scan, since they know where the zeros begin. Coefficients must be set
 * before processing, and state persists between calls until the argument-free Reset.
 */
#include "Vorlen/Filters/BiquadFilter.h"

#include "Vorlen/Filters/Allpass.h"
#include "Vorlen/Filters/Bandpass.h"
#include "Vorlen/Filters/BiquadZeroTail.h"
#include "Vorlen/Filters/Highpass.h"
#include "Vorlen/Filters/HighShelf.h"
#include "Vorlen/Filters/Lowpass.h"
#include "Vorlen/Filters/LowShelf.h"
#include "Vorlen/Filters/Notch.h"
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Filters/Utilities/QFactor.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Vorlen::Filters {

using Vorlen::Utilities::NumberText::Compose;

namespace {

// 2 pi in single precision, as the coefficient preparation has always used it.
constexpr double TwoPi = 6.2831854820251465;

// Works on local copies of the memory and writes them back once at the end; a count of 0 leaves
// the state unchanged.
void RunPlain(const BiquadCoefficients& c, BiquadState& s, float* p, std::size_t count, std::size_t stride) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (std::size_t k = 0; k < count; ++k) {
        float& sample = p[k * stride];
        const float x = sample;
        const float y = BiquadStep(c, x, x1, x2, y1, y2);
        // The older value must move first: assigning x1 before x2 would lose the previous input.
        // The outputs follow the same order.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }
    s = {x1, x2, y1, y2};
}

// The first samples of an impulse response, up to the point where the remembered inputs are +0.
constexpr std::size_t ImpulseHead = 3;

// Writes 1, 0, 0 into the buffer and filters it in place. After three steps the 1 has left both
// remembered inputs, so y1 (response[2]) and y2 (response[1]) are all the tail needs.
void RunImpulseHead(const BiquadCoefficients& c, std::span<float> response, float& y1, float& y2) {
    BiquadState state;
    const std::size_t head = std::min(response.size(), ImpulseHead);
    for (std::size_t k = 0; k < head; ++k) {
        response[k] = k == 0 ? 1.0f : 0.0f;
    }
    RunPlain(c, state, response.data(), head, 1);
    y1 = state.y1;
    y2 = state.y2;
}

} // namespace

void RunBiquad(const BiquadCoefficients& coefficients, BiquadState& state, std::span<float> samples,
               std::size_t first, std::size_t stride) {
    const std::size_t n = samples.size();
    // Also protects the count below: first >= n would wrap the unsigned subtraction, and a zero
    // stride would divide by zero.
    if (first >= n || stride == 0) {
        return;
    }
    float* p = samples.data() + first;
    // For 10 samples, first 1 and stride 4 this is 8 / 4 + 1 = 3: indices 1, 5 and 9.
    const std::size_t count = (n - 1 - first) / stride + 1;
    // Everything up to the last sample that is not +0 runs the plain recursion.
    std::size_t live = count;
    if (stride == 1) {
        // Whole blocks of +0 are found with a vectorisable OR over their bits.
        constexpr std::size_t block = 64;
        // With 200 samples whose last non-zero is at index 70, live drops to 136, then 72; the
        // block 8 to 71 stops it, and the loop below ends at 71.
        while (live >= block) {
            std::uint32_t bits = 0;
            for (std::size_t i = live - block; i < live; ++i) {
                // Comparing bits keeps -0 in the live part, because its sign bit is set; the
                // zero-input code expects exactly +0.
                bits |= std::bit_cast<std::uint32_t>(p[i]);
            }
            if (bits != 0) {
                break;
            }
            live -= block;
        }
    }
    while (live > 0 && std::bit_cast<std::uint32_t>(p[(live - 1) * stride]) == 0) {
        --live;
    }
    // An all-zero buffer gives live = 0, so this does nothing and the zero-input run still writes
    // the ringing left in state.
    RunPlain(coefficients, state, p, live, stride);
    if (live < count) {
        RunBiquadZeroInput(coefficients, state, p + live * stride, count - live, stride);
    }
}

void RunBiquadImpulse(const BiquadCoefficients& coefficients, std::span<float> response) {
    float y1 = 0.0f, y2 = 0.0f;
    RunImpulseHead(coefficients, response, y1, y2);
    if (response.size() > ImpulseHead) {
        RunBiquadZeroTail(coefficients, y1, y2, response.data() + ImpulseHead, response.size() - ImpulseHead);
    }
}

void RunBiquadImpulsePair(const BiquadCoefficients& first, std::span<float> firstResponse,
                          const BiquadCoefficients& second, std::span<float> secondResponse) {
    float y1 = 0.0f, y2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    RunImpulseHead(first, firstResponse, y1, y2);
    RunImpulseHead(second, secondResponse, z1, z2);
    // Sizes are unsigned, so a response of 2 samples would wrap to a huge count without this test.
    const std::size_t firstCount = firstResponse.size() > ImpulseHead ? firstResponse.size() - ImpulseHead : 0;
    const std::size_t secondCount = secondResponse.size() > ImpulseHead ? secondResponse.size() - ImpulseHead : 0;
    RunBiquadZeroTailPair(first, y1, y2, firstResponse.data() + ImpulseHead, firstCount, second, z1, z2,
                          secondResponse.data() + ImpulseHead, secondCount);
}

// A gain of 6 dB gives about 1.41.
float GainFactor40(double gain) {
    return static_cast<float>(std::pow(10.0, gain * static_cast<double>(0.025f)));
}

// A gain of 6 dB gives about 2.0.
float GainFactor20(double gain) {
    return static_cast<float>(std::pow(10.0, gain * static_cast<double>(0.05f)));
}

std::unique_ptr<BiquadFilter> BiquadFilter::Create(BiquadFilterType type, int sampleRate, double centerFreq, double q,
                                                   double gain) {
    switch (type) {
    case BiquadFilterType::Allpass:
        return std::make_unique<Allpass>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::Bandpass:
        return std::make_unique<Bandpass>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::Highpass:
        return std::make_unique<Highpass>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::HighShelf:
        return std::make_unique<HighShelf>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::Lowpass:
        return std::make_unique<Lowpass>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::LowShelf:
        return std::make_unique<LowShelf>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::Notch:
        return std::make_unique<Notch>(sampleRate, centerFreq, q, gain);
    case BiquadFilterType::PeakingEQ:
        return std::make_unique<PeakingEQ>(sampleRate, centerFreq, q, gain);
    }
    // Reached when an integer outside 0 to 7 was cast to the enum.
    throw std::out_of_range(Compose("type: {0} is not a biquad filter type.", static_cast<int>(type)));
}

std::string BiquadFilter::ToString() const {
    return Compose("Biquad filter at {0} Hz, Q: {1}, gain: {2} dB", centerFreq, q, gain);
}

void BiquadFilter::Process(std::span<float> samples, int channel, int channels) {
    if (channels < 1) {
        throw std::invalid_argument(Compose("channels must be at least 1, was {0}.", channels));
    }
    if (channel < 0) {
        throw std::out_of_range(Compose("channel must not be negative, was {0}.", channel));
    }
    // The checks above must precede these casts, which would turn a negative int into a huge index
    // or stride.
    RunBiquad(coefficients, state, samples, static_cast<std::size_t>(channel), static_cast<std::size_t>(channels));
}

// The stored Q and gain are replaced, not kept; SetCenterFreq is the call that preserves them.
void BiquadFilter::Reset(double centerFreq) {
    Reset(centerFreq, Utilities::QFactor::reference, 0.0);
}

void BiquadFilter::Reset(double centerFreq, double q) {
    Reset(centerFreq, q, 0.0);
}

void BiquadFilter::Reset(double centerFreq, double q, double gain) {
    this->centerFreq = centerFreq;
    this->q = q;
    // Stored before ResetCoefficients runs, because that call receives no gain argument and an
    // override can only read the field through Gain().
    this->gain = gain;
    const float w0 = static_cast<float>(centerFreq * TwoPi / static_cast<double>(sampleRate));
    const double sine = std::sin(static_cast<double>(w0));
    const double cosine = std::cos(static_cast<double>(w0));
    // At 48000 Hz, a centre of 12000 Hz and Q 0.7071, w0 is about 1.5708, so alpha is about
    // 0.7071, cosW0 nearly 0 and divisor about 0.5858.
    const float alpha = static_cast<float>(sine / (2.0 * q));
    const float cosW0 = static_cast<float>(cosine);
    const float divisor = 1.0f / (1.0f + alpha);
    ResetCoefficients(cosW0, alpha, divisor);
}

// Coefficients and settings stay, so the next Process call starts as if after silence.
void BiquadFilter::Reset() {
    state = {};
}

} // namespace Vorlen::Filters
