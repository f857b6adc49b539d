#pragma once
// An exact running sum of doubles. Values are added into a fixed-point accumulator wide enough for
// every finite double, so adding and removing are exact and Value() is the true sum rounded once
// to the nearest double (ties to even). A sliding window can therefore add values as they enter
// and remove them as they leave without the drift of a floating-point running sum: its value
// depends only on which values are in the window, not on the history of the window.
//
// Infinities and NaN are counted rather than accumulated, so removing an infinity that was added
// restores the finite sum; while any NaN, or infinities of both signs, are in the sum it is NaN.
#include <array>
#include <cstdint>

namespace Vorlen::Utilities {

class ExactSum {
public:
    void Add(double value) { Accumulate(value, 1); }
    // Takes back a value added before (for finite values the same as adding its negation).
    void Remove(double value) { Accumulate(value, -1); }
    void Clear();
    double Value() const;

private:
    // 32-bit digits in 64-bit signed limbs: carries are folded in lazily, long before a limb
    // could overflow. Limb 0 holds the bits of 2^-1074 (the smallest subnormal) upwards; 70 limbs
    // reach far beyond the largest double, so even sums of billions of huge values stay exact.
    static constexpr int LimbBits = 32;
    static constexpr int LimbCount = 70;
    // Each operation adds less than 2^33 to a limb: normalising every 2^20 operations keeps the
    // limbs far below 2^63 at a cost that is lost in the noise.
    static constexpr std::uint32_t OperationsBeforeCarry = 1u << 20;

    void Accumulate(double value, int sign);
    // Moves carries upwards through limbs [low, top) so that each lies in [0, 2^32); limb `top`
    // keeps the sign of the whole sum.
    static void Normalize(std::array<std::int64_t, LimbCount>& limbs, int low, int top);

    std::array<std::int64_t, LimbCount> limbs{};
    // The limbs touched since the last Clear(): only they (and one above for the carry) take
    // part in normalising, which keeps Value() cheap for values of similar size.
    int lowest = LimbCount;
    int highest = -1;
    std::int64_t nanCount = 0;
    std::int64_t positiveInfinities = 0;
    std::int64_t negativeInfinities = 0;
    std::uint32_t operationsSinceCarry = 0;
};

} // namespace Vorlen::Utilities
