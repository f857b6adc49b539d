// The AVX2 form of the sampled transform's kernels: eight residues per register. Compiled with
// -mavx2 (never FMA, which would change results) and called only after a run-time check of the
// processor.
#include "Vorlen/Roomcal/Utilities/SampledTransformKernels.h"

#include <immintrin.h>
#include <cstddef>
#include <utility>

namespace {

struct Vec {
    using R = __m256;
    static constexpr int Lanes = 8;
    static_assert(Lanes == Vorlen::Roomcal::Utilities::SampledTransformKernels::Lanes);
    static R Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, R v) { _mm256_storeu_ps(p, v); }
    static R Set(float v) { return _mm256_set1_ps(v); }
    static R Add(R a, R b) { return _mm256_add_ps(a, b); }
    static R Sub(R a, R b) { return _mm256_sub_ps(a, b); }
    static R Mul(R a, R b) { return _mm256_mul_ps(a, b); }
};

} // namespace

namespace Vorlen::Roomcal::Utilities::SampledTransformKernels {
#include "Vorlen/Roomcal/Utilities/SampledTransformKernels.inc"

void BottomAvx2(const float* samples, int lengthLog, int bottomLog, float* re, float* im, float* scratch,
                const float* const* cosines, const float* const* sines) {
    Bottom(samples, lengthLog, bottomLog, re, im, scratch, cosines, sines);
}

void LevelAvx2(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
               int outRows, const Pair* pairs, int count) {
    Level(inRe, inIm, outRe, outIm, residues, inRows, outRows, pairs, count);
}

void FusedLevelsAvx2(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
                      int outRows, const Pair* low, int lowCount, const Pair* high) {
    FusedPrunedLevels(inRe, inIm, outRe, outIm, residues, inRows, outRows, low, lowCount, high);
}

} // namespace Vorlen::Roomcal::Utilities::SampledTransformKernels
