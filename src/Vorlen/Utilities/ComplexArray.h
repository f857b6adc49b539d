/*
 * Declares in-place operations, which take a mutable span and allocate no result, beside functions
 * that return a new vector and leave their inputs untouched.
 */
#pragma once
// Element-wise operations on Complex arrays.
#include "Vorlen/Utilities/Complex.h"

#include <span>
#include <vector>

namespace Vorlen::Utilities::ComplexArray {

void Add(std::span<Complex> source, std::span<const Complex> other);
void Gain(std::span<Complex> array, float gain);
std::vector<Complex> Average(const std::vector<std::vector<Complex>>& sources);
std::vector<float> AverageMagnitudes(const std::vector<std::vector<Complex>>& sources);
void Conjugate(std::span<Complex> source);
void ConvertToPhase(std::span<Complex> spectrum);
void Convolve(std::span<Complex> source, std::span<const Complex> other);
void Deconvolve(std::span<Complex> source, std::span<const Complex> other);
void Derive(std::span<Complex> source);
float GetRMSMagnitude(std::span<const Complex> array);
std::vector<Complex> Max(const std::vector<std::vector<Complex>>& sources);
std::vector<Complex> ParseForFFT(std::span<const float> source);
// Writes into existing storage without zeroing it: target elements beyond the source keep their
// old values, so a reused buffer must be cleared first if the padding has to be zero.
void ParseForFFT(std::span<const float> source, std::span<Complex> target);
void SetToDiracDelta(std::span<Complex> array);
void SwapDimensions(std::span<Complex> array);

} // namespace Vorlen::Utilities::ComplexArray
