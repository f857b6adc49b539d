/*
 * Multiplies float or Complex arrays in place by window shapes, with the argument rising from 0 at
 * the start to pi at the split point and on towards 2*pi at the end. Both halves use the
 * single-precision shapes; the double ones are only handed out as functions. What lies before the
 * start or from the end on is cleared, but only for a half whose window is not disabled. The float
 * path accumulates its argument step by step, while the Complex path computes it anew from each
 * index, so their results can differ in rounding.
 */
#include "Vorlen/Roomcal/Windowing.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Vorlen::Roomcal::Windowing {

namespace {

using Utilities::Complex;

constexpr float PiF = 3.1415927f;
constexpr double Pi = 3.141592653589793;

// Single-precision shapes: float constants, float cosine and sine.
float SineF(float x) { return std::sin(x / 2.0f); }
// Does not reach zero at the edges: 0.54 - 0.46 = 0.08 at argument 0, and 0.54 + 0.46 = 1 at pi.
float HammingF(float x) { return 0.54f - 0.46f * std::cos(x); }
float HannF(float x) { return (1.0f - std::cos(x)) * 0.5f; }
float BlackmanF(float x) { return 0.42f - 0.5f * std::cos(x) + 0.08f * std::cos(2.0f * x); }
// The coefficients add up to 1 at pi, where the odd cosines are -1. At 0 they leave 0.35875 -
// 0.48829 + 0.14128 - 0.01168 = 0.00006.
float BlackmanHarrisF(float x) {
    return 0.35875f - 0.48829f * std::cos(x) + 0.14128f * std::cos(2.0f * x) - 0.01168f * std::cos(3.0f * x);
}
// A quarter of the window is tapered: an eighth at each end.
float TukeyF(float x) {
    // Below pi/4 the factor 4 stretches the taper over a full half cosine: x = 0 gives cos(-pi)
    // and so 0, x = pi/4 gives cos(0) and so 1, which meets the flat part without a step.
    if (x < 0.7853982f) {
        return (std::cos(4.0f * x - PiF) + 1.0f) * 0.5f;
    }
    // From 7*pi/4 on, 2*pi - x mirrors the argument into the rising taper.
    if (x > 5.4977875f) {
        return (std::cos(4.0f * (2.0f * PiF - x) - PiF) + 1.0f) * 0.5f;
    }
    return 1.0f;
}

// The double shapes repeat the float formulas with double constants and cosines. A change to one
// set has to be made in the other as well, or the two precisions describe different windows.
double SineD(double x) { return std::sin(x / 2.0); }
double HammingD(double x) { return 0.54 - 0.46 * std::cos(x); }
double HannD(double x) { return (1.0 - std::cos(x)) * 0.5; }
double BlackmanD(double x) { return 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x); }
double BlackmanHarrisD(double x) {
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
}
double TukeyD(double x) {
    if (x < 0.7853981633974483) {
        return (std::cos(4.0 * x - Pi) + 1.0) * 0.5;
    }
    if (x > 5.497787143782138) {
        return (std::cos(4.0 * (2.0 * Pi - x) - Pi) + 1.0) * 0.5;
    }
    return 1.0;
}

// Built on first use and kept for the rest of the program, so the returned reference stays valid.
const WindowFunction& ConstantOne() {
    static const WindowFunction one = [](float) { return 1.0f; };
    return one;
}

const WindowFunctionDouble& ConstantOneDouble() {
    static const WindowFunctionDouble one = [](double) { return 1.0; };
    return one;
}

// Clears from up to but not including to. Both bounds are clamped to the array, so -5 to 3 clears
// indices 0 to 2, and a reversed range clears nothing.
void ClearRange(std::span<float> samples, long long from, long long to) {
    const auto length = static_cast<long long>(samples.size());
    from = std::clamp(from, 0LL, length);
    to = std::clamp(to, 0LL, length);
    for (long long i = from; i < to; ++i) {
        samples[static_cast<std::size_t>(i)] = 0.0f;
    }
}

} // namespace

WindowFunction GetWindowFunction(Window function) {
    switch (function) {
    case Window::Sine:
        return SineF;
    case Window::Hamming:
        return HammingF;
    case Window::Hann:
        return HannF;
    case Window::Blackman:
        return BlackmanF;
    case Window::BlackmanHarris:
        return BlackmanHarrisF;
    case Window::Tukey:
        return TukeyF;
    default:
        // Reached by Disabled, Rectangular and values outside the enumeration, which all get a
        // factor of 1.
        return ConstantOne();
    }
}

WindowFunctionDouble GetWindowFunctionDouble(Window function) {
    switch (function) {
    case Window::Sine:
        return SineD;
    case Window::Hamming:
        return HammingD;
    case Window::Hann:
        return HannD;
    case Window::Blackman:
        return BlackmanD;
    case Window::BlackmanHarris:
        return BlackmanHarrisD;
    case Window::Tukey:
        return TukeyD;
    default:
        return ConstantOneDouble();
    }
}

