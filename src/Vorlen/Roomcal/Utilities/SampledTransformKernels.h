#pragma once
// Entry points of the sampled transform's kernels (SampledTransformKernels.inc, compiled once in
// plain C++ and once with AVX2). Plain pointers only, so that the AVX2 unit shares no library code
// with the rest of the program.
//
// Layout: the values of one transform level are stored split (real parts, imaginary parts) and
// blocked by groups of Lanes residues: element ((g * rows + row) * Lanes + lane) is row `row` of
// residue g * Lanes + lane. A level of size S in a transform of length N has N / S residues;
// residue r transforms the samples r, r + N/S, r + 2N/S, ... With Lanes residues or fewer the
// layout is plainly (row * residues + r).
namespace Vorlen::Roomcal::Utilities::SampledTransformKernels {

// The number of residues the kernels handle at once.
inline constexpr int Lanes = 8;
// Floats between the bottom kernel's scratch arrays.
inline constexpr int ScratchPad = 80;

// One butterfly of a pruned level: e from row `source` of the level below at residue r, o from the
// same row at residue r + residues, t = (o.re*wr - o.im*wi, o.im*wr + o.re*wi); e + t is output row
// `up` and e - t output row `down`, each only where wanted (-1 otherwise).
struct Pair {
    int source;
    int up;
    int down;
    float wr;
    float wi;
};

// The full transforms of length 2^bottomLog of every residue of the real samples (length
// 2^lengthLog), into re/im rows 0 .. 2^bottomLog - 1 with 2^(lengthLog - bottomLog) residues per
// row. cosines/sines: the twiddle tables of levels 0 .. bottomLog - 1. Needs lengthLog - bottomLog
// >= 3 (whole lane groups) and bottomLog >= 4. scratch: 4 * (2^bottomLog * Lanes + ScratchPad)
// floats.
void BottomPlain(const float* samples, int lengthLog, int bottomLog, float* re, float* im, float* scratch,
                 const float* const* cosines, const float* const* sines);
void BottomAvx2(const float* samples, int lengthLog, int bottomLog, float* re, float* im, float* scratch,
                const float* const* cosines, const float* const* sines);

// One pruned level with `residues` output residues (a multiple of Lanes) and outRows rows from an
// input level of 2 * residues residues and inRows rows.
void LevelPlain(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
                int outRows, const Pair* pairs, int count);
void LevelAvx2(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
               int outRows, const Pair* pairs, int count);

// Two pruned levels at once: `residues` output residues (a multiple of Lanes) and outRows rows
// from an input level of 4 * residues residues and inRows rows; `low` holds the lower level's
// pairs (lowCount, one per input row), `high` the upper level's (one per row of the middle level).
void FusedLevelsPlain(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
                      int outRows, const Pair* low, int lowCount, const Pair* high);
void FusedLevelsAvx2(const float* inRe, const float* inIm, float* outRe, float* outIm, int residues, int inRows,
                     int outRows, const Pair* low, int lowCount, const Pair* high);

} // namespace Vorlen::Roomcal::Utilities::SampledTransformKernels
