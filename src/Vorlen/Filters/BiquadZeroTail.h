#pragma once
// The biquad recursion over a run of exact +0 input samples (the tail of an impulse, or of a
// signal followed by silence), computed only until the filter memory repeats bit for bit and
// copied from there on: with no input the next memory is a fixed function of the current one, so
// the output is periodic once the memory repeats, and copying it gives the same bits as computing
// it. Every function here gives exactly the bits of the literal recursion (BiquadStep); the
// biquad tests check that against the plain loop.
#include "Vorlen/Filters/BiquadFilter.h"

#include <cstddef>

namespace Vorlen::Filters {

// One step of the direct-form-I recursion, (((b2 x2 + b1 x1) + b0 x) - a1 y1) - a2 y2 in single
// precision.
inline float BiquadStep(const BiquadCoefficients& c, float x, float x1, float x2, float y1, float y2) {
    return c.b2 * x2 + c.b1 * x1 + c.b0 * x - c.a1 * y1 - c.a2 * y2;
}

// The recursion over every stride-th of `count` samples from p, all of them +0, from any memory;
// the memory is carried on in `state`.
void RunBiquadZeroInput(const BiquadCoefficients& coefficients, BiquadState& state, float* p, std::size_t count,
                        std::size_t stride);

// The recursion over `count` contiguous +0 samples from output memory (y1, y2) when both
// remembered inputs are +0 already (an impulse response after its first samples).
void RunBiquadZeroTail(const BiquadCoefficients& coefficients, float y1, float y2, float* output, std::size_t count);
// Two such tails at once: their dependency chains are independent, so the processor overlaps them.
void RunBiquadZeroTailPair(const BiquadCoefficients& first, float y1, float y2, float* firstOutput, std::size_t firstCount,
                           const BiquadCoefficients& second, float z1, float z2, float* secondOutput,
                           std::size_t secondCount);

} // namespace Vorlen::Filters
