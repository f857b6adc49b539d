// The AVX2 form of the vectorised transform: four complex values per register. Compiled with
// -mavx2 (never FMA) and called only after a run-time check of the processor.
#include "Vorlen/Utilities/FFTKernels.h"

#include <immintrin.h>

namespace {

struct Vec {
    using R = __m256;
    static constexpr int Lanes = 4;
    static R Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, R v) { _mm256_storeu_ps(p, v); }
    static R Set(float v) { return _mm256_set1_ps(v); }
    static R Add(R a, R b) { return _mm256_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm256_sub_ps(a, b); }
    static R Mul(R a, R b) { return _mm256_mul_ps(a, b); }
    static R Swap(R a) { return _mm256_permute_ps(a, 0xB1); }
    static R DuplicateEven(R a) { return _mm256_moveldup_ps(a); }
    static R DuplicateOdd(R a) { return _mm256_movehdup_ps(a); }
    static R NegateImaginary(R a) { return _mm256_xor_ps(a, _mm256_set_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f)); }
    static R NegateReal(R a) { return _mm256_xor_ps(a, _mm256_set_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f)); }
    // (o.re*c - o.im*s, o.im*c + o.re*s): addsub subtracts in the real lanes, adds in the others.
    static R MulTwiddle(R o, R c, R s) { return _mm256_addsub_ps(Mul(o, c), Mul(Swap(o), s)); }
    // v[q] holds output q of four leaves; leaf i's eight outputs go to out<i> (a 4x4 transpose of
    // complex values, twice).
    static void StoreLeaves(const R* v, float* out0, float* out1, float* out2, float* out3) {
        for (int q = 0; q < 8; q += 4) {
            const __m256d a = _mm256_castps_pd(v[q]);
            const __m256d b = _mm256_castps_pd(v[q + 1]);
            const __m256d c = _mm256_castps_pd(v[q + 2]);
            const __m256d d = _mm256_castps_pd(v[q + 3]);
            const __m256d t0 = _mm256_unpacklo_pd(a, b); // a0 b0 | a2 b2
            const __m256d t1 = _mm256_unpackhi_pd(a, b); // a1 b1 | a3 b3
            const __m256d t2 = _mm256_unpacklo_pd(c, d); // c0 d0 | c2 d2
            const __m256d t3 = _mm256_unpackhi_pd(c, d); // c1 d1 | c3 d3
            _mm256_storeu_pd(reinterpret_cast<double*>(out0 + 2 * q), _mm256_permute2f128_pd(t0, t2, 0x20));
            _mm256_storeu_pd(reinterpret_cast<double*>(out1 + 2 * q), _mm256_permute2f128_pd(t1, t3, 0x20));
            _mm256_storeu_pd(reinterpret_cast<double*>(out2 + 2 * q), _mm256_permute2f128_pd(t0, t2, 0x31));
            _mm256_storeu_pd(reinterpret_cast<double*>(out3 + 2 * q), _mm256_permute2f128_pd(t1, t3, 0x31));
        }
    }
};

} // namespace

#include "Vorlen/Utilities/FFTKernels.inc"

namespace Vorlen::Utilities::FFTKernels {

void TransformAvx2(float* samples, int n, float* scratch, const float* const* cosines, const float* const* sines,
                   const float* const* packed) {
    Run(samples, n, scratch, cosines, sines, packed);
}

} // namespace Vorlen::Utilities::FFTKernels
