#include "Vorlen/Utilities/ComplexArray.h"
#include "Vorlen/Utilities/FFTEngine.h"
#include "Vorlen/Utilities/Measurements.h"

#include "TransformReference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <thread>

using namespace Vorlen::Utilities;
using namespace TestSupport;

namespace {

constexpr double Epsilon = 1.0 / (1 << 24); // unit roundoff of float

// Error bound of the single-precision transform, relative to the L2 norm of the exact result.
// Each of the log2 N butterfly levels adds at most about 8 epsilon of the norm of its values:
// the twiddle itself is off by up to ~5.3 epsilon (its angle is rounded to float once, and -pi is
// the float -3.1415927, which is 0.47 epsilon too large; cosine and sine are rounded once more), the
// complex product and the sum round twice more. The transform scales the norm by exactly sqrt(2)
// per level, so each level's error reaches the output with the same relative weight, and the
// errors of the levels add up at most linearly: |X - Xref| <= 8 eps log2(N) |Xref|.
double ErrorBound(std::size_t n) { return 8.0 * Epsilon * std::log2(static_cast<double>(n)); }

std::vector<ComplexD> ExactTransform(const std::vector<Complex>& x) {
    return x.size() <= 64 ? DirectDFT(ToDouble(x)) : DoubleFFT(ToDouble(x));
}

} // namespace

TEST(Measurements, EverySizeMatchesDoublePrecisionTransform) {
    // The double FFT used for the big sizes is itself checked against the direct DFT first.
    for (std::size_t n : {128u, 512u}) {
        const auto x = ToDouble(RandomSignal(n, 7));
        EXPECT_LT(std::abs(Norm(DoubleFFT(x)) - Norm(DirectDFT(x))), 1e-10 * Norm(x));
        auto difference = DoubleFFT(x);
        const auto direct = DirectDFT(x);
        for (std::size_t i = 0; i < n; ++i) {
            difference[i] -= direct[i];
        }
        EXPECT_LT(Norm(difference), 1e-12 * Norm(direct)) << n;
    }
    for (int bits = 0; bits <= 17; ++bits) {
        const std::size_t n = std::size_t{1} << bits;
        ThreadSafeFFTCache cache(static_cast<int>(n));
        for (unsigned seed : {1u, 2u}) {
            const auto input = RandomSignal(n, seed + 100 * bits, bits % 2 ? 1000.0f : 1.0f);
            auto output = input;
            Measurements::ProcessFFT(output, cache);
            const auto exact = ExactTransform(input);
            EXPECT_LE(DistanceTo(output, exact), ErrorBound(n) * Norm(exact)) << "N = " << n;
        }
    }
}

TEST(Measurements, SmallTransformsAreExact) {
    // Length 1 returns its input, length 2 the sum and the difference.
    std::vector<Complex> one{{3.5f, -2.0f}};
    Measurements::InPlaceFFT(one);
    EXPECT_EQ(one[0], Complex(3.5f, -2.0f));
    std::vector<Complex> two{{1.0f, 2.0f}, {0.25f, -4.0f}};
    Measurements::InPlaceFFT(two);
    EXPECT_EQ(two[0], Complex(1.25f, -2.0f));
    EXPECT_EQ(two[1], Complex(0.75f, 6.0f));
    // 4 points: every product with e^(-i pi k / 2) is exact.
    const auto four = Measurements::FFT(std::vector<Complex>{{1, 0}, {2, 0}, {3, 0}, {4, 0}});
    const std::vector<Complex> expected{{10, 0}, {-2, 2}, {-2, 0}, {-2, -2}};
    EXPECT_EQ(four, expected);
}

