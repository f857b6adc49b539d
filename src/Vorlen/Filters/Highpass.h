#pragma once
// Second-order high-pass filter. The gain scales b0 only.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/Utilities/QFactor.h"

namespace Vorlen::Filters {

class Highpass final : public BiquadFilter {
public:
    Highpass(int sampleRate, double centerFreq, double q = Utilities::QFactor::reference, double gain = 0.0);

    // The coefficients from the shared intermediate values (divisor = 1 / (1 + alpha)).
    static BiquadCoefficients Design(float cosW0, float alpha, float divisor, double gain);

    BiquadFilterType Type() const override { return BiquadFilterType::Highpass; }
    std::unique_ptr<BiquadFilter> Clone() const override;
    std::unique_ptr<BiquadFilter> Clone(int sampleRate) const override;
    void ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const override;

protected:
    void ResetCoefficients(float cosW0, float alpha, float divisor) override;
};

} // namespace Vorlen::Filters
