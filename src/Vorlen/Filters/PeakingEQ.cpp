/*
 * Designs a peaking biquad whose numerator and denominator both depend on the gain, and exports it
 * with frequency, gain and Q. ResetCoefficients passes the current gain to the static Design and
 * stores the result.
 */
#include "Vorlen/Filters/PeakingEQ.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Filters {

using Vorlen::Utilities::NumberText::Compose;

PeakingEQ::PeakingEQ(int sampleRate, double centerFreq, double q, double gain) : BiquadFilter(sampleRate) {
    Reset(centerFreq, q, gain);
}

BiquadCoefficients PeakingEQ::Design(float cosW0, float alpha, float divisor, double gain) {
    (void)divisor;
    const float a = GainFactor40(gain);
    // Here a0 is 1 + alpha / a, so divisor does not fit. For a = 2 and alpha = 0.5, n is 0.8, b0
    // is 1.6, b2 is 0 and a2 is 0.6; the gain at the centre is (b0 - b2) / (1 - a2) = 4, that is a
    // squared.
    const float n = 1.0f / (alpha / a + 1.0f);
    BiquadCoefficients c;
    c.b0 = (1.0f + a * alpha) * n;
    c.a1 = -2.0f * cosW0 * n;
    c.b1 = c.a1;
    c.b2 = (1.0f - a * alpha) * n;
    c.a2 = (1.0f - alpha / a) * n;
    return c;
}

void PeakingEQ::ResetCoefficients(float cosW0, float alpha, float divisor) {
    SetCoefficients(Design(cosW0, alpha, divisor, Gain()));
}

std::unique_ptr<BiquadFilter> PeakingEQ::Clone() const {
    return std::make_unique<PeakingEQ>(SampleRate(), CenterFreq(), Q(), Gain());
}

std::unique_ptr<BiquadFilter> PeakingEQ::Clone(int sampleRate) const {
    return std::make_unique<PeakingEQ>(sampleRate, CenterFreq(), Q(), Gain());
}

void PeakingEQ::ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const {
    wipConfig.push_back(Compose("Filter: ON PK Fc {0} Hz Gain {1} dB Q {2}", CenterFreq(), Gain(), Q()));
}

} // namespace Vorlen::Filters