TEST(Measurements, ImpulseAndConstant) {
    for (int n : {8, 64, 16384}) {
        std::vector<Complex> impulse(n);
        impulse[0] = Complex(1.0f);
        ThreadSafeFFTCache cache(n);
        Measurements::ProcessFFT(impulse, cache);
        for (const auto& value : impulse) {
            ASSERT_EQ(value, Complex(1.0f, 0.0f)) << n;
        }
        // A constant c gives N c at index 0 and nothing elsewhere (no scaling).
        std::vector<float> constant(n, 0.75f);
        const auto spectrum = Measurements::FFT(constant, cache);
        EXPECT_EQ(spectrum[0].Real, 0.75f * n);
        EXPECT_EQ(spectrum[0].Imaginary, 0.0f);
        for (int k = 1; k < n; ++k) {
            ASSERT_LE(spectrum[k].Magnitude(), 1e-6f * n) << n << " " << k;
        }
    }
}

TEST(Measurements, InverseTransforms) {
    for (int n : {2, 16, 1024, 65536}) {
        ThreadSafeFFTCache cache(n);
        const auto input = RandomSignal(n, 11);
        auto x = input;
        Measurements::ProcessFFT(x, cache);
        auto unscaled = x;
        Measurements::InPlaceIFFT(x, cache);
        Measurements::InPlaceIFFTUnscaled(unscaled, cache);
        const double tolerance = 2.0 * ErrorBound(n) * Norm(ToDouble(input));
        std::vector<ComplexD> expected = ToDouble(input);
        EXPECT_LE(DistanceTo(x, expected), tolerance) << n;
        for (auto& value : expected) {
            value *= n;
        }
        EXPECT_LE(DistanceTo(unscaled, expected), n * tolerance) << n;
        // The copying and cache-less forms compute the same values.
        auto spectrum = Measurements::FFT(input);
        EXPECT_TRUE(BitIdentical(spectrum, Measurements::FFT(input, cache)));
        EXPECT_TRUE(BitIdentical(Measurements::IFFT(spectrum), Measurements::IFFT(spectrum, cache)));
    }
}

TEST(Measurements, InverseIsConjugatedForward) {
    const auto input = RandomSignal(256, 5);
    ThreadSafeFFTCache cache(256);
    auto inverse = input;
    Measurements::ProcessIFFT(inverse, cache);
    auto conjugated = input;
    ComplexArray::Conjugate(conjugated);
    Measurements::ProcessFFT(conjugated, cache);
    ComplexArray::Conjugate(conjugated);
    EXPECT_TRUE(BitIdentical(inverse, conjugated));
    // The scaled inverse multiplies by the float 1/N.
    auto scaled = input;
    Measurements::InPlaceIFFT(scaled, cache);
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(scaled[i], inverse[i] * (1.0f / 256.0f));
    }
}

TEST(Measurements, RejectsLengthsThatAreNotPowersOfTwo) {
    ThreadSafeFFTCache cache(16);
    for (std::size_t n : {0u, 3u, 12u, 1000u}) {
        std::vector<Complex> x(n, Complex(1.0f));
        const auto before = x;
        try {
            Measurements::ProcessFFT(x, cache);
            ADD_FAILURE() << "accepted length " << n;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("samples"), std::string::npos);
        }
        EXPECT_THROW(Measurements::InPlaceIFFT(x, cache), std::invalid_argument);
        EXPECT_THROW(Measurements::FFT(x), std::invalid_argument);
        EXPECT_THROW(Measurements::MinimumPhaseSpectrum(x), std::invalid_argument);
        EXPECT_EQ(x, before);
    }
    // A cache smaller than the transform is refused, not overrun, before anything is changed.
    std::vector<Complex> big = RandomSignal(32, 4);
    const auto original = big;
    EXPECT_THROW(Measurements::InPlaceIFFT(big, cache), std::invalid_argument);
    EXPECT_THROW(Measurements::MinimumPhaseSpectrum(big, cache), std::invalid_argument);
    EXPECT_TRUE(BitIdentical(big, original));
    try {
        Measurements::ProcessFFT(big, cache);
        ADD_FAILURE() << "accepted a cache of 16 for 32 points";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("cache"), std::string::npos);
    }
}

