// The AVX2 form of the vectorised transform: eight floats per register (four interleaved complex
// values in the leaves, eight split values in the passes). Compiled with -mavx2 (never FMA) and
// called only after a run-time check of the processor.
#include "Vorlen/Utilities/FFTKernels.h"

#include <immintrin.h>

namespace {

struct Vec {
    using R = __m256;
    static constexpr int Lanes = 8;
    static constexpr int LeafLanes = 4;
    static R Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, R v) { _mm256_storeu_ps(p, v); }
    static R Set(float v) { return _mm256_set1_ps(v); }
    static R Add(R a, R b) { return _mm256_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm256_sub_ps(a, b); }
    static R Mul(R a, R b) { return _mm256_mul_ps(a, b); }
    static R Swap(R a) { return _mm256_permute_ps(a, 0xB1); }
    static R NegateImaginary(R a) { return _mm256_xor_ps(a, _mm256_set_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f)); }
    static R NegateReal(R a) { return _mm256_xor_ps(a, _mm256_set_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f)); }
    // v[q] holds output q of four leaves (interleaved); each leaf's eight outputs go to its run of
    // split values: eight real parts, then eight imaginary parts. An 8x8 transpose: row q, column
    // 2i (leaf i's real part) or 2i+1 (its imaginary part).
    static void StoreLeaves(const R* v, float* out0, float* out1, float* out2, float* out3) {
        const R t0 = _mm256_unpacklo_ps(v[0], v[1]);
        const R t1 = _mm256_unpackhi_ps(v[0], v[1]);
        const R t2 = _mm256_unpacklo_ps(v[2], v[3]);
        const R t3 = _mm256_unpackhi_ps(v[2], v[3]);
        const R t4 = _mm256_unpacklo_ps(v[4], v[5]);
        const R t5 = _mm256_unpackhi_ps(v[4], v[5]);
        const R t6 = _mm256_unpacklo_ps(v[6], v[7]);
        const R t7 = _mm256_unpackhi_ps(v[6], v[7]);
        const R u0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const R u1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const R u2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const R u3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const R u4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const R u5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const R u6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const R u7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        Store(out0, _mm256_permute2f128_ps(u0, u4, 0x20));     // column 0
        Store(out0 + 8, _mm256_permute2f128_ps(u1, u5, 0x20)); // column 1
        Store(out1, _mm256_permute2f128_ps(u2, u6, 0x20));     // column 2
        Store(out1 + 8, _mm256_permute2f128_ps(u3, u7, 0x20)); // column 3
        Store(out2, _mm256_permute2f128_ps(u0, u4, 0x31));     // column 4
        Store(out2 + 8, _mm256_permute2f128_ps(u1, u5, 0x31)); // column 5
        Store(out3, _mm256_permute2f128_ps(u2, u6, 0x31));     // column 6
        Store(out3 + 8, _mm256_permute2f128_ps(u3, u7, 0x31)); // column 7
    }
    // Eight split values as eight interleaved complex values.
    static void StoreInterleaved(float* p, R re, R im) {
        const R lo = _mm256_unpacklo_ps(re, im); // r0 i0 r1 i1 | r4 i4 r5 i5
        const R hi = _mm256_unpackhi_ps(re, im); // r2 i2 r3 i3 | r6 i6 r7 i7
        Store(p, _mm256_permute2f128_ps(lo, hi, 0x20));
        Store(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
};

} // namespace

#include "Vorlen/Utilities/FFTKernels.inc"

namespace Vorlen::Utilities::FFTKernels {

void TransformAvx2(const float* input, float* samples, int n, float* scratch, const float* const* split,
                   const float* const* packed) {
    Run(input, samples, n, scratch, split, packed);
}

} // namespace Vorlen::Utilities::FFTKernels
