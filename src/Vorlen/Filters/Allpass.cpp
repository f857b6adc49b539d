/*
 * Second-order all-pass filter: ResetCoefficients passes the current gain to Design and stores the
 * result, and both clones rebuild the filter from its parameters instead of copying coefficients.
 */
#include "Vorlen/Filters/Allpass.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Filters {

using Vorlen::Utilities::NumberText::Compose;

Allpass::Allpass(int sampleRate, double centerFreq, double q, double gain) : BiquadFilter(sampleRate) {
    Reset(centerFreq, q, gain);
}

// At a gain factor of 1 the numerator (a2, a1, 1) is the denominator (1, a1, a2) reversed, which
// keeps the magnitude flat. With alpha 0.5 and divisor 2/3, a2 and b0 are then both 1/3.
BiquadCoefficients Allpass::Design(float cosW0, float alpha, float divisor, double gain) {
    BiquadCoefficients c;
    c.a2 = (1.0f - alpha) * divisor;
    c.b0 = c.a2 * GainFactor40(gain);
    c.a1 = -2.0f * cosW0 * divisor;
    c.b1 = c.a1;
    c.b2 = 1.0f;
    return c;
}

void Allpass::ResetCoefficients(float cosW0, float alpha, float divisor) {
    SetCoefficients(Design(cosW0, alpha, divisor, Gain()));
}

std::unique_ptr<BiquadFilter> Allpass::Clone() const {
    return std::make_unique<Allpass>(SampleRate(), CenterFreq(), Q(), Gain());
}

std::unique_ptr<BiquadFilter> Allpass::Clone(int sampleRate) const {
    return std::make_unique<Allpass>(sampleRate, CenterFreq(), Q(), Gain());
}

void Allpass::ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const {
    wipConfig.push_back(Compose("Filter: ON AP Fc {0} Hz Q {1}", CenterFreq(), Q()));
}

} // namespace Vorlen::Filters
