#pragma once
// Double-precision transforms the single-precision engine is checked against, and test signals.
#include "Vorlen/Utilities/Complex.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/FFTEngine.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace TestSupport {

using Vorlen::Utilities::Complex;
using ComplexD = std::complex<double>;

inline std::vector<ComplexD> ToDouble(const std::vector<Complex>& x) {
    std::vector<ComplexD> result(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        result[i] = {x[i].Real, x[i].Imaginary};
    }
    return result;
}

// Direct DFT, X[k] = sum x[n] e^(-2 pi i k n / N); the angle is reduced exactly (k n mod N).
inline std::vector<ComplexD> DirectDFT(const std::vector<ComplexD>& x) {
    const std::size_t n = x.size();
    std::vector<ComplexD> result(n);
    for (std::size_t k = 0; k < n; ++k) {
        ComplexD sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            // The product is reduced as an integer, since a large angle would lose low digits
            // before cos and sin. With n = 8, k = 3 and j = 5, 15 becomes 7, the same point on the
            // circle.
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * j) % n) / static_cast<double>(n);
            sum += x[j] * ComplexD(std::cos(angle), std::sin(angle));
        }
        result[k] = sum;
    }
    return result;
}

// Iterative radix-2 FFT in double precision with twiddles computed directly (not recursively),
// so its error stays near the double epsilon.
inline std::vector<ComplexD> DoubleFFT(std::vector<ComplexD> x) {
    // The length must be a power of two; lengths 0 and 1 pass through unchanged.
    const std::size_t n = x.size();
    // Puts the input into bit-reversed order. Here j is i with its bits mirrored, advanced by a
    // carry that runs from the top bit down: for n = 8 it goes 4, 2, 6 as i goes 1, 2, 3.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        // Swaps each pair once; without the test the second visit would undo the first.
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    // Each pass joins neighbouring transforms of half the length into one of the full length, so
    // the shorter ones must be finished first.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::size_t half = length / 2;
        std::vector<ComplexD> w(half);
        for (std::size_t k = 0; k < half; ++k) {
            const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length);
            w[k] = {std::cos(angle), std::sin(angle)};
        }
        for (std::size_t start = 0; start < n; start += length) {
            for (std::size_t k = 0; k < half; ++k) {
                const ComplexD t = w[k] * x[start + k + half];
                // The upper element is written first because it needs the old value of the lower
                // one.
                x[start + k + half] = x[start + k] - t;
                x[start + k] += t;
            }
        }
    }
    return x;
}

// Euclidean length; std::norm is already the squared magnitude, hence the single root at the end.
inline double Norm(const std::vector<ComplexD>& x) {
    double sum = 0.0;
    for (const auto& v : x) {
        sum += std::norm(v);
    }
    return std::sqrt(sum);
}

// The reference needs at least as many elements as x. Dividing the result by Norm(reference) gives
// a relative error.
inline double DistanceTo(const std::vector<Complex>& x, const std::vector<ComplexD>& reference) {
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sum += std::norm(ComplexD(x[i].Real, x[i].Imaginary) - reference[i]);
    }
    return std::sqrt(sum);
}

// The same seed gives the same signal within one standard library. Real and imaginary parts are
// drawn in turn from [-1, 1) before scaling.
inline std::vector<Complex> RandomSignal(std::size_t n, unsigned seed, float scale = 1.0f) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<Complex> x(n);
    for (auto& v : x) {
        v.Real = value(generator) * scale;
        v.Imaginary = value(generator) * scale;
    }
    return x;
}

// Stricter than ==: zeros of opposite sign differ, and NaNs with equal bits match. The sizes are
// compared first because memcmp reads that many elements from both.
inline bool BitIdentical(const std::vector<Complex>& a, const std::vector<Complex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Complex)) == 0;
}

// The minimum-phase spectrum step by step, one pass per step and the literal recursion for every
// transform: what the optimised engine must reproduce bit for bit.
inline void LiteralScaledInverse(std::vector<Complex>& x, Vorlen::Utilities::FFTCache& cache) {
    // Conjugating before and after a forward transform turns it into the inverse, up to the factor
    // 1/n applied last.
    for (auto& v : x) {
        v.Imaginary = -v.Imaginary;
    }
    Vorlen::Utilities::FFTEngine::Transform(x, cache, Vorlen::Utilities::FFTEngine::Path::Reference);
    for (auto& v : x) {
        v.Imaginary = -v.Imaginary;
    }
    const float scale = 1.0f / static_cast<float>(x.size());
    for (auto& v : x) {
        v = v * scale;
    }
}

// Takes the real parts as input and overwrites the imaginary ones; x must not be empty. Logarithm,
// inverse transform, folding, forward transform and exponential have to run in this order, each on
// the result of the one before.
inline void LiteralMinimumPhaseSpectrum(std::vector<Complex>& x, Vorlen::Utilities::FFTCache& cache) {
    const std::size_t n = x.size();
    for (auto& v : x) {
        const float r = v.Real;
        v = Complex(std::log(std::fabs(r)), r < 0.0f ? 1.3643763f : 0.0f);
    }
    LiteralScaledInverse(x, cache);
    // Folds the upper half onto the lower: the conjugate of element n - k is added to element k,
    // then the upper one is cleared. For n = 8 the pairs are 1 and 7, 2 and 6, 3 and 5; elements 0
    // and 4 have no partner.
    if (n >= 4) {
        for (std::size_t k = 1; k < n / 2; ++k) {
            const Complex a = x[k];
            const Complex b = x[n - k];
            x[k] = Complex(a.Real + b.Real, a.Imaginary - b.Imaginary);
            x[n - k] = Complex();
        }
    }
    x[n / 2].Imaginary = -x[n / 2].Imaginary;
    Vorlen::Utilities::FFTEngine::Transform(x, cache, Vorlen::Utilities::FFTEngine::Path::Reference);
    for (auto& v : x) {
        // Complex exponential: the real part gives the magnitude and the imaginary part the angle,
        // undoing the logarithm taken at the start.
        const float magnitude = std::exp(v.Real);
        v = Complex(magnitude * std::cos(v.Imaginary), magnitude * std::sin(v.Imaginary));
    }
}

} // namespace TestSupport
