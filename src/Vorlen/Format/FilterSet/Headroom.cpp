#include "Vorlen/Format/FilterSet/Headroom.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Filters/BiquadResponse.h"
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Roomcal/Equalization/BoostLimiter.h"
#include "Vorlen/Utilities/Measurements.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace Vorlen::Format::FilterSet {

namespace {

using Roomcal::Equalization::BoostLimiter;

// The lowest frequency checked for peaking sets: below it every bell has long returned to 0 dB.
constexpr double LowestChecked = 1;

std::optional<double> PeakingPeak(const IIRFilterSet& set, const IIRChannelData& record) {
    if (!record.filters || record.filters->empty()) {
        return std::nullopt;
    }
    const double top = 0.5 * set.SampleRate() * (1 - 1e-9);
    std::vector<double> points;
    for (double f : Filters::LogSpacedFrequencies(LowestChecked, top, BoostLimiter::PointsPerOctave)) {
        points.push_back(Filters::HalfAngleSquare(f, set.SampleRate()));
    }
    // The response at 0 Hz and at the half sample rate, where the log grid ends short of.
    points.push_back(0.0);
    points.push_back(1.0);
    std::vector<double> product(points.size(), 1.0);
    for (const auto& filter : *record.filters) {
        const auto* peaking = dynamic_cast<const Filters::PeakingEQ*>(filter.get());
        // Formats of centre frequency, Q and gain are designed by the device; other filter types
        // (and every filter of a coefficient format) run as their coefficients.
        const Filters::BiquadPolynomials polynomials =
            peaking && !set.WritesCoefficients()
                ? BoostLimiter::Realised(*peaking, BoostLimiter::Realisation::Design)
                : Filters::BiquadPolynomials::Of(filter->Coefficients());
        for (std::size_t k = 0; k < points.size(); ++k) {
            product[k] *= polynomials.PowerAt(points[k]);
        }
    }
    return 10 * std::log10(*std::max_element(product.begin(), product.end()));
}

std::optional<double> ImpulsePeak(const FIRChannelData& record) {
    if (!record.filter || record.filter->empty()) {
        return std::nullopt;
    }
    std::size_t length = 1;
    while (length < 2 * record.filter->size()) {
        length *= 2;
    }
    std::vector<float> padded(length, 0.0f);
    std::copy(record.filter->begin(), record.filter->end(), padded.begin());
    const std::vector<Utilities::Complex> spectrum = Utilities::Measurements::FFT(padded);
    float largest = 0;
    for (std::size_t k = 0; k <= length / 2; ++k) {
        largest = std::max(largest, spectrum[k].Magnitude());
    }
    return 20 * std::log10(static_cast<double>(largest));
}

std::optional<double> CurvePeak(const EqualizerChannelData& record) {
    if (!record.curve || record.curve->Bands().empty()) {
        return std::nullopt;
    }
    double largest = record.curve->Bands().front().Gain;
    for (const auto& band : record.curve->Bands()) {
        largest = std::max(largest, band.Gain);
    }
    return largest;
}

bool IsPlainFIR(const FilterSet& set) {
    return typeid(set) == typeid(FIRFilterSet);
}

} // namespace

double Headroom::Needed(double peakGain) {
    if (!(peakGain > 0)) {
        return 0;
    }
    // The allowance keeps a peak that is a multiple of the step (up to rounding) on that multiple.
    return std::ceil(peakGain / Step - 1e-9) * Step;
}

double HeadroomReport::Needed() const {
    double needed = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        needed = std::max(needed, Needed(i));
    }
    return needed;
}

double HeadroomReport::Needed(std::size_t channel) const {
    const std::optional<double>& peak = channels.at(channel).peakGain;
    return peak ? Headroom::Needed(*peak) : 0;
}

HeadroomReport Headroom::Measure(const FilterSet& set) {
    HeadroomReport report;
    for (int i = 0; i < set.ChannelCount(); ++i) {
        ChannelHeadroom channel{set.GetLabel(i), std::nullopt};
        if (const auto* iir = dynamic_cast<const IIRFilterSet*>(&set)) {
            channel.peakGain = PeakingPeak(*iir, iir->GetChannel(i));
        } else if (const auto* fir = dynamic_cast<const FIRFilterSet*>(&set)) {
            channel.peakGain = ImpulsePeak(fir->GetChannel(i));
        } else if (const auto* curves = dynamic_cast<const EqualizerFilterSet*>(&set)) {
            channel.peakGain = CurvePeak(curves->GetChannel(i));
        } else {
            throw NotImplementedError("The filter set family has no known correction to measure.");
        }
        report.channels.push_back(std::move(channel));
    }
    report.formatHasPlace = HasPlace(set);
    return report;
}

bool Headroom::HasPlace(const FilterSet& set) {
    return dynamic_cast<const EqualizerAPOIIRFilterSet*>(&set) ||
           dynamic_cast<const EqualizerAPOEqualizerFilterSet*>(&set) ||
           dynamic_cast<const EqualizerAPOFIRFilterSet*>(&set) || dynamic_cast<const CamillaDSPFilterSet*>(&set) ||
           IsPlainFIR(set);
}

bool Headroom::Write(FilterSet& set, double headroom) {
    if (!(headroom > 0) || !HasPlace(set)) {
        return false;
    }
    for (int i = 0; i < set.ChannelCount(); ++i) {
        if (auto* iir = dynamic_cast<IIRFilterSet*>(&set)) {
            iir->GetChannel(i).gain = -headroom;
        } else if (auto* fir = dynamic_cast<FIRFilterSet*>(&set)) {
            fir->GetChannel(i).gain = -headroom;
        } else if (auto* curves = dynamic_cast<EqualizerFilterSet*>(&set)) {
            curves->GetChannel(i).gain = -headroom;
        }
    }
    return true;
}

} // namespace Vorlen::Format::FilterSet
