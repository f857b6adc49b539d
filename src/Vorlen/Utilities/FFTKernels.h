#pragma once
// Entry points of the vectorised transform (FFTKernels.inc, compiled once for SSE2 and once for
// AVX2). Plain pointers only: the AVX2 unit must not instantiate any library code that the rest of
// the program could end up sharing.
//
// samples: 2^n interleaved (re, im) values, transformed in place; scratch: room for 2^n values,
// 64-byte aligned; cosines / sines: the twiddle tables of levels 0..n-1; packed: the
// repacked three-level twiddles of levels 0..n-1 (FFTCache::Radix8, null below level 5).
// The SSE2 form needs n >= 4, the AVX2 form n >= 5.
namespace Vorlen::Utilities::FFTKernels {

void TransformSse2(float* samples, int n, float* scratch, const float* const* cosines, const float* const* sines,
                   const float* const* packed);
void TransformAvx2(float* samples, int n, float* scratch, const float* const* cosines, const float* const* sines,
                   const float* const* packed);

} // namespace Vorlen::Utilities::FFTKernels
