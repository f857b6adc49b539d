#pragma once
// Band-pass filter with a peak of 0 dB at the centre frequency. The gain scales b0 only.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/Utilities/QFactor.h"

namespace Vorlen::Filters {

class Bandpass final : public BiquadFilter {
public:
    Bandpass(int sampleRate, double centerFreq, double q = Utilities::QFactor::reference, double gain = 0.0);

    // The coefficients from the shared intermediate values (divisor = 1 / (1 + alpha)).
    static BiquadCoefficients Design(float cosW0, float alpha, float divisor, double gain);

    BiquadFilterType Type() const override { return BiquadFilterType::Bandpass; }
    std::unique_ptr<BiquadFilter> Clone() const override;
    std::unique_ptr<BiquadFilter> Clone(int sampleRate) const override;
    void ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const override;

protected:
    void ResetCoefficients(float cosW0, float alpha, float divisor) override;
};

} // namespace Vorlen::Filters
