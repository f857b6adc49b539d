#include "Vorlen/Filters/BiquadZeroTail.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Vorlen::Filters {

namespace {

// The cycle search, once both remembered inputs are +0. With no input the next memory is a fixed function of the current one, so once the memory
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
        return BiquadStep(*c, 0.0f, 0.0f, 0.0f, y1, y2);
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

} // namespace

void RunBiquadZeroInput(const BiquadCoefficients& c, BiquadState& s, float* p, std::size_t count, std::size_t stride) {
    float x1 = s.x1, x2 = s.x2, y1 = s.y1, y2 = s.y2;
    // After two zero inputs both remembered inputs are +0.
    std::size_t k = 0;
    for (; k < count && k < 2; ++k) {
        const float y = BiquadStep(c, 0.0f, x1, x2, y1, y2);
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

void RunBiquadZeroTail(const BiquadCoefficients& c, float y1, float y2, float* p, std::size_t count) {
    ZeroTail tail(c, y1, y2, p, count, 1);
    RunTail(tail);
}

void RunBiquadZeroTailPair(const BiquadCoefficients& first, float y1, float y2, float* firstOutput, std::size_t firstCount,
                           const BiquadCoefficients& second, float z1, float z2, float* secondOutput,
                           std::size_t secondCount) {
    ZeroTail a(first, y1, y2, firstOutput, firstCount, 1);
    ZeroTail b(second, z1, z2, secondOutput, secondCount, 1);
    RunTails(a, b);
}

} // namespace Vorlen::Filters
