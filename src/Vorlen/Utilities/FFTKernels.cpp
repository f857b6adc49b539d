// The SSE2 form of the vectorised transform: four floats per register (two interleaved complex
// values in the leaves, four split values in the passes).
#include "Vorlen/Utilities/FFTKernels.h"

#include <emmintrin.h>

namespace {

struct Vec {
    using R = __m128;
    static constexpr int Lanes = 4;
    static constexpr int LeafLanes = 2;
    static R Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, R v) { _mm_storeu_ps(p, v); }
    static R Set(float v) { return _mm_set1_ps(v); }
    static R Add(R a, R b) { return _mm_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm_sub_ps(a, b); }
    static R Mul(R a, R b) { return _mm_mul_ps(a, b); }
    static R Swap(R a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static R NegateImaginary(R a) { return _mm_xor_ps(a, _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f)); }
    static R NegateReal(R a) { return _mm_xor_ps(a, _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f)); }
    // v[q] holds output q of two leaves (interleaved); each leaf's eight outputs go to its run of
    // split values: eight real parts, then eight imaginary parts.
    static void StoreLeaves(const R* v, float* out0, float* out1, float*, float*) {
        for (int h = 0; h < 8; h += 4) {
            R a = v[h], b = v[h + 1], c = v[h + 2], d = v[h + 3];
            _MM_TRANSPOSE4_PS(a, b, c, d); // a: leaf 0 re, b: leaf 0 im, c: leaf 1 re, d: leaf 1 im
            Store(out0 + h, a);
            Store(out0 + 8 + h, b);
            Store(out1 + h, c);
            Store(out1 + 8 + h, d);
        }
    }
    // Four split values as four interleaved complex values.
    static void StoreInterleaved(float* p, R re, R im) {
        Store(p, _mm_unpacklo_ps(re, im));
        Store(p + 4, _mm_unpackhi_ps(re, im));
    }
};

} // namespace

#include "Vorlen/Utilities/FFTKernels.inc"

namespace Vorlen::Utilities::FFTKernels {

void TransformSse2(const float* input, float* samples, int n, float* scratch, const float* const* split,
                   const float* const* packed) {
    Run(input, samples, n, scratch, split, packed);
}

void Radix8Levels(int n, bool* used) { MarkRadix8Levels(n, used); }

} // namespace Vorlen::Utilities::FFTKernels
