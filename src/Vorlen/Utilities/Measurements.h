#pragma once
// Transforms and spectrum helpers. N, the array length, is a power of two; other lengths are
// rejected with std::invalid_argument. The forward transform is unscaled; the scaled inverse
// multiplies by the single-precision 1/N.
#include "Vorlen/Utilities/Complex.h"
#include "Vorlen/Utilities/FFTCache.h"

#include <span>
#include <vector>

namespace Vorlen::Utilities::Measurements {

std::vector<Complex> FFT(std::span<const Complex> samples);
std::vector<Complex> FFT(std::span<const Complex> samples, FFTCache& cache);
std::vector<Complex> FFT(std::span<const float> samples);
std::vector<Complex> FFT(std::span<const float> samples, FFTCache& cache);
void InPlaceFFT(std::span<Complex> samples);
void InPlaceFFT(std::span<Complex> samples, FFTCache& cache);
// The built-in forward transform, in place, unscaled.
void ProcessFFT(std::span<Complex> samples, FFTCache& cache);
// The built-in inverse without scaling: conjugate, ProcessFFT, conjugate.
void ProcessIFFT(std::span<Complex> samples, FFTCache& cache);
void InPlaceIFFT(std::span<Complex> samples);
void InPlaceIFFT(std::span<Complex> samples, FFTCache& cache);
std::vector<Complex> IFFT(std::span<const Complex> samples);
std::vector<Complex> IFFT(std::span<const Complex> samples, FFTCache& cache);
void InPlaceIFFTUnscaled(std::span<Complex> samples, FFTCache& cache);
void MinimumPhaseSpectrum(std::span<Complex> response);
void MinimumPhaseSpectrum(std::span<Complex> response, FFTCache& cache);
// MinimumPhaseSpectrum, then InPlaceIFFT, then the real parts of the first output.size() samples
// into `output` (at most N of them): the same values, in fewer passes over the data. `response`
// is work space and holds nothing meaningful afterwards.
void MinimumPhaseImpulse(std::span<Complex> response, FFTCache& cache, std::span<float> output);

std::vector<float> GetSpectrum(std::span<const Complex> samples);
std::vector<float> GetPhase(std::span<const Complex> samples);
std::vector<float> GetRealPart(std::span<const Complex> samples);
void GetRealPart(std::span<const Complex> samples, std::span<float> output);
std::vector<float> GetRealPartHalf(std::span<const Complex> samples);
std::vector<float> GetImaginaryPart(std::span<const Complex> samples);

} // namespace Vorlen::Utilities::Measurements
