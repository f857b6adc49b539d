/*
 * Runs the FFT along its different code paths and demands the same bytes from each, so even a
 * changed last bit or sign of zero fails. In most tests a signal is copied, the Reference path
 * turns the copy into the expected spectrum, and the other paths start from fresh copies, because
 * the in-place form overwrites its samples. Seeds are fixed constants or derived from the size.
 * Only the last test uses a tolerance, since it measures the small kernels against a
 * double-precision DFT.
 */
#include "Vorlen/Utilities/FFTEngine.h"

#include "TransformReference.h"

#include <gtest/gtest.h>

using namespace Vorlen::Utilities;
using namespace TestSupport;

namespace {

// SSE2 is listed unconditionally, AVX2 only where the processor has it, so on other machines the
// AVX2 path is skipped, not failed.
std::vector<FFTEngine::Path> FastPaths() {
    std::vector<FFTEngine::Path> paths{FFTEngine::Path::Sse2};
    if (FFTEngine::Avx2Supported()) {
        paths.push_back(FFTEngine::Path::Avx2);
    }
    return paths;
}

const char* Name(FFTEngine::Path path) { return path == FFTEngine::Path::Avx2 ? "AVX2" : "SSE2"; }

// Inputs that stress different parts of the arithmetic: signs of zero (impulse, constant), exact
// cancellation (tone), subnormal operands and results next to values near 1e30.
std::vector<std::vector<Complex>> Inputs(std::size_t n, unsigned seed) {
    std::vector<std::vector<Complex>> inputs;
    inputs.push_back(RandomSignal(n, seed));
    std::mt19937 generator(seed);
    std::vector<Complex> extremes(n);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (auto& v : extremes) {
        const float scale[] = {1e-38f, 3e-42f, 1e30f, 1.0f};
        // The scales 1e-38 and 3e-42 lie below the smallest normal float (about 1.18e-38). The
        // largest cannot overflow the sums: 131072 values near 1e30 add up to about 1e35, under
        // the float limit of 3.4e38. C++ leaves the order of these draws open, so the values may
        // differ between compilers; comparisons stay valid because the paths share one input.
        v = Complex(unit(generator) * scale[kind(generator)], unit(generator) * scale[kind(generator)]);
    }
    inputs.push_back(extremes);
    if (n >= 32768) {
        return inputs; // the big sizes keep the sweep short: random and extreme values only
    }
    std::vector<Complex> impulse(n);
    // The remainder keeps the index in range for any size and usually moves it off zero: n = 8
    // comes with seed 51, so the impulse sits at 3.
    impulse[seed % n] = Complex(1.0f, -0.5f);
    inputs.push_back(impulse);
    inputs.push_back(std::vector<Complex>(n, Complex(0.25f, 0.0f)));
    std::vector<Complex> tone(n);
    // The 0.37 puts the tone between two bins: n = 64 gives 8.37 cycles, so the block does not
    // hold a whole number of periods.
    const double frequency = static_cast<double>(n) / 8.0 + 0.37;
    for (std::size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * 3.141592653589793 * frequency * static_cast<double>(i) / static_cast<double>(n);
        tone[i] = Complex(static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase)));
    }
    inputs.push_back(tone);
    return inputs;
}

} // namespace

TEST(FFTEngine, FastPathsAreBitIdenticalToTheLiteralRecursion) {
    // Lengths run from 2 to 131072. From 32768 up, Inputs returns two signals instead of five.
    for (int bits = 1; bits <= 17; ++bits) {
        const std::size_t n = std::size_t{1} << bits;
        ThreadSafeFFTCache cache(static_cast<int>(n));
        FFTCache plain(static_cast<int>(n));
        for (const auto& input : Inputs(n, 17u * bits)) {
            auto expected = input;
            FFTEngine::Transform(expected, cache, FFTEngine::Path::Reference);
            for (auto path : FastPaths()) {
                auto actual = input;
                FFTEngine::Transform(actual, cache, path);
                ASSERT_TRUE(BitIdentical(actual, expected)) << Name(path) << " N = " << n;
                // A larger cache, and the shared scratch of plain caches, give the same values.
                actual = input;
                FFTEngine::Transform(actual, plain, path);
                ASSERT_TRUE(BitIdentical(actual, expected)) << Name(path) << " plain cache, N = " << n;
            }
            // Out of place, on every path: the same values, and the input as it was.
            for (auto path : {FFTEngine::Path::Reference, FFTEngine::Production()}) {
                const auto kept = input;
                // The filler is there so that an element the transform fails to write shows up as
                // a mismatch.
                std::vector<Complex> output(n, Complex(7.0f, -7.0f));
                FFTEngine::Transform(kept, output, cache, path);
                ASSERT_TRUE(BitIdentical(output, expected)) << "out of place, N = " << n;
                ASSERT_TRUE(BitIdentical(kept, input)) << "input changed, N = " << n;
            }
        }
    }
    EXPECT_EQ(FFTEngine::Production(), FFTEngine::Avx2Supported() ? FFTEngine::Path::Avx2 : FFTEngine::Path::Sse2);
}