TEST(Measurements, SpectrumAndParts) {
    std::vector<float> block(16384);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = std::cos(2.0f * 3.1415927f * 100.0f * i / 16384.0f);
    }
    FFTCache cache(16384);
    const auto spectrum = Measurements::FFT(block, cache);
    const auto magnitudes = Measurements::GetSpectrum(spectrum);
    ASSERT_EQ(magnitudes.size(), 8192u);
    EXPECT_NEAR(magnitudes[100], 8192.0f, 0.05f);
    EXPECT_NEAR(magnitudes[99], 0.0f, 0.05f);

    const std::vector<Complex> values{{3, 4}, {-1, 0}, {0, -2}, {5, 6}};
    EXPECT_EQ(Measurements::GetSpectrum(values), (std::vector<float>{5.0f, 1.0f}));
    EXPECT_EQ(Measurements::GetPhase(values), (std::vector<float>{std::atan2(4.0f, 3.0f), std::atan2(0.0f, -1.0f)}));
    EXPECT_EQ(Measurements::GetRealPart(values), (std::vector<float>{3, -1, 0, 5}));
    EXPECT_EQ(Measurements::GetRealPartHalf(values), (std::vector<float>{3, -1}));
    EXPECT_EQ(Measurements::GetImaginaryPart(values), (std::vector<float>{4, 0, -2, 6}));
    std::vector<float> shortOutput(2, 9.0f), longOutput(6, 9.0f);
    Measurements::GetRealPart(values, shortOutput);
    Measurements::GetRealPart(values, longOutput);
    EXPECT_EQ(shortOutput, (std::vector<float>{3, -1}));
    EXPECT_EQ(longOutput, (std::vector<float>{3, -1, 0, 5, 9, 9}));
}

TEST(Measurements, MinimumPhaseSpectrum) {
    // A flat spectrum is its own minimum-phase spectrum.
    std::vector<Complex> flat(4096, Complex(1.0f, 0.0f));
    Measurements::MinimumPhaseSpectrum(flat);
    for (const auto& value : flat) {
        ASSERT_EQ(value, Complex(1.0f, 0.0f));
    }
    // The magnitudes stay those of the real parts (a real filter's magnitude is symmetric),
    // negative real parts included; the incoming imaginary parts play no part.
    for (int n : {2, 8, 1024}) {
        std::mt19937 generator(static_cast<unsigned>(n));
        std::uniform_real_distribution<float> magnitude(0.05f, 4.0f);
        std::vector<Complex> response(n);
        for (int k = 0; k <= n / 2; ++k) {
            const float value = magnitude(generator) * (k % 3 == 1 ? -1.0f : 1.0f);
            response[k] = Complex(value, magnitude(generator));
            response[(n - k) % n] = Complex(value, -7.0f);
        }
        const auto input = response;
        ThreadSafeFFTCache cache(n);
        Measurements::MinimumPhaseSpectrum(response, cache);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(response[k].Magnitude(), std::fabs(input[k].Real), 2e-5f * std::fabs(input[k].Real)) << n << " " << k;
        }
    }
    // Its impulse response is causal: the inverse transform has (nearly) no energy at the end.
    std::vector<Complex> response(1024);
    for (int k = 0; k < 1024; ++k) {
        const int f = std::min(k, 1024 - k);
        response[k] = Complex(1.0f / (1.0f + 0.01f * f), 0.0f);
    }
    Measurements::MinimumPhaseSpectrum(response);
    const auto impulse = Measurements::IFFT(response);
    double head = 0.0, tail = 0.0;
    for (int i = 0; i < 1024; ++i) {
        (i < 512 ? head : tail) += impulse[i].SqrMagnitude();
    }
    EXPECT_LT(tail, 1e-6 * head);
}

