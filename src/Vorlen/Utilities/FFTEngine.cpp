#include "Vorlen/Utilities/FFTEngine.h"

#include "Vorlen/Utilities/FFTKernels.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Vorlen::Utilities::FFTEngine {

namespace {

// -sqrt(2)/2 as a float. The 8-point kernel's twiddles (1 - i)*sqrt(2)/2 and (-1 - i)*sqrt(2)/2
// are applied in the factored form, one rounding for the sum and one for the product:
//   o * (1 - i)*sqrt(2)/2  = ((o.re + o.im) * -m, (o.im - o.re) * -m)
//   o * (-1 - i)*sqrt(2)/2 = ((o.re - o.im) * m,  (o.re + o.im) * m)
// This form is fixed; the vectorised leaves reproduce it operation for operation.
constexpr float m = -0.70710677f;

// x of length 2^(d+1), d >= 3: split into the level's even/odd scratch, transform both halves
// (the 8-point kernel at the bottom), then combine with the level's twiddles.
void Recurse(Complex* x, int d, FFTCache& cache) {
    Complex* even = cache.Even()[d].data();
    Complex* odd = cache.Odd()[d].data();
    const std::size_t half = std::size_t{1} << d;
    for (std::size_t k = 0; k < half; ++k) {
        even[k] = x[2 * k];
        odd[k] = x[2 * k + 1];
    }
    if (half == 8) {
        Kernel8(even);
        Kernel8(odd);
    } else {
        Recurse(even, d - 1, cache);
        Recurse(odd, d - 1, cache);
    }
    const float* cosines = cache.Cos(d);
    const float* sines = cache.Sin(d);
    for (std::size_t k = 0; k < half; ++k) {
        const float wr = cosines[2 * k];
        const float wi = sines[2 * k];
        const Complex o = odd[k];
        const Complex t{o.Real * wr - o.Imaginary * wi, o.Imaginary * wr + o.Real * wi};
        const Complex e = even[k];
        x[k] = Complex{e.Real + t.Real, e.Imaginary + t.Imaginary};
        x[k + half] = Complex{e.Real - t.Real, e.Imaginary - t.Imaginary};
    }
}

} // namespace

void Kernel4(Complex* x) {
    const Complex a = x[0] + x[2];
    const Complex b = x[0] - x[2];
    const Complex c = x[1] + x[3];
    const Complex e = x[1] - x[3];
    const Complex f{e.Imaginary, -e.Real}; // -i * e
    x[0] = a + c;
    x[1] = b + f;
    x[2] = a - c;
    x[3] = b - f;
}

void Kernel8(Complex* x) {
    Complex even[4] = {x[0], x[2], x[4], x[6]};
    Complex odd[4] = {x[1], x[3], x[5], x[7]};
    Kernel4(even);
    Kernel4(odd);
    const Complex t[4] = {
        odd[0],
        {(odd[1].Real + odd[1].Imaginary) * -m, (odd[1].Imaginary - odd[1].Real) * -m},
        {odd[2].Imaginary, -odd[2].Real},
        {(odd[3].Real - odd[3].Imaginary) * m, (odd[3].Real + odd[3].Imaginary) * m},
    };
    for (int k = 0; k < 4; ++k) {
        x[k] = even[k] + t[k];
        x[k + 4] = even[k] - t[k];
    }
}

int Log2Length(std::size_t length, const char* parameter) {
    if (length == 0 || (length & (length - 1)) != 0 || length > (std::size_t{1} << 30)) {
        throw std::invalid_argument(std::string(parameter) + ": length " + std::to_string(length) +
                                    " is not a power of two between 1 and 2^30");
    }
    int n = 0;
    while ((std::size_t{1} << n) < length) {
        ++n;
    }
    return n;
}

void CheckTransform(std::size_t length, const FFTCache& cache, const char* parameter) {
    const int n = Log2Length(length, parameter);
    if (n >= 4 && cache.Size() < static_cast<int>(length)) {
        throw std::invalid_argument("cache: size " + std::to_string(cache.Size()) + " is smaller than the transform length " +
                                    std::to_string(length));
    }
}

void Transform(std::span<Complex> samples, FFTCache& cache, Path path) {
    Transform(samples, samples, cache, path);
}

void Transform(std::span<const Complex> input, std::span<Complex> output, FFTCache& cache, Path path) {
    if (output.size() != input.size()) {
        throw std::invalid_argument("output: length " + std::to_string(output.size()) + " differs from the input's " +
                                    std::to_string(input.size()));
    }
    const bool inPlace = input.data() == output.data();
    if (!inPlace && input.data() < output.data() + output.size() && output.data() < input.data() + input.size()) {
        throw std::invalid_argument("output: overlaps the input without being it");
    }
    CheckTransform(output.size(), cache, "samples");
    const int n = Log2Length(output.size(), "samples");
    if (path == Path::Avx2 && n >= 4 && !Avx2Supported()) {
        throw std::invalid_argument("path: this processor has no AVX2");
    }
    Complex* x = output.data();
    if (n < 4 || path == Path::Reference) {
        // The literal forms work in place.
        if (!inPlace) {
            std::copy(input.begin(), input.end(), output.begin());
        }
        switch (n) {
        case 0:
            return;
        case 1: {
            const Complex x0 = x[0];
            x[0] = x0 + x[1];
            x[1] = x0 - x[1];
            return;
        }
        case 2:
            Kernel4(x);
            return;
        case 3:
            Kernel8(x);
            return;
        default:
            Recurse(x, n - 1, cache);
            return;
        }
    }
    // The three-level tables are made on first use: ask only for those this size reads.
    bool radix8[FFTCache::Levels];
    FFTKernels::Radix8Levels(n, radix8);
    const float* split[FFTCache::Levels];
    const float* packed[FFTCache::Levels];
    for (int d = 0; d < n; ++d) {
        split[d] = cache.Split(d);
        packed[d] = radix8[d] ? cache.Radix8(d) : nullptr;
    }
    float* data = reinterpret_cast<float*>(x);
    const float* source = reinterpret_cast<const float*>(input.data());
    // The work copy starts half a page (modulo 4 KiB) away from the samples; the slack of the work
    // buffer leaves room for any such shift.
    auto& work = cache.Work();
    const auto samplesAddress = reinterpret_cast<std::uintptr_t>(x);
    const auto workAddress = reinterpret_cast<std::uintptr_t>(work.data());
    const std::size_t shift = ((samplesAddress + 2048 - workAddress) & 4095) & ~std::uintptr_t{63};
    float* scratch = reinterpret_cast<float*>(work.data()) + shift / sizeof(float);
    if (path == Path::Avx2 && n >= 5) {
        FFTKernels::TransformAvx2(source, data, n, scratch, split, packed);
    } else {
        FFTKernels::TransformSse2(source, data, n, scratch, split, packed);
    }
}

bool Avx2Supported() {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}

Path Production() { return Avx2Supported() ? Path::Avx2 : Path::Sse2; }

} // namespace Vorlen::Utilities::FFTEngine