TEST(FFTEngine, SmallerTransformsThroughALargerCache) {
    // Only the cache size differs between the two sides: the expected values come from a cache of
    // exactly n points, the actual ones from this one.
    ThreadSafeFFTCache cache(131072);
    for (std::size_t n : {16u, 64u, 2048u}) {
        const auto input = RandomSignal(n, 3);
        auto expected = input;
        ThreadSafeFFTCache exact(static_cast<int>(n));
        FFTEngine::Transform(expected, exact, FFTEngine::Path::Reference);
        for (auto path : {FFTEngine::Path::Reference, FFTEngine::Production()}) {
            auto actual = input;
            FFTEngine::Transform(actual, cache, path);
            EXPECT_TRUE(BitIdentical(actual, expected)) << n;
        }
    }
}

TEST(FFTEngine, SamplesAnywhereInMemory) {
    // The fast paths place their work copy relative to the samples' address: every placement of the
    // samples within a page gives the same values.
    for (std::size_t n : {32u, 4096u}) {
        ThreadSafeFFTCache cache(static_cast<int>(n));
        FFTCache plain(static_cast<int>(n));
        const auto input = RandomSignal(n, 8);
        auto expected = input;
        FFTEngine::Transform(expected, cache, FFTEngine::Path::Reference);
        // 512 values of two floats are 4096 bytes, one page, so the largest offset, 511, still
        // leaves room for n samples.
        std::vector<Complex> storage(n + 512);
        for (std::size_t offset : {1u, 3u, 8u, 255u, 256u, 511u}) {
            for (auto path : FastPaths()) {
                std::span<Complex> samples(storage.data() + offset, n);
                std::copy(input.begin(), input.end(), samples.begin());
                // Odd offsets use the thread-safe cache; the even ones, 8 and 256, use the plain
                // cache.
                FFTEngine::Transform(samples, offset % 2 ? cache : plain, path);
                // Bytes are compared because == would accept -0.0 for 0.0.
                ASSERT_TRUE(std::equal(samples.begin(), samples.end(), expected.begin(),
                                       [](Complex a, Complex b) { return std::memcmp(&a, &b, sizeof a) == 0; }))
                    << Name(path) << " N = " << n << " offset " << offset;
            }
        }
    }
}

TEST(FFTEngine, OutOfPlaceNeedsAnOutputOfItsOwnOfTheSameLength) {
    ThreadSafeFFTCache cache(64);
    std::vector<Complex> storage = RandomSignal(96, 5);
    const std::vector<Complex> before = storage;
    std::span<Complex> all(storage);
    struct Case {
        std::size_t inputAt, outputAt, inputLength, outputLength;
    } refused[] = {{0, 16, 64, 64}, {16, 0, 64, 64}, {0, 31, 32, 32}, {0, 64, 32, 16}};
    for (const Case& c : refused) {
        EXPECT_THROW(FFTEngine::Transform(all.subspan(c.inputAt, c.inputLength), all.subspan(c.outputAt, c.outputLength),
                                          cache, FFTEngine::Production()),
                     std::invalid_argument)
            << c.inputAt << " " << c.outputAt;
    }
    // Refusal has to come before the first write, so all 96 values are still the originals.
    EXPECT_TRUE(BitIdentical(storage, before));
    // Adjacent arrays do not overlap.
    auto expected = std::vector<Complex>(storage.begin(), storage.begin() + 32);
    FFTEngine::Transform(expected, cache, FFTEngine::Path::Reference);
    // One element further than the refused {0, 31, 32, 32}: the input ends at 31 and the output
    // begins at 32.
    FFTEngine::Transform(all.subspan(0, 32), all.subspan(32, 32), cache, FFTEngine::Production());
    EXPECT_TRUE(BitIdentical(std::vector<Complex>(storage.begin() + 32, storage.begin() + 64), expected));
}

TEST(FFTEngine, LiteralKernelsMatchTheDefinition) {
    // The 8-point kernel is the DFT; its twiddles are exact up to the rounding of sqrt(2)/2.
    const auto input = RandomSignal(8, 9);
    auto x = input;
    FFTEngine::Kernel8(x.data());
    const auto exact = DirectDFT(ToDouble(input));
    // The bound is relative to the norm of the whole spectrum: 4e-7 is about 6.7 times the float
    // rounding unit of 6e-8. The 4-point kernel below gets half of that.
    EXPECT_LT(DistanceTo(x, exact), 4e-7 * Norm(exact));
    auto y = input;
    y.resize(4);
    // Taken before Kernel4 runs, which overwrites y with its result.
    const auto exact4 = DirectDFT(ToDouble(y));
    FFTEngine::Kernel4(y.data());
    EXPECT_LT(DistanceTo(y, exact4), 2e-7 * Norm(exact4));
}
