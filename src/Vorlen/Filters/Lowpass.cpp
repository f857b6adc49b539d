/*
 * Designs a low-pass biquad from the shared intermediate values and writes it as an Equalizer APO
 * line, with an explicit Q only when it differs from the default. Clones are rebuilt from the
 * parameters, so a new sample rate leads to newly designed coefficients.
 */
#include "Vorlen/Filters/Lowpass.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Filters {

namespace QFactor = Utilities::QFactor;
using Vorlen::Utilities::NumberText::Compose;

Lowpass::Lowpass(int sampleRate, double centerFreq, double q, double gain) : BiquadFilter(sampleRate) {
    Reset(centerFreq, q, gain);
}

BiquadCoefficients Lowpass::Design(float cosW0, float alpha, float divisor, double gain) {
    BiquadCoefficients c;
    // The order matters: b2 is derived from b1, and b0 from b2. For cosW0 = 0, alpha = 0.5 and a
    // gain factor of 1, b1 is 0.667, b0, b2 and a2 are 0.333 and a1 is 0, which gives unity gain
    // at 0 Hz: 1.333 / 1.333.
    c.b1 = (1.0f - cosW0) * divisor;
    c.b2 = std::abs(c.b1) / 2.0f;
    c.b0 = GainFactor40(gain) * c.b2;
    c.a1 = -2.0f * cosW0 * divisor;
    c.a2 = (1.0f - alpha) * divisor;
    return c;
}

void Lowpass::ResetCoefficients(float cosW0, float alpha, float divisor) {
    SetCoefficients(Design(cosW0, alpha, divisor, Gain()));
}

std::unique_ptr<BiquadFilter> Lowpass::Clone() const {
    return std::make_unique<Lowpass>(SampleRate(), CenterFreq(), Q(), Gain());
}

std::unique_ptr<BiquadFilter> Lowpass::Clone(int sampleRate) const {
    return std::make_unique<Lowpass>(sampleRate, CenterFreq(), Q(), Gain());
}

void Lowpass::ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const {
    if (Q() == QFactor::reference) {
        wipConfig.push_back(Compose("Filter: ON LP Fc {0} Hz", CenterFreq()));
    } else {
        wipConfig.push_back(Compose("Filter: ON LPQ Fc {0} Hz Q {1}", CenterFreq(), Q()));
    }
}

} // namespace Vorlen::Filters
