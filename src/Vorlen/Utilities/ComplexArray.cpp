/*
 * Combines and transforms arrays of complex values bin by bin, either overwriting a caller's span
 * or building a new vector. Where two arrays meet, the first one's length sets how many elements
 * are processed: a shorter partner raises std::invalid_argument before anything is changed, and
 * the extra elements of a longer one are left alone. Functions over several sources apply the same
 * rule, with the first source setting the length.
 */
#include "Vorlen/Utilities/ComplexArray.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Vorlen::Utilities::ComplexArray {

namespace {

void RequireAtLeast(std::size_t have, std::size_t need, const char* parameter) {
    if (have < need) {
        throw std::invalid_argument(std::string(parameter) + ": " + std::to_string(have) + " elements, at least " +
                                    std::to_string(need) + " needed");
    }
}

void RequireSources(const std::vector<std::vector<Complex>>& sources) {
    if (sources.empty()) {
        throw std::invalid_argument("sources: empty");
    }
    for (const auto& source : sources) {
        RequireAtLeast(source.size(), sources[0].size(), "sources");
    }
}

} // namespace

void Add(std::span<Complex> source, std::span<const Complex> other) {
    RequireAtLeast(other.size(), source.size(), "other");
    for (std::size_t k = 0; k < source.size(); ++k) {
        source[k] += other[k];
    }
}

void Gain(std::span<Complex> array, float gain) {
    for (auto& value : array) {
        value *= gain;
    }
}

std::vector<Complex> Average(const std::vector<std::vector<Complex>>& sources) {
    RequireSources(sources);
    std::vector<Complex> result(sources[0].size());
    for (const auto& source : sources) {
        Add(result, source);
    }
    // Scaling once after the sum keeps the phases in play: bins of 1 and -1 average to 0 here, but
    // to 1 in AverageMagnitudes.
    Gain(result, 1.0f / static_cast<float>(sources.size()));
    return result;
}

std::vector<float> AverageMagnitudes(const std::vector<std::vector<Complex>>& sources) {
    RequireSources(sources);
    // Only the lower half of the bins is kept, so sources of 8 bins give 4 magnitudes.
    std::vector<float> result(sources[0].size() / 2);
    for (const auto& source : sources) {
        for (std::size_t k = 0; k < result.size(); ++k) {
            result[k] += source[k].Magnitude();
        }
    }
    const float count = static_cast<float>(sources.size());
    for (auto& value : result) {
        value /= count;
    }
    return result;
}

void Conjugate(std::span<Complex> source) {
    for (auto& value : source) {
        value.Imaginary = -value.Imaginary;
    }
}

// Reads only the real part of each bin, as an angle in radians, and replaces the bin with a unit
// vector. The upper half gets the negated sine, so in a spectrum of 4 with equal angles at bins 1
// and 3, those two become conjugates of each other.
void ConvertToPhase(std::span<Complex> spectrum) {
    const std::size_t half = spectrum.size() / 2;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        Complex unit = Complex::UnitPhase(spectrum[k].Real);
        if (k >= half) {
            unit.Imaginary = -unit.Imaginary;
        }
        spectrum[k] = unit;
    }
}

// Multiplying two spectra bin by bin equals circular convolution of their signals, so no sliding
// sum is needed.
void Convolve(std::span<Complex> source, std::span<const Complex> other) {
    RequireAtLeast(other.size(), source.size(), "other");
    for (std::size_t k = 0; k < source.size(); ++k) {
        source[k].Multiply(other[k]);
    }
}

// Undoes Convolve up to rounding, provided the bins of other are non-zero.
void Deconvolve(std::span<Complex> source, std::span<const Complex> other) {
    RequireAtLeast(other.size(), source.size(), "other");
    for (std::size_t k = 0; k < source.size(); ++k) {
        source[k].Divide(other[k]);
    }
}

void Derive(std::span<Complex> source) {
    if (source.size() < 2) {
        return; // no neighbour to take a difference with
    }
    // Going upwards lets this run in place, since source[k + 1] still holds its old value when it
    // is read. The last element has no successor and repeats the previous difference: 1, 4, 9
    // becomes 3, 5, 5.
    for (std::size_t k = 0; k + 1 < source.size(); ++k) {
        source[k] = source[k + 1] - source[k];
    }
    source[source.size() - 1] = source[source.size() - 2];
}

float GetRMSMagnitude(std::span<const Complex> array) {
    float sum = 0.0f;
    for (const auto& value : array) {
        sum += value.SqrMagnitude();
    }
    return std::sqrt(sum / static_cast<float>(array.size()));
}

std::vector<Complex> Max(const std::vector<std::vector<Complex>>& sources) {
    RequireSources(sources);
    std::vector<Complex> result(sources[0].size());
    std::vector<float> held(result.size(), 0.0f);
    for (const auto& source : sources) {
        for (std::size_t k = 0; k < result.size(); ++k) {
            const float magnitude = source[k].Magnitude();
            // The strict comparison keeps the earliest source on a tie. The whole complex value is
            // copied, so the winner's phase survives along with its magnitude.
            if (magnitude > held[k]) {
                held[k] = magnitude;
                result[k] = source[k];
            }
        }
    }
    return result;
}

std::vector<Complex> ParseForFFT(std::span<const float> source) {
    // Rounds the length up to a power of two and leaves the tail zero: 5 samples give 8 elements,
    // and an empty source gives one zero.
    std::vector<Complex> result(std::bit_ceil(std::max<std::size_t>(source.size(), 1)));
    ParseForFFT(source, result);
    return result;
}

void ParseForFFT(std::span<const float> source, std::span<Complex> target) {
    RequireAtLeast(target.size(), source.size(), "target");
    for (std::size_t k = 0; k < source.size(); ++k) {
        target[k] = Complex{source[k], 0.0f};
    }
}

// A unit impulse at the first sample has a spectrum of 1 in every bin, so this fills the array as
// a spectrum, not as a time signal.
void SetToDiracDelta(std::span<Complex> array) {
    for (auto& value : array) {
        value = Complex{1.0f, 0.0f};
    }
}

void SwapDimensions(std::span<Complex> array) {
    for (auto& value : array) {
        value = Complex{value.Imaginary, value.Real};
    }
}

} // namespace Vorlen::Utilities::ComplexArray
