// The SSE2 form of the vectorised transform: two complex values per register.
#include "Vorlen/Utilities/FFTKernels.h"

#include <emmintrin.h>

namespace {

struct Vec {
    using R = __m128;
    static constexpr int Lanes = 2;
    static R Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, R v) { _mm_storeu_ps(p, v); }
    static R Set(float v) { return _mm_set1_ps(v); }
    static R Add(R a, R b) { return _mm_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm_sub_ps(a, b); }
    static R Mul(R a, R b) { return _mm_mul_ps(a, b); }
    static R Swap(R a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)); }
    static R DuplicateEven(R a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 2, 0, 0)); }
    static R DuplicateOdd(R a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 1, 1)); }
    static R NegateImaginary(R a) { return _mm_xor_ps(a, _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f)); }
    static R NegateReal(R a) { return _mm_xor_ps(a, _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f)); }
    // (o.re*c - o.im*s, o.im*c + o.re*s); x - y is x + (-y) exactly.
    static R MulTwiddle(R o, R c, R s) { return Add(Mul(o, c), NegateReal(Mul(Swap(o), s))); }
    // v[q] holds output q of two leaves; leaf 0's eight outputs go to out0, leaf 1's to out1.
    static void StoreLeaves(const R* v, float* out0, float* out1, float*, float*) {
        for (int q = 0; q < 8; q += 2) {
            const __m128d a = _mm_castps_pd(v[q]);
            const __m128d b = _mm_castps_pd(v[q + 1]);
            _mm_storeu_pd(reinterpret_cast<double*>(out0 + 2 * q), _mm_unpacklo_pd(a, b));
            _mm_storeu_pd(reinterpret_cast<double*>(out1 + 2 * q), _mm_unpackhi_pd(a, b));
        }
    }
};

} // namespace

#include "Vorlen/Utilities/FFTKernels.inc"

namespace Vorlen::Utilities::FFTKernels {

void TransformSse2(float* samples, int n, float* scratch, const float* const* cosines, const float* const* sines,
                   const float* const* packed) {
    Run(samples, n, scratch, cosines, sines, packed);
}

} // namespace Vorlen::Utilities::FFTKernels
