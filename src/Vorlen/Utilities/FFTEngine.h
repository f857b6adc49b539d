#pragma once
// The built-in forward transform behind Measurements::ProcessFFT, in its interchangeable forms.
//
// Reference is the literal recursion (per-level even/odd scratch copies, 8-point leaf kernel,
// twiddles from the tables). The fast forms evaluate exactly the same arithmetic for every output
// value in a cache-friendly order and with SSE2 or AVX2 vectors; their results are bit-identical
// to the reference, which the tests check over every size.
#include "Vorlen/Utilities/Complex.h"
#include "Vorlen/Utilities/FFTCache.h"

#include <span>

namespace Vorlen::Utilities::FFTEngine {

enum class Path { Reference, Sse2, Avx2 };

// The path ProcessFFT uses: AVX2 when the processor supports it, SSE2 otherwise.
Path Production();
bool Avx2Supported();

// Checks that the length is a power of two (1 .. 2^30) and returns its log2; otherwise throws
// std::invalid_argument naming the parameter.
int Log2Length(std::size_t length, const char* parameter);

// Checks what Transform checks (length and cache size) without transforming, so that operations
// with several steps can refuse before changing anything.
void CheckTransform(std::size_t length, const FFTCache& cache, const char* parameter);

// Forward transform in place, unscaled. Validates the length and, from 16 points on, that the cache
// covers it. Asking for Avx2 on a processor without it throws std::invalid_argument.
void Transform(std::span<Complex> samples, FFTCache& cache, Path path);
// The same out of place: the transform of `input` into `output`, which has its length and is the
// input itself or does not overlap it (else std::invalid_argument); the input is not changed. The
// values are those of the in-place transform of a copy, without the copy.
void Transform(std::span<const Complex> input, std::span<Complex> output, FFTCache& cache, Path path);

// The literal recursion's kernels, in place on natural-order input; also used by every path for
// the tiny sizes 2, 4 and 8.
void Kernel4(Complex* x);
void Kernel8(Complex* x);

} // namespace Vorlen::Utilities::FFTEngine
