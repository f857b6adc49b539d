/*
 * Second-order band-pass filter: Design computes the coefficients that ResetCoefficients stores,
 * and a clone is constructed anew from the parameters, so one for another sample rate keeps its
 * center frequency in Hz.
 */
#include "Vorlen/Filters/Bandpass.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Filters {

namespace QFactor = Utilities::QFactor;
using Vorlen::Utilities::NumberText::Compose;

Bandpass::Bandpass(int sampleRate, double centerFreq, double q, double gain) : BiquadFilter(sampleRate) {
    Reset(centerFreq, q, gain);
}

// The gain scales b0 alone. At a gain factor of 1, b0 and b2 are opposite and b1 is zero, so 0 Hz
// and half the sample rate are blocked; alpha 0.5 with divisor 2/3 gives 1/3 and -1/3.
BiquadCoefficients Bandpass::Design(float cosW0, float alpha, float divisor, double gain) {
    BiquadCoefficients c;
    c.b1 = 0.0f;
    c.b2 = -alpha * divisor;
    c.b0 = alpha * divisor * GainFactor20(gain);
    c.a1 = -2.0f * cosW0 * divisor;
    c.a2 = (1.0f - alpha) * divisor;
    return c;
}

void Bandpass::ResetCoefficients(float cosW0, float alpha, float divisor) {
    SetCoefficients(Design(cosW0, alpha, divisor, Gain()));
}

std::unique_ptr<BiquadFilter> Bandpass::Clone() const {
    return std::make_unique<Bandpass>(SampleRate(), CenterFreq(), Q(), Gain());
}

std::unique_ptr<BiquadFilter> Bandpass::Clone(int sampleRate) const {
    return std::make_unique<Bandpass>(sampleRate, CenterFreq(), Q(), Gain());
}

void Bandpass::ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const {
    // The comparison is exact: a Q that differs even slightly from the reference is written out.
    if (Q() == QFactor::reference) {
        wipConfig.push_back(Compose("Filter: ON BP Fc {0} Hz", CenterFreq()));
    } else {
        wipConfig.push_back(Compose("Filter: ON BP Fc {0} Hz Q {1}", CenterFreq(), Q()));
    }
}

} // namespace Vorlen::Filters
