#include "Vorlen/Roomcal/Utilities/SampledTransform.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlen::Roomcal::Utilities {

using SampledTransformKernels::Pair;
using Vorlen::Utilities::NumberText::Compose;

namespace {

int Log2(int length) {
    int n = 0;
    while ((1 << n) < length) {
        ++n;
    }
    return n;
}

// The butterfly of a pair on single values: e + t and e - t with t = o * w.
struct Split {
    float upRe, upIm, downRe, downIm;
};

inline Split Butterfly(const Pair& pair, float eRe, float eIm, float oRe, float oIm) {
    const float tre = oRe * pair.wr - oIm * pair.wi;
    const float tim = oIm * pair.wr + oRe * pair.wi;
    return {eRe + tre, eIm + tim, eRe - tre, eIm - tim};
}

// The last three levels (4, 2 and 1 residues), depth first from each row of the level with one
// group of 8 residues: every value is the butterfly of the level-by-level form, computed once,
// without the intermediate rows going through memory. Level 14-style rows take residues r and
// r + 4 of the row below, the next r and r + 2, the last 0 and 1.
void TopLevels(const float* inRe, const float* inIm, std::size_t inRows, const std::vector<Pair>& quarter,
               const std::vector<Pair>& half, const std::vector<Pair>& whole, float* outRe, float* outIm) {
    auto last = [&](int row, const float* re, const float* im) {
        const Pair& pair = whole[static_cast<std::size_t>(row)];
        const Split v = Butterfly(pair, re[0], im[0], re[1], im[1]);
        if (pair.up >= 0) {
            outRe[pair.up] = v.upRe;
            outIm[pair.up] = v.upIm;
        }
        if (pair.down >= 0) {
            outRe[pair.down] = v.downRe;
            outIm[pair.down] = v.downIm;
        }
    };
    auto second = [&](int row, const float* re, const float* im) {
        const Pair& pair = half[static_cast<std::size_t>(row)];
        float upRe[2], upIm[2], downRe[2], downIm[2];
        for (int r = 0; r < 2; ++r) {
            const Split v = Butterfly(pair, re[r], im[r], re[r + 2], im[r + 2]);
            upRe[r] = v.upRe;
            upIm[r] = v.upIm;
            downRe[r] = v.downRe;
            downIm[r] = v.downIm;
        }
        if (pair.up >= 0) {
            last(pair.up, upRe, upIm);
        }
        if (pair.down >= 0) {
            last(pair.down, downRe, downIm);
        }
    };
    for (std::size_t row = 0; row < inRows; ++row) {
        const Pair& pair = quarter[row];
        const float* re = inRe + row * 8;
        const float* im = inIm + row * 8;
        float upRe[4], upIm[4], downRe[4], downIm[4];
        for (int r = 0; r < 4; ++r) {
            const Split v = Butterfly(pair, re[r], im[r], re[r + 4], im[r + 4]);
            upRe[r] = v.upRe;
            upIm[r] = v.upIm;
            downRe[r] = v.downRe;
            downIm[r] = v.downIm;
        }
        if (pair.up >= 0) {
            second(pair.up, upRe, upIm);
        }
        if (pair.down >= 0) {
            second(pair.down, downRe, downIm);
        }
    }
}

} // namespace

bool SampledTransform::Supports(int length) {
    return length >= (1 << (BottomLog + 3)) && length <= (1 << 29) && (length & (length - 1)) == 0;
}

bool SampledTransform::Avx2Supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

SampledTransform::Path SampledTransform::Production() {
    return Avx2Supported() ? Path::Avx2 : Path::Plain;
}

