#include "Vorlen/Utilities/Measurements.h"

#include "Vorlen/Utilities/FFTEngine.h"

#include <algorithm>
#include <cmath>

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
    std::vector<Complex> result(samples.begin(), samples.end());
    ProcessFFT(result, cache);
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

void MinimumPhaseSpectrum(std::span<Complex> response, FFTCache& cache) {
    const std::size_t n = response.size();
    FFTEngine::CheckTransform(n, cache, "response");
    // Log magnitude; a negative real part gets the fixed phase pi / ln 10.
    for (auto& value : response) {
        const float r = value.Real;
        value = Complex{std::log(std::fabs(r)), r < 0.0f ? 1.3643763f : 0.0f};
    }
    InPlaceIFFT(response, cache);
    // Fold the cepstrum: keep the causal part doubled, clear the anti-causal part.
    if (n >= 4) {
        for (std::size_t k = 1; k < n / 2; ++k) {
            const Complex a = response[k];
            const Complex b = response[n - k];
            response[k] = Complex{a.Real + b.Real, a.Imaginary - b.Imaginary};
            response[n - k] = Complex{};
        }
    }
    response[n / 2].Imaginary = -response[n / 2].Imaginary;
    ProcessFFT(response, cache);
    for (auto& value : response) {
        const float magnitude = std::exp(value.Real);
        value = Complex{magnitude * std::cos(value.Imaginary), magnitude * std::sin(value.Imaginary)};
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
