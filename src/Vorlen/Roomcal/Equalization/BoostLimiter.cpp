#include "Vorlen/Roomcal/Equalization/BoostLimiter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlen::Roomcal::Equalization {

BoostLimiter::BoostLimiter(double startFreq, double endFreq, Realisation realisation)
    : startFreq(startFreq), endFreq(endFreq), realisation(realisation) {}

Filters::BiquadPolynomials BoostLimiter::Realised(const Filters::PeakingEQ& filter, Realisation realisation) {
    return realisation == Realisation::Coefficients
               ? Filters::BiquadPolynomials::Of(filter.Coefficients())
               : Filters::BiquadPolynomials::PeakingDesign(filter.CenterFreq(), filter.Q(), filter.Gain(),
                                                           filter.SampleRate());
}

std::vector<double> BoostLimiter::CheckedPoints(int sampleRate) const {
    // Below the half sample rate, where the response folds back.
    const double top = std::min(endFreq, 0.5 * sampleRate * (1 - 1e-9));
    std::vector<double> points;
    if (top < startFreq) {
        return points;
    }
    for (double f : Filters::LogSpacedFrequencies(startFreq, top, PointsPerOctave)) {
        points.push_back(Filters::HalfAngleSquare(f, sampleRate));
    }
    return points;
}

std::vector<double> BoostLimiter::Powers(const Filters::PeakingEQ& filter, const std::vector<double>& points) const {
    const Filters::BiquadPolynomials polynomials = Realised(filter, realisation);
    std::vector<double> powers(points.size());
    for (std::size_t k = 0; k < points.size(); ++k) {
        powers[k] = polynomials.PowerAt(points[k]);
    }
    return powers;
}

double BoostLimiter::Peak(std::span<const Filters::PeakingEQ> filters) const {
    if (filters.empty()) {
        return 0;
    }
    const std::vector<double> points = CheckedPoints(filters.front().SampleRate());
    std::vector<double> product(points.size(), 1.0);
    for (const Filters::PeakingEQ& filter : filters) {
        const std::vector<double> powers = Powers(filter, points);
        for (std::size_t k = 0; k < product.size(); ++k) {
            product[k] *= powers[k];
        }
    }
    return product.empty() ? 0 : 10 * std::log10(*std::max_element(product.begin(), product.end()));
}

int BoostLimiter::Apply(std::vector<Filters::PeakingEQ>& filters, double limit, double gainPrecision,
                        double minGain) const {
    if (!(gainPrecision > 0)) {
        throw std::invalid_argument("gainPrecision must be positive.");
    }
    if (filters.empty()) {
        return 0;
    }
    const std::vector<double> points = CheckedPoints(filters.front().SampleRate());
    // Power ratios per filter and point; the summed response in dB is 10 log10 of their product.
    std::vector<std::vector<double>> powers;
    powers.reserve(filters.size());
    for (const Filters::PeakingEQ& filter : filters) {
        powers.push_back(Powers(filter, points));
    }
    std::vector<double> product(points.size());
    const double floor = std::max(0.0, minGain);
    int changes = 0;
    while (!points.empty()) {
        // The product afresh from the filters' powers, so that no rounding piles up over the rounds.
        std::fill(product.begin(), product.end(), 1.0);
        for (const std::vector<double>& filter : powers) {
            for (std::size_t k = 0; k < product.size(); ++k) {
                product[k] *= filter[k];
            }
        }
        const std::size_t top = static_cast<std::size_t>(std::max_element(product.begin(), product.end()) - product.begin());
        const double excess = 10 * std::log10(product[top]) - limit;
        if (excess <= Tolerance) {
            break;
        }
        // The boosting filter that adds most at the highest point.
        std::size_t chosen = filters.size();
        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (filters[i].Gain() > floor && powers[i][top] > 1 &&
                (chosen == filters.size() || powers[i][top] > powers[chosen][top])) {
                chosen = i;
            }
        }
        if (chosen == filters.size()) {
            break;
        }
        Filters::PeakingEQ& filter = filters[chosen];
        const double gain = filter.Gain();
        const double share = 10 * std::log10(powers[chosen][top]);
        // A bell's response near its centre scales with its gain in dB: taking the share's part of
        // the gain away takes about the excess away at that point.
        double lowered = gain * std::max(0.0, (share - excess) / share);
        // A multiple of the precision towards 0 dB (the small allowance keeps a multiple that the
        // division rounds just under from losing a whole step), and at least one step down.
        lowered = std::floor(lowered / gainPrecision + 1e-9) * gainPrecision;
        if (lowered >= gain) {
            lowered = std::floor(gain / gainPrecision + 1e-9) * gainPrecision - gainPrecision;
        }
        filter.SetGain(std::max(lowered, floor));
        powers[chosen] = Powers(filter, points);
        ++changes;
    }
    return changes;
}

} // namespace Vorlen::Roomcal::Equalization
