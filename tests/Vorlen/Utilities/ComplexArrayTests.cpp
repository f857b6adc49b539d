/*
 * Runs the array operations on small inputs whose results can be worked out by hand. Most of them
 * change their first argument in place, so the constant source is copied into x again before each
 * call. Results are compared exactly, which works because the values are exact in binary or the
 * expected side repeats the same float expression.
 */
#include "Vorlen/Utilities/ComplexArray.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Vorlen::Utilities;

namespace {
using Array = std::vector<Complex>;
}

TEST(ComplexArray, ElementWiseOperations) {
    const Array a{{1, 2}, {3, -4}, {0, 0.5f}};
    const Array b{{2, 0}, {-1, 1}, {4, 4}};
    Array x = a;
    ComplexArray::Add(x, b);
    EXPECT_EQ(x, (Array{{3, 2}, {2, -3}, {4, 4.5f}}));
    x = a;
    ComplexArray::Gain(x, 2.0f);
    EXPECT_EQ(x, (Array{{2, 4}, {6, -8}, {0, 1}}));
    x = a;
    ComplexArray::Conjugate(x);
    EXPECT_EQ(x, (Array{{1, -2}, {3, 4}, {0, -0.5f}}));
    x = a;
    // This is the element-wise complex product, which is convolution when the arrays are spectra:
    // (3 - 4i)(-1 + i) = 1 + 7i for the second element.
    ComplexArray::Convolve(x, b);
    EXPECT_EQ(x, (Array{a[0] * b[0], a[1] * b[1], a[2] * b[2]}));
    x = a;
    ComplexArray::Deconvolve(x, b);
    EXPECT_EQ(x, (Array{a[0] / b[0], a[1] / b[1], a[2] / b[2]}));
    x = a;
    ComplexArray::SwapDimensions(x);
    EXPECT_EQ(x, (Array{{2, 1}, {-4, 3}, {0.5f, 0}}));
    x = a;
    // Every element becomes 1 + 0i, the flat spectrum of a unit impulse.
    ComplexArray::SetToDiracDelta(x);
    EXPECT_EQ(x, (Array(3, Complex(1, 0))));
    // Differences of neighbours; the last element repeats the one before it.
    x = Array{{1, 1}, {4, 0}, {2, 2}, {10, -1}};
    ComplexArray::Derive(x);
    EXPECT_EQ(x, (Array{{3, -1}, {-2, 2}, {8, -3}, {8, -3}}));
    // A single element has no neighbour to subtract and stays as it is.
    x = Array{{5, 5}};
    ComplexArray::Derive(x);
    EXPECT_EQ(x, (Array{{5, 5}}));
    // Shorter second operands are refused instead of read past their end.
    x = a;
    EXPECT_THROW(ComplexArray::Add(x, Array(2)), std::invalid_argument);
    EXPECT_THROW(ComplexArray::Convolve(x, Array(2)), std::invalid_argument);
    EXPECT_THROW(ComplexArray::Deconvolve(x, Array(2)), std::invalid_argument);
    // The length check must come before the first write, as x is unchanged after three refused
    // calls.
    EXPECT_EQ(x, a);
}

TEST(ComplexArray, AveragesMaximaAndRms) {
    const std::vector<Array> sources{{{3, 4}, {1, 0}, {0, 2}, {1, 1}}, {{0, 1}, {-3, 0}, {0, -2}, {9, 9}}, {{0, -2}, {2, 0}, {2, 0}, {0, 0}}};
    // The sums are scaled by the float reciprocal of the count, and the exact comparison relies on
    // that. For index 0 the sum is (3 + 0 + 0, 4 + 1 - 2) = (3, 3).
    EXPECT_EQ(ComplexArray::Average(sources),
              (Array{Complex(3, 3) * (1.0f / 3), Complex(0, 0), Complex(2, 0) * (1.0f / 3), Complex(10, 10) * (1.0f / 3)}));
    // Only the first half of each source is averaged, so four elements give two results: (5 + 1 +
    // 2) / 3 and (1 + 3 + 2) / 3.
    EXPECT_EQ(ComplexArray::AverageMagnitudes(sources), (std::vector<float>{8.0f / 3, 2.0f}));
    // The first element of the largest magnitude wins; later equal ones do not replace it.
    EXPECT_EQ(ComplexArray::Max(sources), (Array{{3, 4}, {-3, 0}, {0, 2}, {9, 9}}));
    EXPECT_EQ(ComplexArray::Max({{{0, 0}, {0, 1}}}), (Array{{0, 0}, {0, 1}}));
    EXPECT_THROW(ComplexArray::Average({}), std::invalid_argument);
    EXPECT_THROW(ComplexArray::Max({Array(4), Array(2)}), std::invalid_argument);
    // The squared magnitudes are 25, 0, 1 and 1, so the mean under the root is 27 / 4.
    EXPECT_EQ(ComplexArray::GetRMSMagnitude(Array{{3, 4}, {0, 0}, {1, 0}, {0, -1}}), std::sqrt(27.0f / 4.0f));
}

TEST(ComplexArray, PhaseConversionAndParsing) {
    Array spectrum{{0.5f, 9}, {1.0f, 9}, {-0.5f, 9}, {2.0f, 9}};
    // Real parts are taken as angles and the imaginary 9 is ignored. From the middle on, here
    // index 2, the imaginary part of the result is negated.
    ComplexArray::ConvertToPhase(spectrum);
    EXPECT_EQ(spectrum[0], Complex::UnitPhase(0.5f));
    EXPECT_EQ(spectrum[1], Complex::UnitPhase(1.0f));
    EXPECT_EQ(spectrum[2], Complex(Complex::UnitPhase(-0.5f).Real, -Complex::UnitPhase(-0.5f).Imaginary));
    EXPECT_EQ(spectrum[3], Complex(Complex::UnitPhase(2.0f).Real, -Complex::UnitPhase(2.0f).Imaginary));

    // Padded to the next power of two.
    const std::pair<std::size_t, std::size_t> lengths[] = {{0, 1}, {1, 1}, {5, 8}, {8, 8}, {9, 16}};
    for (const auto& [length, padded] : lengths) {
        std::vector<float> source(length, 2.5f);
        const auto parsed = ComplexArray::ParseForFFT(source);
        ASSERT_EQ(parsed.size(), padded) << length;
        for (std::size_t k = 0; k < parsed.size(); ++k) {
            EXPECT_EQ(parsed[k], Complex(k < length ? 2.5f : 0.0f, 0.0f));
        }
    }
    // This overload fills only as many elements as the source has and leaves the tail alone, so
    // the sevens remain. A source longer than the target is refused.
    Array target(4, Complex(7, 7));
    ComplexArray::ParseForFFT(std::vector<float>{1, 2}, target);
    EXPECT_EQ(target, (Array{{1, 0}, {2, 0}, {7, 7}, {7, 7}}));
    EXPECT_THROW(ComplexArray::ParseForFFT(std::vector<float>(5), target), std::invalid_argument);
}
