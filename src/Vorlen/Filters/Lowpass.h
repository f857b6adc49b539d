#pragma once
// Second-order low-pass filter. The gain scales b0 only.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/Utilities/QFactor.h"

namespace Vorlen::Filters {

class Lowpass final : public BiquadFilter {
public:
    Lowpass(int sampleRate, double centerFreq, double q = Utilities::QFactor::reference, double gain = 0.0);

    // The coefficients from the shared intermediate values (divisor = 1 / (1 + alpha)).
    static BiquadCoefficients Design(float cosW0, float alpha, float divisor, double gain);

    BiquadFilterType Type() const override { return BiquadFilterType::Lowpass; }
    std::unique_ptr<BiquadFilter> Clone() const override;
    std::unique_ptr<BiquadFilter> Clone(int sampleRate) const override;
    void ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const override;

protected:
    void ResetCoefficients(float cosW0, float alpha, float divisor) override;
};

} // namespace Vorlen::Filters