SampledTransform::SampledTransform(int length, std::span<const int> bins, const Vorlen::Utilities::FFTCache& cache)
    : lengthLog(Log2(length)) {
    if (!Supports(length)) {
        throw std::invalid_argument(Compose("length: {0} is not a power of two of at least {1}.", length,
                                            1 << (BottomLog + 3)));
    }
    if (cache.Size() < length) {
        throw std::invalid_argument(
            Compose("cache: size {0} is smaller than the transform length {1}.", cache.Size(), length));
    }
    for (int bin : bins) {
        if (bin < 0 || bin >= length) {
            throw std::out_of_range(Compose("bins: {0} lies outside a transform of {1} values.", bin, length));
        }
    }
    for (int d = 0; d < lengthLog; ++d) {
        cosines.push_back(cache.Cos(d));
        sines.push_back(cache.Sin(d));
    }

    // The wanted rows of every level, from the top down: a row k of level l needs row k mod 2^(l-1)
    // of the level below. The bottom level is complete.
    std::vector<std::vector<int>> wanted(static_cast<std::size_t>(lengthLog) + 1);
    wanted[static_cast<std::size_t>(lengthLog)].assign(bins.begin(), bins.end());
    for (int l = lengthLog; l >= BottomLog; --l) {
        auto& rows = wanted[static_cast<std::size_t>(l)];
        if (l == BottomLog) {
            rows.resize(std::size_t{1} << BottomLog);
            for (std::size_t k = 0; k < rows.size(); ++k) {
                rows[k] = static_cast<int>(k);
            }
            break;
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        auto& below = wanted[static_cast<std::size_t>(l) - 1];
        const int half = 1 << (l - 1);
        for (int k : rows) {
            below.push_back(k % half);
        }
    }
    for (int l = BottomLog + 1; l <= lengthLog; ++l) {
        const int half = 1 << (l - 1);
        const auto& below = wanted[static_cast<std::size_t>(l) - 1];
        const auto& rows = wanted[static_cast<std::size_t>(l)];
        Level level;
        level.residues = length >> l;
        level.rows = static_cast<int>(rows.size());
        auto indexOf = [&rows](int k) {
            auto at = std::lower_bound(rows.begin(), rows.end(), k);
            return at != rows.end() && *at == k ? static_cast<int>(at - rows.begin()) : -1;
        };
        // One butterfly per row of the level below, serving output k1 and k1 + half where wanted.
        for (std::size_t source = 0; source < below.size(); ++source) {
            const int k1 = below[source];
            level.pairs.push_back(Pair{static_cast<int>(source), indexOf(k1), indexOf(k1 + half),
                                       cosines[static_cast<std::size_t>(l) - 1][2 * k1],
                                       sines[static_cast<std::size_t>(l) - 1][2 * k1]});
        }
        levels.push_back(std::move(level));
    }
    const auto& top = wanted[static_cast<std::size_t>(lengthLog)];
    for (int bin : bins) {
        outputRows.push_back(static_cast<int>(std::lower_bound(top.begin(), top.end(), bin) - top.begin()));
    }
    // Buffers a multiple of 4 KiB apart would make loads from one wait behind stores to another at
    // the same page offset, so each starts a different number of cache lines into the allocation.
    const std::size_t padded = static_cast<std::size_t>(length) + 48;
    storage.resize(4 * padded);
    for (int i = 0; i < 2; ++i) {
        re[i] = storage.data() + (2 * i) * padded + 16 * i;
        im[i] = storage.data() + (2 * i + 1) * padded + 8;
    }
    scratch.resize(4 * ((std::size_t{1} << BottomLog) * SampledTransformKernels::Lanes + SampledTransformKernels::ScratchPad));
}

void SampledTransform::Magnitudes(std::span<const float> samples, std::span<float> magnitudes, Path path) {
    if (samples.size() != std::size_t{1} << lengthLog) {
        throw std::invalid_argument(Compose("samples: {0} values for a transform of {1}.",
                                            static_cast<std::int64_t>(samples.size()), 1 << lengthLog));
    }
    if (magnitudes.size() != outputRows.size()) {
        throw std::invalid_argument("magnitudes: one value per wanted bin is needed.");
    }
    if (path == Path::Avx2 && !Avx2Supported()) {
        throw std::invalid_argument("path: this processor has no AVX2.");
    }
    const bool avx2 = path == Path::Avx2;
    (avx2 ? SampledTransformKernels::BottomAvx2 : SampledTransformKernels::BottomPlain)(
        samples.data(), lengthLog, BottomLog, re[0], im[0], scratch.data(), cosines.data(),
        sines.data());
    int current = 0;
    int inRows = 1 << BottomLog;
    // Every level down to one group of residues; the last three levels follow together.
    const std::size_t vectorLevels = levels.size() - 3;
    for (std::size_t l = 0; l < vectorLevels;) {
        const Level& level = levels[l];
        const int next = 1 - current;
        if (l + 1 < vectorLevels) {
            // Two levels in one pass.
            const Level& upper = levels[l + 1];
            (avx2 ? SampledTransformKernels::FusedLevelsAvx2 : SampledTransformKernels::FusedLevelsPlain)(
                re[current], im[current], re[next], im[next], upper.residues, inRows, upper.rows, level.pairs.data(),
                static_cast<int>(level.pairs.size()), upper.pairs.data());
            inRows = upper.rows;
            l += 2;
        } else {
            (avx2 ? SampledTransformKernels::LevelAvx2 : SampledTransformKernels::LevelPlain)(
                re[current], im[current], re[next], im[next], level.residues, inRows, level.rows, level.pairs.data(),
                static_cast<int>(level.pairs.size()));
            inRows = level.rows;
            l += 1;
        }
        current = next;
    }
    const int next = 1 - current;
    TopLevels(re[current], im[current], static_cast<std::size_t>(inRows), levels[vectorLevels].pairs,
              levels[vectorLevels + 1].pairs, levels[vectorLevels + 2].pairs, re[next], im[next]);
    current = next;
    for (std::size_t i = 0; i < outputRows.size(); ++i) {
        const std::size_t row = static_cast<std::size_t>(outputRows[i]);
        magnitudes[i] = Vorlen::Utilities::Complex(re[current][row], im[current][row]).Magnitude();
    }
}

} // namespace Vorlen::Roomcal::Utilities
