/*
 * Pins the single-precision complex type: arithmetic, polar operations, comparison and conversion
 * from floats. Exact equality is used where the float steps are reproducible, and a tolerance
 * where rounding may leave a small residue.
 */
#include "Vorlen/Utilities/Complex.h"

#include <gtest/gtest.h>

#include <cmath>

using Vorlen::Utilities::Complex;

TEST(Complex, ArithmeticInSinglePrecision) {
    const Complex a(3.0f, 4.0f), b(-1.5f, 2.0f);
    EXPECT_EQ(a + b, Complex(1.5f, 6.0f));
    EXPECT_EQ(a - b, Complex(4.5f, 2.0f));
    EXPECT_EQ(-a, Complex(-3.0f, -4.0f));
    // The parts are -4.5 - 8 = -12.5 and 6 - 6 = 0.
    EXPECT_EQ(a * b, Complex(3.0f * -1.5f - 4.0f * 2.0f, 3.0f * 2.0f + 4.0f * -1.5f));
    EXPECT_EQ(a * 0.5f, Complex(1.5f, 2.0f));
    EXPECT_EQ(0.5f * a, Complex(1.5f, 2.0f));
    // Division multiplies by the float reciprocal of |b|^2.
    const float scale = 1.0f / (1.5f * 1.5f + 2.0f * 2.0f);
    // With |b|^2 = 6.25 the scale is about 0.16, giving roughly (0.56, -1.92).
    EXPECT_EQ(a / b, Complex((3.0f * -1.5f + 4.0f * 2.0f) * scale, (4.0f * -1.5f - 3.0f * 2.0f) * scale));
    Complex c = a;
    c.Multiply(b);
    EXPECT_EQ(c, a * b);
    c.Divide(b);
    // Multiplying and then dividing rounds several times, so the original value returns only
    // approximately.
    EXPECT_NEAR(c.Real, 3.0f, 1e-6f);
    EXPECT_NEAR(c.Imaginary, 4.0f, 1e-6f);
    EXPECT_EQ(Complex(2.0f), Complex(2.0f, 0.0f));
}

TEST(Complex, MagnitudePhaseAndRotation) {
    Complex a(3.0f, -4.0f);
    EXPECT_EQ(a.Magnitude(), 5.0f);
    EXPECT_EQ(a.SqrMagnitude(), 25.0f);
    EXPECT_EQ(a.Phase(), std::atan2(-4.0f, 3.0f));
    // The magnitude goes from 5 to 10, so both parts double and the phase is kept.
    a.SetMagnitude(10.0f);
    EXPECT_EQ(a, Complex(6.0f, -8.0f));
    Complex r(1.0f, 0.0f);
    r.Rotate(3.1415927f / 2.0f);
    // The float quarter turn is not exactly pi / 2, so the cosine is tiny rather than zero.
    EXPECT_NEAR(r.Real, 0.0f, 1e-7f);
    EXPECT_EQ(r.Imaginary, 1.0f);
    EXPECT_EQ(Complex::UnitPhase(0.0f), Complex(1.0f, 0.0f));
    EXPECT_NEAR(Complex::UnitPhase(1.0f).Real, std::cos(1.0), 1e-7);
    EXPECT_NEAR(Complex::UnitPhase(1.0f).Imaginary, std::sin(1.0), 1e-7);
}

TEST(Complex, ComparisonAndParsing) {
    // Negative zero counts as zero.
    Complex a(0.0f, -0.0f);
    EXPECT_TRUE(a.IsZero());
    a = Complex(1.0f, 2.0f);
    EXPECT_FALSE(a.IsZero());
    a.Clear();
    EXPECT_TRUE(a.IsZero());
    EXPECT_TRUE(Complex(2.0f, 0.0f).Equals(2.0f));
    // Equality with a float has no tolerance: even an imaginary part of 1e-30 breaks it.
    EXPECT_FALSE(Complex(2.0f, 1e-30f).Equals(2.0f));
    EXPECT_TRUE(Complex(2.0f, 1.0f).Equals(Complex(2.0f, 1.0f)));
    EXPECT_FALSE(Complex(2.0f, 1.0f).Equals(Complex(1.0f, 2.0f)));
    // Ordering is by magnitude only.
    EXPECT_EQ(Complex(3.0f, 4.0f).CompareTo(Complex(0.0f, -5.0f)), 0);
    // A float operand is compared with the magnitude, here 5 against 6.
    EXPECT_LT(Complex(3.0f, 4.0f).CompareTo(6.0f), 0);
    EXPECT_GT(Complex(-3.0f, 4.0f).CompareTo(Complex(1.0f, 1.0f)), 0);
    const std::vector<float> source{1.0f, -2.0f, 0.5f};
    const auto parsed = Complex::Parse(source);
    EXPECT_EQ(parsed, (std::vector<Complex>{{1.0f, 0.0f}, {-2.0f, 0.0f}, {0.5f, 0.0f}}));
}
