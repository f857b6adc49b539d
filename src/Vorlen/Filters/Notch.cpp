/*
 * Designs a notch biquad and exports it with its Q in every case. The parameters given to Reset
 * are the source for the coefficients, the clones and the exported line alike.
 */
#include "Vorlen/Filters/Notch.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Filters {

using Vorlen::Utilities::NumberText::Compose;

Notch::Notch(int sampleRate, double centerFreq, double q, double gain) : BiquadFilter(sampleRate) {
    Reset(centerFreq, q, gain);
}

BiquadCoefficients Notch::Design(float cosW0, float alpha, float divisor, double gain) {
    BiquadCoefficients c;
    c.a2 = (1.0f - alpha) * divisor;
    c.b0 = GainFactor40(gain) * divisor;
    c.a1 = -2.0f * cosW0 * divisor;
    // Numerator and denominator share the middle term. With a gain factor of 1 the numerator is
    // divisor * (1, -2 * cosW0, 1), whose zeros lie on the unit circle at the centre frequency, so
    // that frequency is cancelled completely.
    c.b1 = c.a1;
    c.b2 = divisor;
    return c;
}

void Notch::ResetCoefficients(float cosW0, float alpha, float divisor) {
    SetCoefficients(Design(cosW0, alpha, divisor, Gain()));
}

std::unique_ptr<BiquadFilter> Notch::Clone() const {
    return std::make_unique<Notch>(SampleRate(), CenterFreq(), Q(), Gain());
}

std::unique_ptr<BiquadFilter> Notch::Clone(int sampleRate) const {
    return std::make_unique<Notch>(sampleRate, CenterFreq(), Q(), Gain());
}

void Notch::ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const {
    wipConfig.push_back(Compose("Filter: ON NO Fc {0} Hz Q {1}", CenterFreq(), Q()));
}

} // namespace Vorlen::Filters
