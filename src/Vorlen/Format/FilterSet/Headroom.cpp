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
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Measurements.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>

namespace Vorlen::Format::FilterSet {

namespace {

using Roomcal::Equalization::BoostLimiter;

// The lowest frequency checked for peaking sets: below it every bell has long returned to 0 dB.
constexpr double LowestChecked = 1;
// The summed response of a peaking set is searched at CoarsePerOctave points per octave first;
// half-way between them a bell of Q 50 lies 0.21 dB under its peak at +6 dB and 1.4 dB at +20 dB
// (the largest gain of the sets), so every coarse local maximum within Candidates dB of the
// largest is searched again around it at BoostLimiter::PointsPerOctave (where the +6 dB bell lies
// 0.0033 dB under its peak).
constexpr int CoarsePerOctave = 192;
constexpr double Candidates = 1.5;

// |H|^2 of the filters at s = HalfAngleSquare(f).
double Power(const std::vector<Filters::BiquadPolynomials>& filters, double s) {
    double product = 1;
    for (const Filters::BiquadPolynomials& filter : filters) {
        product *= filter.PowerAt(s);
    }
    return product;
}

std::optional<double> PeakingPeak(const IIRFilterSet& set, const IIRChannelData& record) {
    if (!record.filters || record.filters->empty()) {
        return std::nullopt;
    }
    std::vector<Filters::BiquadPolynomials> filters;
    for (const auto& filter : *record.filters) {
        const auto* peaking = dynamic_cast<const Filters::PeakingEQ*>(filter.get());
        // Formats of centre frequency, Q and gain are designed by the device; other filter types
        // (and every filter of a coefficient format) run as their coefficients.
        filters.push_back(peaking && !set.WritesCoefficients()
                              ? BoostLimiter::Realised(*peaking, BoostLimiter::Realisation::Design)
                              : Filters::BiquadPolynomials::Of(filter->Coefficients()));
    }
    const int rate = set.SampleRate();
    const double top = 0.5 * rate * (1 - 1e-9);
    const std::vector<double> coarse = Filters::LogSpacedFrequencies(LowestChecked, top, CoarsePerOctave);
    std::vector<double> powers(coarse.size());
    for (std::size_t k = 0; k < coarse.size(); ++k) {
        powers[k] = Power(filters, Filters::HalfAngleSquare(coarse[k], rate));
    }
    // The response at 0 Hz and at the half sample rate, which the log grid ends short of.
    double largest = std::max(Power(filters, 0.0), Power(filters, 1.0));
    const double coarseLargest = *std::max_element(powers.begin(), powers.end());
    const double candidate = coarseLargest * std::pow(10.0, -Candidates / 10);
    constexpr int fine = BoostLimiter::PointsPerOctave / CoarsePerOctave;
    for (std::size_t k = 0; k < coarse.size(); ++k) {
        const bool localMaximum = (k == 0 || powers[k] >= powers[k - 1]) && (k + 1 == coarse.size() || powers[k] >= powers[k + 1]);
        largest = std::max(largest, powers[k]);
        if (!localMaximum || powers[k] < candidate) {
            continue;
        }
        // The stretch to the coarse neighbours on either side.
        for (int j = -fine + 1; j < fine; ++j) {
            const double f = coarse[k] * std::exp2(static_cast<double>(j) / BoostLimiter::PointsPerOctave);
            if (f > 0 && f < top) {
                largest = std::max(largest, Power(filters, Filters::HalfAngleSquare(f, rate)));
            }
        }
    }
    return 10 * std::log10(largest);
}

// The transforms of one set share their length, so one cache serves them all.
struct ImpulseMeasure {
    std::unique_ptr<Utilities::FFTCache> cache;

    std::optional<double> Peak(const FIRChannelData& record) {
        if (!record.filter || record.filter->empty()) {
            return std::nullopt;
        }
        std::size_t length = 1;
        while (length < 2 * record.filter->size()) {
            length *= 2;
        }
        if (!cache || static_cast<std::size_t>(cache->Size()) != length) {
            cache = std::make_unique<Utilities::FFTCache>(static_cast<int>(length));
        }
        std::vector<float> padded(length, 0.0f);
        std::copy(record.filter->begin(), record.filter->end(), padded.begin());
        const std::vector<Utilities::Complex> spectrum = Utilities::Measurements::FFT(padded, *cache);
        float largest = 0;
        for (std::size_t k = 0; k <= length / 2; ++k) {
            largest = std::max(largest, spectrum[k].Magnitude());
        }
        return 20 * std::log10(static_cast<double>(largest));
    }
};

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
    ImpulseMeasure impulses;
    for (int i = 0; i < set.ChannelCount(); ++i) {
        ChannelHeadroom channel{set.GetLabel(i), std::nullopt};
        if (const auto* iir = dynamic_cast<const IIRFilterSet*>(&set)) {
            channel.peakGain = PeakingPeak(*iir, iir->GetChannel(i));
        } else if (const auto* fir = dynamic_cast<const FIRFilterSet*>(&set)) {
            channel.peakGain = impulses.Peak(fir->GetChannel(i));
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
