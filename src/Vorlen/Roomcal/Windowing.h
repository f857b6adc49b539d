#pragma once
// Window shapes over the argument range 0..2*pi with the peak at pi, in single and double
// precision, and their application to sample and Complex arrays (in place).
#include "Vorlen/Utilities/Complex.h"

#include <cstdint>
#include <functional>
#include <span>

namespace Vorlen::Roomcal {

enum class Window : std::int32_t {
    Disabled = 0,
    Rectangular = 1,
    Sine = 2,
    Hamming = 3,
    Hann = 4,
    Blackman = 5,
    BlackmanHarris = 6,
    Tukey = 7,
};

using WindowFunction = std::function<float(float)>;
using WindowFunctionDouble = std::function<double(double)>;

namespace Windowing {

WindowFunction GetWindowFunction(Window function);
WindowFunctionDouble GetWindowFunctionDouble(Window function);

void ApplyWindow(std::span<float> samples, Window function);
void ApplyWindow(std::span<float> samples, Window left, Window right, int start, int splitter, int end);
void ApplyWindow(std::span<float> samples, int channels, Window left, Window right, int start, int splitter, int end);
void ApplyHalfWindow(std::span<float> samples, int channels, int from, int to, Window function);
void ApplyWindow(std::span<Vorlen::Utilities::Complex> samples, Window function);
void ApplyWindow(std::span<Vorlen::Utilities::Complex> samples, Window left, Window right, int start, int splitter, int end);

} // namespace Windowing

} // namespace Vorlen::Roomcal