TEST(Measurements, MinimumPhaseSpectrumMatchesItsStepsBitForBit) {
    struct Case {
        const char* name;
        std::vector<Complex> input;
    };
    std::vector<Case> cases;
    for (int bits : {0, 1, 2, 3, 4, 7, 12, 17}) {
        const std::size_t n = std::size_t{1} << bits;
        // Any complex values (only the real parts count), negative ones included.
        cases.push_back({"random", RandomSignal(n, 60u + static_cast<unsigned>(bits))});
        // A real filter's spectrum: mirrored magnitudes with runs of equal values, some negative,
        // one exact zero below the runs and tiny (subnormal) values.
        std::vector<Complex> mirrored(n);
        std::mt19937 generator(static_cast<unsigned>(bits));
        std::uniform_real_distribution<float> magnitude(0.01f, 8.0f);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            float value = k > n / 3 ? 0.75f : magnitude(generator);
            if (k % 5 == 3) {
                value = -value;
            }
            if (k == n / 4 && n >= 16) {
                value = 3e-41f;
            }
            mirrored[k] = Complex(value, k % 2 ? -0.0f : 0.0f);
            mirrored[(n - k) % n] = Complex(value, 0.0f);
        }
        cases.push_back({"mirrored with runs", mirrored});
        cases.push_back({"constant", std::vector<Complex>(n, Complex(-2.5f, 1.0f))});
    }
    for (const Case& c : cases) {
        const std::size_t n = c.input.size();
        ThreadSafeFFTCache cache(static_cast<int>(n));
        auto expected = c.input;
        LiteralMinimumPhaseSpectrum(expected, cache);
        auto actual = c.input;
        Measurements::MinimumPhaseSpectrum(actual, cache);
        ASSERT_TRUE(BitIdentical(actual, expected)) << c.name << ", N = " << n;
        actual = c.input;
        Measurements::MinimumPhaseSpectrum(actual); // a temporary cache of its own
        ASSERT_TRUE(BitIdentical(actual, expected)) << c.name << ", N = " << n << ", own cache";
    }
}

TEST(Measurements, MinimumPhaseImpulseIsTheInverseOfTheMinimumPhaseSpectrum) {
    // The first output.size() real parts of InPlaceIFFT after MinimumPhaseSpectrum, bit for bit.
    for (int bits : {0, 1, 3, 5, 13}) {
        const std::size_t n = std::size_t{1} << bits;
        std::vector<Complex> input = RandomSignal(n, 80u + static_cast<unsigned>(bits));
        ThreadSafeFFTCache cache(static_cast<int>(n));
        auto expected = input;
        LiteralMinimumPhaseSpectrum(expected, cache);
        LiteralScaledInverse(expected, cache);
        for (std::size_t count : {std::size_t{0}, n / 2, n}) {
            auto work = input;
            std::vector<float> output(count + 1, 42.0f);
            Measurements::MinimumPhaseImpulse(work, cache, std::span<float>(output).first(count));
            for (std::size_t k = 0; k < count; ++k) {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(output[k]), std::bit_cast<std::uint32_t>(expected[k].Real))
                    << "N = " << n << ", sample " << k;
            }
            EXPECT_EQ(output[count], 42.0f) << "N = " << n << ": nothing is written beyond the output";
        }
        auto work = input;
        std::vector<float> tooLong(n + 1);
        EXPECT_THROW(Measurements::MinimumPhaseImpulse(work, cache, tooLong), std::invalid_argument);
        EXPECT_TRUE(BitIdentical(work, input)) << "a refused call changes nothing";
    }
    std::vector<Complex> notPowerOfTwo(12, Complex(1.0f));
    ThreadSafeFFTCache cache(16);
    std::vector<float> output(6);
    EXPECT_THROW(Measurements::MinimumPhaseImpulse(notPowerOfTwo, cache, output), std::invalid_argument);
}

TEST(Measurements, ConcurrentTransformsOnSeparateCachesMatchSequential) {
    constexpr int Threads = 4;
    const int n = 8192;
    std::vector<std::vector<Complex>> inputs, expected;
    for (int t = 0; t < Threads; ++t) {
        inputs.push_back(RandomSignal(n, 40 + t));
        expected.push_back(inputs.back());
        ThreadSafeFFTCache cache(n);
        Measurements::ProcessFFT(expected.back(), cache);
    }
    std::vector<int> mismatches(Threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            ThreadSafeFFTCache cache(n);
            for (int round = 0; round < 20; ++round) {
                auto x = inputs[t];
                Measurements::ProcessFFT(x, cache);
                mismatches[t] += BitIdentical(x, expected[t]) ? 0 : 1;
                auto y = x;
                Measurements::MinimumPhaseSpectrum(y); // temporary caches of its own
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}
