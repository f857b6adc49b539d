#pragma once
// One point of a curve: a frequency in Hz and a gain in dB.
#include <string>

namespace Vorlen::Roomcal::Equalization {

struct Band {
    double Frequency = 0.0;
    double Gain = 0.0;

    constexpr Band() = default;
    constexpr Band(double frequency, double gain) : Frequency(frequency), Gain(gain) {}

    // Orders by frequency only, with the total order of doubles that sorts NaN first (and NaN
    // equal to NaN): negative, zero or positive.
    int CompareTo(const Band& other) const { return CompareFrequencies(Frequency, other.Frequency); }
    static int CompareFrequencies(double a, double b) {
        if (a < b) {
            return -1;
        }
        if (a > b) {
            return 1;
        }
        if (a == b) {
            return 0;
        }
        bool aNaN = a != a;
        bool bNaN = b != b;
        return aNaN ? (bNaN ? 0 : -1) : 1;
    }

    // Equality compares both fields.
    constexpr bool operator==(const Band& other) const { return Frequency == other.Frequency && Gain == other.Gain; }

    // Same frequency, the gain plus, minus or times `gain`.
    friend constexpr Band operator+(const Band& band, double gain) { return {band.Frequency, band.Gain + gain}; }
    friend constexpr Band operator-(const Band& band, double gain) { return {band.Frequency, band.Gain - gain}; }
    friend constexpr Band operator*(const Band& band, double gain) { return {band.Frequency, band.Gain * gain}; }

    // "{frequency} Hz: {gain} dB" in the current culture, for traces and labels.
    std::string ToString() const;
};

} // namespace Vorlen::Roomcal::Equalization
