/*
 * Turns a frequency, Q and gain into low-shelf biquad coefficients, and the filter into one
 * Equalizer APO line. The constructor hands its parameters to Reset; ResetCoefficients adds the
 * current gain to the shared intermediate values and stores what the static Design returns. Both
 * clones and the export work from the parameters, not from the coefficients.
 */
#include "Vorlen/Filters/LowShelf.h"

#include "Vorlen/Utilities/NumberText.h"

#include <cmath>

namespace Vorlen::Filters {

namespace QFactor = Utilities::QFactor;
using Vorlen::Utilities::NumberText::Compose;

LowShelf::LowShelf(int sampleRate, double centerFreq, double q, double gain) : BiquadFilter(sampleRate) {
    Reset(centerFreq, q, gain);
}

BiquadCoefficients LowShelf::Design(float cosW0, float alpha, float divisor, double gain) {
    (void)divisor;
    const float a = GainFactor40(gain);
    const float s = 2.0f * std::sqrt(a) * alpha;
    // The shelf's a0 depends on the gain, so its own reciprocal is used instead of divisor. With a
    // = 1, s is 2 * alpha and n is 1 / (2 + 2 * alpha): b0 becomes 1, b1 equals a1 and b2 equals
    // a2, so the signal passes unchanged.
    const float n = 1.0f / ((a + 1.0f) + (a - 1.0f) * cosW0 + s);
    BiquadCoefficients c;
    c.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cosW0) * n;
    c.a2 = ((a + 1.0f) + (a - 1.0f) * cosW0 - s) * n;
    c.b0 = a * ((a + 1.0f) - (a - 1.0f) * cosW0 + s) * n;
    c.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cosW0) * n;
    c.b2 = a * ((a + 1.0f) - (a - 1.0f) * cosW0 - s) * n;
    return c;
}

void LowShelf::ResetCoefficients(float cosW0, float alpha, float divisor) {
    SetCoefficients(Design(cosW0, alpha, divisor, Gain()));
}

std::unique_ptr<BiquadFilter> LowShelf::Clone() const {
    return std::make_unique<LowShelf>(SampleRate(), CenterFreq(), Q(), Gain());
}

std::unique_ptr<BiquadFilter> LowShelf::Clone(int sampleRate) const {
    return std::make_unique<LowShelf>(sampleRate, CenterFreq(), Q(), Gain());
}

void LowShelf::ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const {
    if (Q() == QFactor::reference) {
        wipConfig.push_back(Compose("Filter: ON LS Fc {0} Hz Gain {1} dB", CenterFreq(), Gain()));
    } else {
        wipConfig.push_back(Compose("Filter: ON LSC {0} dB Fc {1} Hz Gain {2} dB", QFactor::ToSlope(Q(), Gain()),
                                    CenterFreq(), Gain()));
    }
}

} // namespace Vorlen::Filters
