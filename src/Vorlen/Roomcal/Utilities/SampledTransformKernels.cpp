// The plain form of the sampled transform's kernels: a lane group is an array of floats and every
// operation a loop over it. It is the reference of the AVX2 form.
#include "Vorlen/Roomcal/Utilities/SampledTransformKernels.h"

#include <cstddef>
#include <utility>

namespace {

// The kernels included below are written against this type, so its names and signatures must stay
// usable in the same expressions as those of the AVX2 unit's register wrapper. The unnamed
// namespace keeps the two types of the same name apart at link time.
struct Vec {
    static constexpr int Lanes = Vorlen::Roomcal::Utilities::SampledTransformKernels::Lanes;
    struct R {
        float v[Lanes];
    };
    // Reads eight consecutive floats with no alignment requirement. The result starts
    // uninitialised because the loop fills every lane.
    static R Load(const float* p) {
        R r;
        for (int i = 0; i < Lanes; ++i) {
            r.v[i] = p[i];
        }
        return r;
    }
    static void Store(float* p, const R& a) {
        for (int i = 0; i < Lanes; ++i) {
            p[i] = a.v[i];
        }
    }
    // Repeats one value in all lanes, as a twiddle needs when it is shared by the eight residues
    // of a row.
    static R Set(float value) {
        R r;
        for (int i = 0; i < Lanes; ++i) {
            r.v[i] = value;
        }
        return r;
    }
    static R Add(const R& a, const R& b) {
        R r;
        for (int i = 0; i < Lanes; ++i) {
            r.v[i] = a.v[i] + b.v[i];
        }
        return r;
    }
    static R Sub(const R& a, const R& b) {
        R r;
        for (int i = 0; i < Lanes; ++i) {
            r.v[i] = a.v[i] - b.v[i];
        }
        return r;
    }
    static R Mul(const R& a, const R& b) {
        R r;
        for (int i = 0; i < Lanes; ++i) {
            r.v[i] = a.v[i] * b.v[i];
        }
        return r;
    }
};

} // namespace

namespace Vorlen::Roomcal::Utilities::SampledTransformKernels {
#include "Vorlen/Roomcal/Utilities/SampledTransformKernels.inc"

void BottomPlain(const float* samples, int lengthLog, int bottomLog, float* re, float* im, float* scratch,
                 const float* const* cosines, const float* const* sines) {
    Bottom(samples, lengthLog, bottomLog, re, im, scratch, cosines, sines);
}

// Output residue r draws on input residues r and r + residues. With 16 output residues the input
// holds 32, so four lane groups go in and two come out.
void LevelPlain(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
               int outRows, const Pair* pairs, int count) {
    Level(inRe, inIm, outRe, outIm, residues, inRows, outRows, pairs, count);
}

// The middle level has no output parameter: a caller that needs its rows must run the two levels
// separately.
void FusedLevelsPlain(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
                      int outRows, const Pair* low, int lowCount, const Pair* high) {
    FusedPrunedLevels(inRe, inIm, outRe, outIm, residues, inRows, outRows, low, lowCount, high);
}

} // namespace Vorlen::Roomcal::Utilities::SampledTransformKernels
