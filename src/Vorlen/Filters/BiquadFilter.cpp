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

// The zero-input recursion over count samples that are all +0, once both remembered inputs are
// +0 too. With no input the next memory is a fixed function of the current one, so once the memory
// repeats bit for bit the output repeats with that period for ever. A decaying response ends in
// such a cycle (its values become a few multiples of the smallest subnormal) after a few thousand
// samples, so the search pays off. The memory is compared with a checkpoint that moves forward at
// growing intervals (Brent's cycle search), so a period up to the interval is found within one
// interval of the start of the cycle. The interval stops growing at MaxInterval for a while, since
// the cycles seen in practice are at most a few hundred samples long and start after a few
// thousand; only a response that has not cycled by LongRun lets it grow further.
//
// Each output is computed as (-a1) y1 + (-a2) y2. With +0 inputs the literal recursion
// (((b2 x2 + b1 x1) + b0 x) - a1 y1) - a2 y2 reduces to -(a1 y1) - a2 y2, which rounds to the same
// value, since rounding is symmetric in sign; only an exact zero may differ in sign, and that case
// is computed literally. The shorter form takes one operation off the dependency chain that bounds
// the speed of the recursion.
constexpr std::size_t MaxInterval = 1024;
constexpr std::size_t LongRun = 1 << 15;

inline std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// One zero-input tail: its output buffer, memory and cycle search. The hot loops below copy the
// memory into locals and write it back only at the rare events (a checkpoint, a cycle, the end).
struct ZeroTail {
    ZeroTail(const BiquadCoefficients& c, float y1, float y2, float* p, std::size_t count, std::size_t stride)
        : c(&c), na1(-c.a1), na2(-c.a2), y1(y1), y2(y2), p(p), count(count), stride(stride),
          checkpoint1(Bits(y1)), checkpoint2(Bits(y2)) {}

    bool Done() const { return done >= count; }
    // The next sample count at which the checkpoint moves, or the end.
    std::size_t NextEvent() const { return std::min(count, checkpointAt + interval); }

    const BiquadCoefficients* c;
    float na1;
    float na2;
    float y1;
    float y2;
    float* p;
    std::size_t count;
    std::size_t stride;
    std::size_t done = 0;
    // The memory at the checkpoint, bit for bit.
    std::uint32_t checkpoint1;
    std::uint32_t checkpoint2;
    std::size_t checkpointAt = 0;
    std::size_t interval = 16;
};

// The next output from the memory (y1, y2); na1 and na2 are the negated feedback coefficients,
// passed as values so that they stay in registers while the loops store outputs.
[[gnu::always_inline]] inline float TailStep(const BiquadCoefficients* c, float na1, float na2, float y1, float y2) {
    const float y = na1 * y1 + na2 * y2;
    // A zero of either sign: tested on the bits, which the cycle search reads anyway.
    if ((Bits(y) << 1) == 0) [[unlikely]] {
        return Step(*c, 0.0f, 0.0f, 0.0f, y1, y2);
    }
    return y;
}

// The memory after `done` samples equals the one after done - period samples: the outputs from
// there on repeat the last period.
[[gnu::noinline]] void CopyPeriods(ZeroTail& t, std::size_t period) {
    std::size_t next = t.done;
    if (next < t.count) {
        if (t.stride == 1) {
            // Whole periods with doubling lengths; source and target never overlap.
            std::size_t have = period;
            while (next < t.count) {
                const std::size_t length = std::min(have, t.count - next);
                std::memcpy(t.p + next, t.p + next - have, length * sizeof(float));
                next += length;
                have *= 2;
            }
        } else {
            for (; next < t.count; ++next) {
                t.p[next * t.stride] = t.p[(next - period) * t.stride];
            }
        }
        t.y1 = t.p[(t.count - 1) * t.stride];
        t.y2 = t.p[(t.count - 2) * t.stride];
    }
    t.done = t.count;
}

// After the samples up to t.done: copies the rest when the memory has cycled, else moves the
// checkpoint when its interval is over.
inline void TailEvent(ZeroTail& t, bool cycled) {
    if (cycled) {
        CopyPeriods(t, t.done - t.checkpointAt);
    } else if (t.done == t.checkpointAt + t.interval) {
        t.checkpoint1 = Bits(t.y1);
        t.checkpoint2 = Bits(t.y2);
        t.checkpointAt = t.done;
        if (t.interval < MaxInterval || t.done > LongRun) {
            t.interval *= 2;
        }
    }
}

