#include "Vorlen/Utilities/ExactSum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace Vorlen::Utilities {

namespace {

constexpr std::uint64_t DigitMask = 0xFFFFFFFFull;

} // namespace

void ExactSum::Clear() {
    limbs.fill(0);
    lowest = LimbCount;
    highest = -1;
    nanCount = positiveInfinities = negativeInfinities = 0;
    operationsSinceCarry = 0;
}

void ExactSum::Accumulate(double value, int sign) {
    if (value == 0.0) {
        return;
    }
    if (std::isnan(value)) {
        nanCount += sign;
        return;
    }
    if (std::isinf(value)) {
        (value > 0 ? positiveInfinities : negativeInfinities) += sign;
        return;
    }
    auto bits = std::bit_cast<std::uint64_t>(value);
    // IEEE 754 binary64: 1 sign bit, 11 exponent bits (bias 1023), 52 fraction bits.
    int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((1ull << 52) - 1);
    int position = 0; // bit position of the mantissa's lowest bit above 2^-1074
    if (exponent != 0) {
        mantissa |= 1ull << 52; // the implicit leading bit of a normal number
        position = exponent - 1;
    }
    std::int64_t s = (bits >> 63) ? -sign : sign;
    int limb = position / LimbBits;
    int shift = position % LimbBits;
    // mantissa << shift spans at most 85 bits: split it into three 32-bit digits.
    std::uint64_t low = (mantissa & DigitMask) << shift;
    std::uint64_t high = (mantissa >> 32) << shift;
    limbs[limb] += s * static_cast<std::int64_t>(low & DigitMask);
    limbs[limb + 1] += s * static_cast<std::int64_t>((low >> 32) + (high & DigitMask));
    limbs[limb + 2] += s * static_cast<std::int64_t>(high >> 32);
    lowest = std::min(lowest, limb);
    highest = std::max(highest, limb + 2);
    if (++operationsSinceCarry >= OperationsBeforeCarry) {
        int top = std::min(highest + 1, LimbCount - 1);
        Normalize(limbs, lowest, top);
        highest = top;
        operationsSinceCarry = 0;
    }
}

void ExactSum::Normalize(std::array<std::int64_t, LimbCount>& digits, int low, int top) {
    for (int i = low; i < top; ++i) {
        std::int64_t carry = digits[i] >> LimbBits; // arithmetic shift: rounds towards -infinity
        digits[i] -= carry * (std::int64_t{1} << LimbBits);
        digits[i + 1] += carry;
    }
}

double ExactSum::Value() const {
    if (nanCount != 0 || (positiveInfinities > 0 && negativeInfinities > 0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (positiveInfinities > 0) {
        return std::numeric_limits<double>::infinity();
    }
    if (negativeInfinities > 0) {
        return -std::numeric_limits<double>::infinity();
    }
    if (highest < 0) {
        return 0.0;
    }
    // Limbs outside [lowest, highest] are zero; one more above takes the carry and the sign.
    const int low = lowest;
    const int signLimb = std::min(highest + 1, LimbCount - 1);
    std::array<std::int64_t, LimbCount> digits;
    std::fill(digits.begin() + low, digits.begin() + signLimb + 1, 0);
    std::copy(limbs.begin() + low, limbs.begin() + highest + 1, digits.begin() + low);
    Normalize(digits, low, signLimb);
    bool negative = digits[signLimb] < 0;
    if (negative) {
        for (int i = low; i <= signLimb; ++i) {
            digits[i] = -digits[i];
        }
        Normalize(digits, low, signLimb);
    }
    int top = signLimb;
    while (top >= low && digits[top] == 0) {
        --top;
    }
    if (top < low) {
        return 0.0;
    }
    auto digit = [&](int i) { return i >= low ? static_cast<std::uint64_t>(digits[i]) : 0ull; };
    std::uint64_t d2 = digit(top);
    std::uint64_t d1 = digit(top - 1);
    std::uint64_t d0 = digit(top - 2);
    int width = std::bit_width(d2); // 1..32
    // The 64 most significant bits of the sum; every bit below them only decides the rounding,
    // so they are folded into one sticky bit (64 bits leave 11 below the 53 a double keeps).
    std::uint64_t window = (((d2 << 32) | d1) << (32 - width)) | (d0 >> width);
    bool sticky = (d0 & ((1ull << width) - 1)) != 0;
    for (int i = top - 3; i >= low && !sticky; --i) {
        sticky = digits[i] != 0;
    }
    if (sticky) {
        window |= 1;
    }
    // Converting the 64-bit window rounds to nearest, ties to even; the scaling is exact (a sum
    // below the normal range has at most 52 significant bits and fits the window unrounded).
    double magnitude = std::ldexp(static_cast<double>(window), width + LimbBits * (top - 2) - 1074);
    return negative ? -magnitude : magnitude;
}

} // namespace Vorlen::Utilities
