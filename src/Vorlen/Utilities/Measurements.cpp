#include "Vorlen/Utilities/Measurements.h"

#include "Vorlen/Utilities/FFTEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

// No native accelerator exists on this platform (see VorlenAmp), so caches never hold a native
// handle and every operation takes the built-in path.
namespace Vorlen::Utilities::Measurements {

namespace {

int CacheSizeFor(std::size_t length) { return 1 << FFTEngine::Log2Length(length, "samples"); }

void ScaleByInverseLength(std::span<Complex> samples) {
    const float scale = 1.0f / static_cast<float>(samples.size());
    for (auto& value : samples) {
        value = value * scale;
    }
}

void Conjugate(std::span<Complex> samples) {
    for (auto& value : samples) {
        value.Imaginary = -value.Imaginary;
    }
}

} // namespace

std::vector<Complex> FFT(std::span<const Complex> samples) {
    std::vector<Complex> result(samples.begin(), samples.end());
    InPlaceFFT(result);
    return result;
}

std::vector<Complex> FFT(std::span<const Complex> samples, FFTCache& cache) {
    // Transformed out of place: the result is not first filled with a copy of the samples.
    std::vector<Complex> result(samples.size());
    FFTEngine::Transform(samples, result, cache, FFTEngine::Production());
    return result;
}

std::vector<Complex> FFT(std::span<const float> samples) {
    auto result = Complex::Parse(samples);
    InPlaceFFT(result);
    return result;
}

std::vector<Complex> FFT(std::span<const float> samples, FFTCache& cache) {
    auto result = Complex::Parse(samples);
    ProcessFFT(result, cache);
    return result;
}

void InPlaceFFT(std::span<Complex> samples) {
    ThreadSafeFFTCache cache(CacheSizeFor(samples.size()));
    ProcessFFT(samples, cache);
}

void InPlaceFFT(std::span<Complex> samples, FFTCache& cache) { ProcessFFT(samples, cache); }

void ProcessFFT(std::span<Complex> samples, FFTCache& cache) {
    FFTEngine::Transform(samples, cache, FFTEngine::Production());
}

void ProcessIFFT(std::span<Complex> samples, FFTCache& cache) {
    FFTEngine::CheckTransform(samples.size(), cache, "samples"); // before anything is changed
    Conjugate(samples);
    ProcessFFT(samples, cache);
    Conjugate(samples);
}

void InPlaceIFFT(std::span<Complex> samples) {
    ThreadSafeFFTCache cache(CacheSizeFor(samples.size()));
    InPlaceIFFT(samples, cache);
}

void InPlaceIFFT(std::span<Complex> samples, FFTCache& cache) {
    ProcessIFFT(samples, cache);
    ScaleByInverseLength(samples);
}

std::vector<Complex> IFFT(std::span<const Complex> samples) {
    std::vector<Complex> result(samples.begin(), samples.end());
    InPlaceIFFT(result);
    return result;
}

std::vector<Complex> IFFT(std::span<const Complex> samples, FFTCache& cache) {
    std::vector<Complex> result(samples.begin(), samples.end());
    InPlaceIFFT(result, cache);
    return result;
}

void InPlaceIFFTUnscaled(std::span<Complex> samples, FFTCache& cache) { ProcessIFFT(samples, cache); }

void MinimumPhaseSpectrum(std::span<Complex> response) {
    ThreadSafeFFTCache cache(CacheSizeFor(response.size()));
    MinimumPhaseSpectrum(response, cache);
}

namespace {

// (ln|r|, phase) of a real part r, conjugated (the inverse transform conjugates first); a negative
// r gets the fixed phase pi / ln 10.
Complex ConjugatedLogMagnitude(float r) { return Complex{std::log(std::fabs(r)), -(r < 0.0f ? 1.3643763f : 0.0f)}; }

// The minimum-phase steps up to the forward transform of the folded cepstrum. Each step's
// arithmetic is the textbook one, operation for operation; only the passes are merged:
//  - log magnitude and the conjugation before the inverse transform;
//  - the conjugation and the 1/N scaling after it, and the fold (causal part doubled, anti-causal
//    part cleared, the imaginary part of bin N/2 negated).
// A real part equal to one already done (the mirror image of a real filter's spectrum, or runs
// of equal magnitudes) reuses that logarithm: equal inputs give equal results (+0 and -0 both
// give -inf and no phase), so this only saves work.
void FoldedCepstrumSpectrum(std::span<Complex> response, FFTCache& cache) {
    const std::size_t n = response.size();
    const std::size_t half = n / 2;
    float previousInput = std::numeric_limits<float>::quiet_NaN(); // equal to nothing
    Complex previous{};
    auto logOf = [&](float r) {
        if (!(r == previousInput)) {
            previousInput = r;
            previous = ConjugatedLogMagnitude(r);
        }
        return previous;
    };
    response[0] = logOf(response[0].Real);
    for (std::size_t k = 1; k < n - k; ++k) {
        const float r = response[k].Real;
        const float mirrored = response[n - k].Real;
        const Complex value = logOf(r);
        response[k] = value;
        response[n - k] = mirrored == r ? value : ConjugatedLogMagnitude(mirrored);
    }
    if (half > 0) {
        response[half] = logOf(response[half].Real);
    }
    ProcessFFT(response, cache);

    const float scale = 1.0f / static_cast<float>(n);
    auto scaled = [scale](Complex v) { return Complex{v.Real * scale, -v.Imaginary * scale}; };
    response[0] = scaled(response[0]);
    for (std::size_t k = 1; k < half; ++k) {
        const Complex a = scaled(response[k]);
        const Complex b = scaled(response[n - k]);
        response[k] = Complex{a.Real + b.Real, a.Imaginary - b.Imaginary};
        response[n - k] = Complex{};
    }
    if (half > 0) {
        response[half] = scaled(response[half]);
    }
    response[half].Imaginary = -response[half].Imaginary;
    ProcessFFT(response, cache);
}

} // namespace

void MinimumPhaseSpectrum(std::span<Complex> response, FFTCache& cache) {
    FFTEngine::CheckTransform(response.size(), cache, "response");
    FoldedCepstrumSpectrum(response, cache);
    for (auto& value : response) {
        const float magnitude = std::exp(value.Real);
        value = Complex{magnitude * std::cos(value.Imaginary), magnitude * std::sin(value.Imaginary)};
    }
}

void MinimumPhaseImpulse(std::span<Complex> response, FFTCache& cache, std::span<float> output) {
    FFTEngine::CheckTransform(response.size(), cache, "response");
    if (output.size() > response.size()) {
        throw std::invalid_argument("output: " + std::to_string(output.size()) + " values asked of a response of " +
                                    std::to_string(response.size()));
    }
    FoldedCepstrumSpectrum(response, cache);
    // The minimum-phase spectrum, conjugated for the inverse transform.
    for (auto& value : response) {
        const float magnitude = std::exp(value.Real);
        value = Complex{magnitude * std::cos(value.Imaginary), -(magnitude * std::sin(value.Imaginary))};
    }
    ProcessFFT(response, cache);
    // The second conjugation and the 1/N scaling; only the real parts are kept.
    const float scale = 1.0f / static_cast<float>(response.size());
    for (std::size_t k = 0; k < output.size(); ++k) {
        output[k] = response[k].Real * scale;
    }
}

std::vector<float> GetSpectrum(std::span<const Complex> samples) {
    std::vector<float> result(samples.size() / 2);
    for (std::size_t k = 0; k < result.size(); ++k) {
        result[k] = samples[k].Magnitude();
    }
    return result;
}

std::vector<float> GetPhase(std::span<const Complex> samples) {
    std::vector<float> result(samples.size() / 2);
    for (std::size_t k = 0; k < result.size(); ++k) {
        result[k] = samples[k].Phase();
    }
    return result;
}

std::vector<float> GetRealPart(std::span<const Complex> samples) {
    std::vector<float> result(samples.size());
    GetRealPart(samples, result);
    return result;
}

void GetRealPart(std::span<const Complex> samples, std::span<float> output) {
    const std::size_t count = std::min(samples.size(), output.size());
    for (std::size_t k = 0; k < count; ++k) {
        output[k] = samples[k].Real;
    }
}

std::vector<float> GetRealPartHalf(std::span<const Complex> samples) {
    std::vector<float> result(samples.size() / 2);
    GetRealPart(samples, result);
    return result;
}

std::vector<float> GetImaginaryPart(std::span<const Complex> samples) {
    std::vector<float> result(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        result[k] = samples[k].Imaginary;
    }
    return result;
}

} // namespace Vorlen::Utilities::Measurements