void RunTail(ZeroTail& t) {
    while (!t.Done()) {
        const std::size_t stop = t.NextEvent();
        float y1 = t.y1, y2 = t.y2;
        const float na1 = t.na1, na2 = t.na2;
        const BiquadCoefficients* c = t.c;
        float* p = t.p;
        const std::size_t stride = t.stride;
        const std::uint32_t checkpoint1 = t.checkpoint1, checkpoint2 = t.checkpoint2;
        std::size_t k = t.done;
        bool cycled = false;
        while (k < stop) {
            const float y = TailStep(c, na1, na2, y1, y2);
            y2 = y1;
            y1 = y;
            p[k * stride] = y;
            ++k;
            if (Bits(y1) == checkpoint1 && Bits(y2) == checkpoint2) [[unlikely]] {
                cycled = true;
                break;
            }
        }
        t.y1 = y1;
        t.y2 = y2;
        t.done = k;
        TailEvent(t, cycled);
    }
}

// Two tails in lock step while both run: their dependency chains are independent, so the
// processor overlaps them.
void RunTails(ZeroTail& a, ZeroTail& b) {
    while (!a.Done() && !b.Done()) {
        const std::size_t stop = std::min(a.NextEvent() - a.done, b.NextEvent() - b.done);
        float ay1 = a.y1, ay2 = a.y2, by1 = b.y1, by2 = b.y2;
        const float aa1 = a.na1, aa2 = a.na2, ba1 = b.na1, ba2 = b.na2;
        const BiquadCoefficients* ac = a.c;
        const BiquadCoefficients* bc = b.c;
        const std::uint32_t a1 = a.checkpoint1, a2 = a.checkpoint2, b1 = b.checkpoint1, b2 = b.checkpoint2;
        float* ap = a.p + a.done;
        float* bp = b.p + b.done;
        std::size_t k = 0;
        bool aCycled = false, bCycled = false;
        while (k < stop) {
            const float ya = TailStep(ac, aa1, aa2, ay1, ay2);
            const float yb = TailStep(bc, ba1, ba2, by1, by2);
            ay2 = ay1;
            ay1 = ya;
            by2 = by1;
            by1 = yb;
            ap[k] = ya;
            bp[k] = yb;
            ++k;
            aCycled = Bits(ay1) == a1 && Bits(ay2) == a2;
            bCycled = Bits(by1) == b1 && Bits(by2) == b2;
            if (aCycled || bCycled) [[unlikely]] {
                break;
            }
        }
        a.y1 = ay1;
        a.y2 = ay2;
        a.done += k;
        b.y1 = by1;
        b.y2 = by2;
        b.done += k;
        TailEvent(a, aCycled);
        TailEvent(b, bCycled);
    }
    RunTail(a);
    RunTail(b);
}

// The recursion over count samples that are all +0, from any memory.
void RunZeroInput(const BiquadCoefficients& c, BiquadState& s, float* p, std::size_t count, std::size_t stride) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    // After two zero inputs both remembered inputs are +0.
    std::size_t k = 0;
    for (; k < count && k < 2; ++k) {
        const float y = Step(c, 0.0f, x1, x2, y1, y2);
        x2 = x1;
        x1 = 0.0f;
        y2 = y1;
        y1 = y;
        p[k * stride] = y;
    }
    if (k < count) {
        ZeroTail tail(c, y1, y2, p + k * stride, count - k, stride);
        RunTail(tail);
        y1 = tail.y1;
        y2 = tail.y2;
    }
    s = {x1, x2, y1, y2};
}

// The first samples of an impulse response, up to the point where the remembered inputs are +0.
constexpr std::size_t ImpulseHead = 3;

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

void RunBiquadImpulse(const BiquadCoefficients& coefficients, std::span<float> response) {
    float y1 = 0.0f, y2 = 0.0f;
    RunImpulseHead(coefficients, response, y1, y2);
    if (response.size() > ImpulseHead) {
        ZeroTail tail(coefficients, y1, y2, response.data() + ImpulseHead, response.size() - ImpulseHead, 1);
        RunTail(tail);
    }
}

void RunBiquadImpulsePair(const BiquadCoefficients& first, std::span<float> firstResponse,
                          const BiquadCoefficients& second, std::span<float> secondResponse) {
    float y1 = 0.0f, y2 = 0.0f, z1 = 0.0f, z2 = 0.0f;
    RunImpulseHead(first, firstResponse, y1, y2);
    RunImpulseHead(second, secondResponse, z1, z2);
    const std::size_t firstCount = firstResponse.size() > ImpulseHead ? firstResponse.size() - ImpulseHead : 0;
    const std::size_t secondCount = secondResponse.size() > ImpulseHead ? secondResponse.size() - ImpulseHead : 0;
    ZeroTail a(first, y1, y2, firstResponse.data() + ImpulseHead, firstCount, 1);
    ZeroTail b(second, z1, z2, secondResponse.data() + ImpulseHead, secondCount, 1);
    RunTails(a, b);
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
