#pragma once
// The single-precision complex value of every spectrum. Two floats, real then imaginary: arrays of
// Complex are contiguous interleaved (re, im) pairs, which the transforms rely on.
#include <cmath>
#include <span>
#include <vector>

namespace Vorlen::Utilities {

struct Complex {
    float Real = 0.0f;
    float Imaginary = 0.0f;

    constexpr Complex() = default;
    constexpr explicit Complex(float real) : Real(real), Imaginary(0.0f) {}
    constexpr Complex(float real, float imaginary) : Real(real), Imaginary(imaginary) {}

    float Magnitude() const { return std::sqrt(Real * Real + Imaginary * Imaginary); }
    // Keeps the phase: both parts are multiplied by value / current magnitude.
    void SetMagnitude(float value) {
        float factor = value / Magnitude();
        Real *= factor;
        Imaginary *= factor;
    }
    float Phase() const { return std::atan2(Imaginary, Real); }
    float SqrMagnitude() const { return Real * Real + Imaginary * Imaginary; }

    friend Complex operator+(Complex a, Complex b) { return {a.Real + b.Real, a.Imaginary + b.Imaginary}; }
    friend Complex operator-(Complex a, Complex b) { return {a.Real - b.Real, a.Imaginary - b.Imaginary}; }
    friend Complex operator-(Complex a) { return {-a.Real, -a.Imaginary}; }
    friend Complex operator*(Complex a, Complex b) {
        return {a.Real * b.Real - a.Imaginary * b.Imaginary, a.Real * b.Imaginary + a.Imaginary * b.Real};
    }
    friend Complex operator*(Complex a, float b) { return {a.Real * b, a.Imaginary * b}; }
    friend Complex operator*(float a, Complex b) { return {a * b.Real, a * b.Imaginary}; }
    friend Complex operator/(Complex a, Complex b) {
        float scale = 1.0f / (b.Real * b.Real + b.Imaginary * b.Imaginary);
        return {(a.Real * b.Real + a.Imaginary * b.Imaginary) * scale, (a.Imaginary * b.Real - a.Real * b.Imaginary) * scale};
    }
    Complex& operator+=(Complex b) { return *this = *this + b; }
    Complex& operator-=(Complex b) { return *this = *this - b; }
    Complex& operator*=(Complex b) { return *this = *this * b; }
    Complex& operator*=(float b) { return *this = *this * b; }
    Complex& operator/=(Complex b) { return *this = *this / b; }

    void Multiply(Complex rhs) { *this = *this * rhs; }
    void Divide(Complex rhs) { *this = *this / rhs; }
    // Multiplies by (cos angle, sin angle); the angle's cosine and sine are taken in double precision.
    void Rotate(float angle) { Multiply(UnitPhase(angle)); }
    void Clear() { Real = Imaginary = 0.0f; }
    bool IsZero() const { return Real == 0.0f && Imaginary == 0.0f; }

    static Complex UnitPhase(float phase) {
        return {static_cast<float>(std::cos(static_cast<double>(phase))), static_cast<float>(std::sin(static_cast<double>(phase)))};
    }
    // Real parts from the source, imaginary parts 0.
    static std::vector<Complex> Parse(std::span<const float> source) {
        std::vector<Complex> result(source.size());
        for (std::size_t i = 0; i < source.size(); ++i) {
            result[i].Real = source[i];
        }
        return result;
    }

    bool Equals(float value) const { return Real == value && Imaginary == 0.0f; }
    bool Equals(Complex other) const { return Real == other.Real && Imaginary == other.Imaginary; }
    bool operator==(const Complex& other) const { return Equals(other); }
    // Compares magnitudes: negative, zero or positive.
    int CompareTo(float value) const {
        float a = Magnitude();
        return a < value ? -1 : a > value ? 1 : 0;
    }
    int CompareTo(Complex other) const { return CompareTo(other.Magnitude()); }
};

static_assert(sizeof(Complex) == 2 * sizeof(float), "Complex arrays are interleaved float pairs");

} // namespace Vorlen::Utilities
