#pragma once
// Peaking (bell) filter: the gain at the centre frequency, 0 dB far from it. With gain -g it is
// the exact inverse of the filter with gain g, and with gain 0 it passes the signal unchanged.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/Utilities/QFactor.h"

namespace Vorlen::Filters {

class PeakingEQ final : public BiquadFilter {
public:
    PeakingEQ(int sampleRate, double centerFreq, double q = Utilities::QFactor::reference, double gain = 0.0);

    // The coefficients from the shared intermediate values (divisor = 1 / (1 + alpha)).
    static BiquadCoefficients Design(float cosW0, float alpha, float divisor, double gain);

    BiquadFilterType Type() const override { return BiquadFilterType::PeakingEQ; }
    std::unique_ptr<BiquadFilter> Clone() const override;
    std::unique_ptr<BiquadFilter> Clone(int sampleRate) const override;
    void ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const override;

protected:
    void ResetCoefficients(float cosW0, float alpha, float divisor) override;
};

} // namespace Vorlen::Filters