void ApplyWindow(std::span<float> samples, Window function) {
    const int length = static_cast<int>(samples.size());
    // An odd length gives the extra sample to the falling half: length 5 splits at 2, so two
    // samples rise and three fall.
    ApplyWindow(samples, 1, function, function, 0, length / 2, length);
}

void ApplyWindow(std::span<float> samples, Window left, Window right, int start, int splitter, int end) {
    ApplyWindow(samples, 1, left, right, start, splitter, end);
}

// The positions count single floats, not frames of all channels, so they should be multiples of
// channels to keep frames whole.
void ApplyWindow(std::span<float> samples, int channels, Window left, Window right, int start, int splitter, int end) {
    if (channels < 1) {
        throw std::invalid_argument("channels: " + std::to_string(channels) + " is below 1");
    }
    splitter = std::max(splitter, 0);
    if (left != Window::Disabled) {
        ClearRange(samples, 0, start);
        ApplyHalfWindow(samples, channels, start, splitter, left);
    }
    if (right != Window::Disabled) {
        // Passing end first and the split point second makes the half window fall instead of rise.
        ApplyHalfWindow(samples, channels, end, splitter, right);
        ClearRange(samples, end, static_cast<long long>(samples.size()));
    }
}

// from is the outer edge (argument 0 or 2*pi) and to the peak side. Hann over 8 samples in one
// channel: from 0 to 4 steps by pi/4 and gives 0, 0.146, 0.5, 0.854; from 8 to 4 starts at pi and
// gives 1, 0.854, 0.5, 0.146.
void ApplyHalfWindow(std::span<float> samples, int channels, int from, int to, Window function) {
    if (channels < 1) {
        throw std::invalid_argument("channels: " + std::to_string(channels) + " is below 1");
    }
    const long long length = static_cast<long long>(samples.size());
    // Bounds outside the array still set the shape's scale, but only indices inside it are touched.
    const long long a = std::min(length, static_cast<long long>(to));
    // A negative from counts as 0, but one beyond the array keeps its value and stretches the
    // ramp: from 12 to 4 over 8 samples steps by pi/8, and the last sample gets 11*pi/8.
    const long long start = std::max(from, 0);
    const long long lo = std::min(a, start);
    const long long hi = std::max(a, start);
    // Equal bounds leave nothing to scale and would make the step divide by zero.
    if (hi <= lo) {
        return;
    }
    const WindowFunction w = GetWindowFunction(function);
    const float step = static_cast<float>(channels) * PiF / static_cast<float>(hi - lo);
    const float initial = a < start ? PiF : 0.0f; // the falling half is walked from the split point on
    const long long stop = std::min(hi, length);
    for (int c = 0; c < channels; ++c) {
        // Restarting for each channel gives all samples of a frame the same argument.
        float argument = initial;
        for (long long index = lo + c; index < stop; index += channels) {
            if (index >= 0) {
                samples[static_cast<std::size_t>(index)] *= w(argument);
            }
            // Advances for skipped negative indices too, so the first index inside the array gets
            // the argument of its true position.
            argument += step;
        }
    }
}

void ApplyWindow(std::span<Complex> samples, Window function) {
    const int length = static_cast<int>(samples.size());
    ApplyWindow(samples, function, function, 0, length / 2, length);
}

void ApplyWindow(std::span<Complex> samples, Window left, Window right, int start, int splitter, int end) {
    const long long length = static_cast<long long>(samples.size());
    if (left != Window::Disabled) {
        const long long clear = std::clamp(static_cast<long long>(start), 0LL, length);
        for (long long i = 0; i < clear; ++i) {
            samples[static_cast<std::size_t>(i)].Clear();
        }
        const WindowFunction w = GetWindowFunction(left);
        const long long stop = std::min(static_cast<long long>(std::max(splitter, 0)), length);
        for (long long i = std::max(start, 0); i < stop; ++i) {
            // The unclamped start sets the scale, unlike in the float version: start -2 and
            // splitter 2 give index 0 the argument pi/2. With splitter equal to start the loop is
            // empty, so the division is never reached.
            const float argument = PiF / static_cast<float>(splitter - start) * static_cast<float>(i - start);
            samples[static_cast<std::size_t>(i)] *= w(argument);
        }
    }
    if (right != Window::Disabled) {
        const WindowFunction w = GetWindowFunction(right);
        const long long stop = std::min(static_cast<long long>(std::max(end, 0)), length);
        for (long long i = std::max(splitter, 0); i < stop; ++i) {
            // Runs from pi at the split point towards 2*pi at end: with splitter 4 and end 8,
            // index 6 gets pi/4 * (8 + 6 - 8) = 3*pi/2. The 64-bit terms keep the sums from
            // overflowing int.
            const float argument = PiF / static_cast<float>(static_cast<long long>(end) - splitter) *
                                   static_cast<float>(static_cast<long long>(end) + i - 2LL * splitter);
            samples[static_cast<std::size_t>(i)] *= w(argument);
        }
        for (long long i = std::max(static_cast<long long>(end), 0LL); i < length; ++i) {
            samples[static_cast<std::size_t>(i)].Clear();
        }
    }
}

} // namespace Vorlen::Roomcal::Windowing
