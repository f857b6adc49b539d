#pragma once
// The magnitudes of chosen bins of the forward transform of a real sequence, bit for bit those of
// Measurements::FFT (the literal recursion), at a fraction of its cost.
//
// The recursion is evaluated level by level with the residues (the independent sub-transforms of a
// level) in vector lanes, so every twiddle is a broadcast. The bottom levels, up to sub-transforms
// of 2^BottomLog points, are computed in full; above them only the values that lead to a wanted
// bin are computed: 1024 log-spaced bins of a 65536-point transform need about a quarter of the
// work of the upper levels. Complex values may differ from the full transform's only in the sign
// of exact zeros, which no magnitude depends on.
//
// An instance holds its plan and buffers and serves one thread.
#include "Vorlen/Roomcal/Utilities/SampledTransformKernels.h"
#include "Vorlen/Utilities/FFTCache.h"

#include <span>
#include <vector>

namespace Vorlen::Roomcal::Utilities {

class SampledTransform {
public:
    static constexpr int BottomLog = 8;
    // The kernel set to use: the plain one is the reference of the AVX2 one.
    enum class Path { Plain, Avx2 };

    // Whether a transform of this length can be sampled (powers of two from 2^(BottomLog + 3)).
    static bool Supports(int length);
    static bool Avx2Supported();
    // AVX2 where the processor has it.
    static Path Production();

    // bins: the wanted output indices (0 .. length - 1), in any order, repeats allowed. The cache
    // must cover the length and outlive the instance (its twiddle tables are read).
    SampledTransform(int length, std::span<const int> bins, const Vorlen::Utilities::FFTCache& cache);

    // magnitudes[i] = magnitude of bin bins[i] of the transform of samples (length values).
    void Magnitudes(std::span<const float> samples, std::span<float> magnitudes, Path path = Production());

private:
    struct Level {
        int residues;
        int rows;
        std::vector<SampledTransformKernels::Pair> pairs;
    };

    int lengthLog;
    std::vector<Level> levels;
    std::vector<int> outputRows;
    std::vector<const float*> cosines;
    std::vector<const float*> sines;
    // The two level buffers, real and imaginary parts, in one allocation at staggered offsets.
    std::vector<float> storage;
    float* re[2];
    float* im[2];
    std::vector<float> scratch;
};

} // namespace Vorlen::Roomcal::Utilities
