#pragma once
// Entry points of the vectorised transform (FFTKernels.inc, compiled once for SSE2 and once for
// AVX2). Plain pointers only: the AVX2 unit must not instantiate any library code that the rest of
// the program could end up sharing.
//
// input: 2^n interleaved (re, im) values; samples: where their transform goes, the input itself
// (in place) or an array that does not overlap it; scratch: room for 2^n values,
// 64-byte aligned; split / packed: the repacked twiddles of levels 0..n-1 (FFTCache::Split and
// FFTCache::Radix8; null where a level has none). The SSE2 form needs n >= 4, the AVX2 form n >= 5.
namespace Vorlen::Utilities::FFTKernels {

void TransformSse2(const float* input, float* samples, int n, float* scratch, const float* const* split,
                   const float* const* packed);
void TransformAvx2(const float* input, float* samples, int n, float* scratch, const float* const* split,
                   const float* const* packed);
// used[d] for d < n: whether the transform of 2^n points (n >= 4, either form) reads packed[d];
// the other entries of packed may be null.
void Radix8Levels(int n, bool* used);

} // namespace Vorlen::Utilities::FFTKernels
