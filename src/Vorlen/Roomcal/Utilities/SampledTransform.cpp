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

// A pruned level with fewer residues than a lane group: the same butterflies, one value at a time.
void NarrowLevel(const float* inRe, const float* inIm, float* outRe, float* outIm, std::size_t residues,
                 const std::vector<Pair>& pairs) {
    for (const Pair& pair : pairs) {
        const std::size_t e = static_cast<std::size_t>(pair.source) * 2 * residues;
        const std::size_t o = e + residues;
        for (std::size_t r = 0; r < residues; ++r) {
            const float ore = inRe[o + r], oim = inIm[o + r];
            const float tre = ore * pair.wr - oim * pair.wi;
            const float tim = oim * pair.wr + ore * pair.wi;
            const float ere = inRe[e + r], eim = inIm[e + r];
            if (pair.up >= 0) {
                outRe[static_cast<std::size_t>(pair.up) * residues + r] = ere + tre;
                outIm[static_cast<std::size_t>(pair.up) * residues + r] = eim + tim;
            }
            if (pair.down >= 0) {
                outRe[static_cast<std::size_t>(pair.down) * residues + r] = ere - tre;
                outIm[static_cast<std::size_t>(pair.down) * residues + r] = eim - tim;
            }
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
    const int lanes = SampledTransformKernels::Lanes;
    for (std::size_t l = 0; l < levels.size();) {
        const Level& level = levels[l];
        const int next = 1 - current;
        if (l + 1 < levels.size() && levels[l + 1].residues >= lanes) {
            // Two levels in one pass.
            const Level& upper = levels[l + 1];
            (avx2 ? SampledTransformKernels::FusedLevelsAvx2 : SampledTransformKernels::FusedLevelsPlain)(
                re[current], im[current], re[next], im[next], upper.residues, inRows, upper.rows, level.pairs.data(),
                static_cast<int>(level.pairs.size()), upper.pairs.data());
            inRows = upper.rows;
            l += 2;
        } else {
            if (level.residues >= lanes) {
                (avx2 ? SampledTransformKernels::LevelAvx2 : SampledTransformKernels::LevelPlain)(
                    re[current], im[current], re[next], im[next], level.residues, inRows, level.rows,
                    level.pairs.data(), static_cast<int>(level.pairs.size()));
            } else {
                NarrowLevel(re[current], im[current], re[next], im[next], static_cast<std::size_t>(level.residues),
                            level.pairs);
            }
            inRows = level.rows;
            l += 1;
        }
        current = next;
    }
    for (std::size_t i = 0; i < outputRows.size(); ++i) {
        const std::size_t row = static_cast<std::size_t>(outputRows[i]);
        magnitudes[i] = Vorlen::Utilities::Complex(re[current][row], im[current][row]).Magnitude();
    }
}

} // namespace Vorlen::Roomcal::Utilities
