#include "Vorlen/Filters/BiquadFilter.h"

#include "Vorlen/Filters/Allpass.h"
#include "Vorlen/Filters/Bandpass.h"
#include "Vorlen/Filters/Highpass.h"
#include "Vorlen/Filters/HighShelf.h"
#include "Vorlen/Filters/Lowpass.h"
#include "Vorlen/Filters/LowShelf.h"
#include "Vorlen/Filters/Notch.h"
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Filters/Utilities/QFactor.h"
#include "Vorlen/Utilities/NumberText.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace Vorlen::Filters {

using Vorlen::Utilities::NumberText::Compose;

namespace {

// 2 pi in single precision, as the coefficient preparation has always used it.
constexpr double TwoPi = 6.2831854820251465;

inline float Step(const BiquadCoefficients& c, float x, float x1, float x2, float y1, float y2) {
    return c.b2 * x2 + c.b1 * x1 + c.b0 * x - c.a1 * y1 - c.a2 * y2;
}

void RunPlain(const BiquadCoefficients& c, BiquadState& s, float* p, std::size_t count, std::size_t stride) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    for (std::size_t k = 0; k < count; ++k) {
        float& sample = p[k * stride];
        const float x = sample;
        const float y = Step(c, x, x1, x2, y1, y2);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        sample = y;
    }
    s = {x1, x2, y1, y2};
}

inline std::uint64_t OutputBits(float y1, float y2) {
    return (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(y1)) << 32) | std::bit_cast<std::uint32_t>(y2);
}

// The zero-input recursion over count samples that are all +0. With no input the next memory is
// a fixed function of the current one, so once the memory repeats bit for bit the output repeats
// with that period for ever. A decaying response ends in such a cycle (its values become a few
// multiples of the smallest subnormal) after a few thousand samples, so the search pays off
// quickly. The memory is compared with a checkpoint that moves forward at growing intervals
// (Brent's cycle search), so a period up to the interval is found within one interval of the
// start of the cycle. The interval stops growing at MaxInterval for a while, since the cycles seen
// in practice are at most a few hundred samples long and start after a few thousand; only a
// response that has not cycled by LongRun lets it grow further.
constexpr std::size_t MaxInterval = 1024;
constexpr std::size_t LongRun = 1 << 15;

void RunZeroInput(const BiquadCoefficients& c, BiquadState& s, float* p, std::size_t count, std::size_t stride) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    // After two zero inputs both remembered inputs are +0, so from there on the outputs alone
    // describe the memory.
    const std::size_t settle = 2;
    std::size_t k = 0;
    for (; k < count && k < settle; ++k) {
        const float y = Step(c, 0.0f, x1, x2, y1, y2);
        x2 = x1;
        x1 = 0.0f;
        y2 = y1;
        y1 = y;
        p[k * stride] = y;
    }
    std::uint64_t checkpoint = OutputBits(y1, y2);
    std::size_t checkpointAt = k;
    std::size_t interval = 16;
    for (; k < count; ++k) {
        const float y = Step(c, 0.0f, x1, x2, y1, y2);
        x2 = x1;
        x1 = 0.0f;
        y2 = y1;
        y1 = y;
        p[k * stride] = y;
        const std::uint64_t now = OutputBits(y1, y2);
        if (now == checkpoint) {
            // Memory after sample k equals the memory after sample checkpointAt - 1.
            const std::size_t period = k + 1 - checkpointAt;
            std::size_t next = k + 1;
            if (stride == 1) {
                // Copy whole periods with doubling lengths; source and target never overlap.
                std::size_t have = period;
                while (next < count) {
                    const std::size_t length = std::min(have, count - next);
                    std::memcpy(p + next, p + next - have, length * sizeof(float));
                    next += length;
                    have *= 2;
                    have = have - (have % period);
                }
            } else {
                for (; next < count; ++next) {
                    p[next * stride] = p[(next - period) * stride];
                }
            }
            y1 = p[(count - 1) * stride];
            y2 = p[(count - 2) * stride];
            break;
        }
        if (k + 1 - checkpointAt == interval) {
            checkpoint = now;
            checkpointAt = k + 1;
            if (interval < MaxInterval || k > LongRun) {
                interval *= 2;
            }
        }
    }
    s = {x1, x2, y1, y2};
}

} // namespace

void RunBiquad(const BiquadCoefficients& coefficients, BiquadState& state, std::span<float> samples,
               std::size_t first, std::size_t stride) {
    const std::size_t n = samples.size();
    if (first >= n || stride == 0) {
        return;
    }
    float* p = samples.data() + first;
    const std::size_t count = (n - 1 - first) / stride + 1;
    // Everything up to the last sample that is not +0 runs the plain recursion.
    std::size_t live = count;
    if (stride == 1) {
        // Whole blocks of +0 are found with a vectorisable OR over their bits.
        constexpr std::size_t block = 64;
        while (live >= block) {
            std::uint32_t bits = 0;
            for (std::size_t i = live - block; i < live; ++i) {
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
    RunPlain(coefficients, state, p, live, stride);
    if (live < count) {
        RunZeroInput(coefficients, state, p + live * stride, count - live, stride);
    }
}

float GainFactor40(double gain) {
    return static_cast<float>(std::pow(10.0, gain * static_cast<double>(0.025f)));
}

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
    RunBiquad(coefficients, state, samples, static_cast<std::size_t>(channel), static_cast<std::size_t>(channels));
}

void BiquadFilter::Reset(double centerFreq) {
    Reset(centerFreq, Utilities::QFactor::reference, 0.0);
}

void BiquadFilter::Reset(double centerFreq, double q) {
    Reset(centerFreq, q, 0.0);
}

void BiquadFilter::Reset(double centerFreq, double q, double gain) {
    this->centerFreq = centerFreq;
    this->q = q;
    this->gain = gain;
    const float w0 = static_cast<float>(centerFreq * TwoPi / static_cast<double>(sampleRate));
    const double sine = std::sin(static_cast<double>(w0));
    const double cosine = std::cos(static_cast<double>(w0));
    const float alpha = static_cast<float>(sine / (2.0 * q));
    const float cosW0 = static_cast<float>(cosine);
    const float divisor = 1.0f / (1.0f + alpha);
    ResetCoefficients(cosW0, alpha, divisor);
}

void BiquadFilter::Reset() {
    state = {};
}

} // namespace Vorlen::Filters
