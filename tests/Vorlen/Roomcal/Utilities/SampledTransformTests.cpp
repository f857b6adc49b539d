/*
 * Compares a transform that yields magnitudes for a chosen list of bins with the full FFT, bit for
 * bit. For each length one bin list and one cache serve several signals, and each signal runs
 * through every code path the processor offers. The full transform is computed once per signal and
 * indexed by the same bins. A second test covers the lengths, caches, bins and signals that are
 * refused.
 */
#include "Vorlen/Roomcal/Utilities/SampledTransform.h"

#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Filters/Highpass.h"
#include "Vorlen/Utilities/Measurements.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using Vorlen::Roomcal::Utilities::SampledTransform;
using Vorlen::Utilities::ThreadSafeFFTCache;
namespace Measurements = Vorlen::Utilities::Measurements;

namespace {

// The AVX2 path joins only where the processor has it, as its instructions would fault elsewhere.
// On other machines the tests still pass but cover the plain path alone.
std::vector<SampledTransform::Path> Paths() {
    std::vector<SampledTransform::Path> paths{SampledTransform::Path::Plain};
    if (SampledTransform::Avx2Supported()) {
        paths.push_back(SampledTransform::Path::Avx2);
    }
    return paths;
}

} // namespace

TEST(SampledTransform, MagnitudesAreThoseOfTheFullTransformBitForBit) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int length : {2048, 4096, 65536}) {
        ThreadSafeFFTCache cache(length);
        // Every kind of bin: the ends, both halves, repeats, random ones and a log-spaced run.
        std::vector<int> bins{0, 1, length / 2, length / 2 - 1, length - 1, 7, 7, length / 3};
        std::uniform_int_distribution<int> bin(0, length - 1);
        for (int i = 0; i < 200; ++i) {
            bins.push_back(bin(random));
        }
        // Steps of one percent are finer than the bin spacing at the low end, so neighbours share
        // a bin: for 2048 points, 20 Hz gives 20 * 2048 / 48000 = 0.85, bin 0, and so do the next
        // steps up to 23.4 Hz. The list is therefore neither sorted nor free of duplicates, and
        // results must come back in its order.
        for (double f = 20.0; f < 20000.0; f *= 1.01) {
            bins.push_back(static_cast<int>(f * length / 48000.0));
        }
        SampledTransform sampled(length, bins, cache);

        // Noise; impulse responses that decay deep into subnormal numbers (a fast high-pass, a
        // narrow bass bell that rings on); a signal with exact zeros and -0.
        std::vector<std::vector<float>> signals;
        std::vector<float> noise(static_cast<std::size_t>(length));
        for (float& v : noise) {
            v = value(random);
        }
        signals.push_back(noise);
        std::vector<std::unique_ptr<Vorlen::Filters::BiquadFilter>> filters;
        filters.push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 15000.0, 8.0, -12.0));
        filters.push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 45.0, 12.0, 9.0));
        filters.push_back(std::make_unique<Vorlen::Filters::Highpass>(44100, 3000.0, 0.6));
        for (auto& filter : filters) {
            std::vector<float> impulse(static_cast<std::size_t>(length), 0.0f);
            impulse[0] = 1.0f;
            // Process works in place, turning the unit impulse into the filter's impulse response.
            filter->Process(impulse);
            signals.push_back(impulse);
        }
        std::vector<float> sparse(static_cast<std::size_t>(length), 0.0f);
        sparse[3] = -0.0f;
        sparse[length / 2 + 1] = 2.5f;
        signals.push_back(sparse);

        for (const auto& signal : signals) {
            const auto full = Measurements::FFT(signal, cache);
            for (auto path : Paths()) {
                std::vector<float> magnitudes(bins.size());
                sampled.Magnitudes(signal, magnitudes, path);
                for (std::size_t i = 0; i < bins.size(); ++i) {
                    const float expected = full[static_cast<std::size_t>(bins[i])].Magnitude();
                    // Bits are compared because a float comparison would let 0.0f pass for -0.0f.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(magnitudes[i]), std::bit_cast<std::uint32_t>(expected))
                        << "length " << length << ", bin " << bins[i] << ", path " << static_cast<int>(path);
                }
            }
        }
    }
}

TEST(SampledTransform, RejectsWhatItCannotSample) {
    ThreadSafeFFTCache cache(4096);
    const std::vector<int> bins{1, 2};
    EXPECT_FALSE(SampledTransform::Supports(1024));
    // A power of two is not enough: 1024 is refused as well as 3000, while 2048 is accepted.
    EXPECT_FALSE(SampledTransform::Supports(3000));
    EXPECT_TRUE(SampledTransform::Supports(2048));
    EXPECT_THROW(SampledTransform(1024, bins, cache), std::invalid_argument);
    // The cache has to be made for the same length as the transform; this one is for 4096 points.
    EXPECT_THROW(SampledTransform(8192, bins, cache), std::invalid_argument);
    // Bins run from 0 to length - 1, so 4096 is the first one outside.
    EXPECT_THROW(SampledTransform(4096, std::vector<int>{4096}, cache), std::out_of_range);
    SampledTransform sampled(4096, bins, cache);
    std::vector<float> magnitudes(2);
    // The signal must have the full transform length; a shorter one is refused, not padded with
    // zeros.
    EXPECT_THROW(sampled.Magnitudes(std::vector<float>(2048), magnitudes), std::invalid_argument);
}
