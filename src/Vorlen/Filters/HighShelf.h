#pragma once
// High-shelf filter: the gain above the centre frequency, half of it (in dB) at the centre.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/Utilities/QFactor.h"

namespace Vorlen::Filters {

class HighShelf final : public BiquadFilter {
public:
    HighShelf(int sampleRate, double centerFreq, double q = Utilities::QFactor::reference, double gain = 0.0);

    // The coefficients from the shared intermediate values (divisor = 1 / (1 + alpha)).
    static BiquadCoefficients Design(float cosW0, float alpha, float divisor, double gain);

    BiquadFilterType Type() const override { return BiquadFilterType::HighShelf; }
    std::unique_ptr<BiquadFilter> Clone() const override;
    std::unique_ptr<BiquadFilter> Clone(int sampleRate) const override;
    void ExportToEqualizerAPO(std::vector<std::string>& wipConfig) const override;

protected:
    void ResetCoefficients(float cosW0, float alpha, float divisor) override;
};

} // namespace Vorlen::Filters
