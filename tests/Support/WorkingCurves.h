#pragma once
// Curves for the room-curve tests: gain functions sampled densely and brought to the working grid
// the way measured curves are, and a generator that shows its raw room curve.
#include "Lanternfig/TargetCurveGenerator.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace TestSupport {

using Gain = std::function<double(double frequency)>;

// 4096 log-spaced bands from 5 Hz to 25 kHz, wider than the working grid so that resampling
// interpolates everywhere.
inline Vorlen::Roomcal::Equalization::Equalizer DenseCurve(const Gain& gain) {
    std::vector<Vorlen::Roomcal::Equalization::Band> bands;
    constexpr int count = 4096;
    for (int i = 0; i < count; ++i) {
        double f = 5 * std::pow(5000.0, static_cast<double>(i) / (count - 1));
        bands.emplace_back(f, gain(f));
    }
    return Vorlen::Roomcal::Equalization::Equalizer(std::move(bands), true);
}

// `gain` on the working grid, as a generator stores a measured curve.
inline Vorlen::Roomcal::Equalization::Equalizer OnGrid(const Gain& gain) {
    Lanternfig::TargetCurveGenerator grid(Vorlen::Channels::ReferenceChannel::FrontLeft, nullptr, nullptr);
    return grid.ParseForWork(DenseCurve(gain));
}

inline Gain Flat(double gain) {
    return [gain](double) { return gain; };
}

// A bell of `height` dB at `centre` Hz, `octaves` wide at about 60 % of its height.
inline double Bell(double f, double centre, double height, double octaves) {
    double x = std::log2(f / centre) / octaves;
    return height * std::exp(-2 * x * x);
}

// Arithmetic mean of the dB gains of the bands with from <= frequency <= to.
inline double MeanGain(const Vorlen::Roomcal::Equalization::Equalizer& curve, double from, double to) {
    double sum = 0;
    int count = 0;
    for (const auto& band : curve.Bands()) {
        if (band.Frequency >= from && band.Frequency <= to) {
            sum += band.Gain;
            ++count;
        }
    }
    return count ? sum / count : std::numeric_limits<double>::quiet_NaN();
}

// Largest minus smallest of gain(a) - gain(b) over the bands of `a` with from <= frequency <= to
// (the two curves share the band layout): 0 when `a` is `b` shifted by a constant.
inline double SpreadOfDifference(const Vorlen::Roomcal::Equalization::Equalizer& a,
                                 const Vorlen::Roomcal::Equalization::Equalizer& b, double from, double to) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < a.Bands().size(); ++i) {
        double f = a.Bands()[i].Frequency;
        if (f >= from && f <= to) {
            double d = a.Bands()[i].Gain - b[f];
            lo = std::min(lo, d);
            hi = std::max(hi, d);
        }
    }
    return hi - lo;
}

inline double MaxGain(const Vorlen::Roomcal::Equalization::Equalizer& curve, double from, double to) {
    double hi = -std::numeric_limits<double>::infinity();
    for (const auto& band : curve.Bands()) {
        if (band.Frequency >= from && band.Frequency < to) {
            hi = std::max(hi, band.Gain);
        }
    }
    return hi;
}

// A generator that shows the room curve as the service (or the local set-up) gave it.
class InspectableGenerator : public Lanternfig::TargetCurveGenerator {
public:
    using TargetCurveGenerator::TargetCurveGenerator;
    const std::optional<Equalizer>& RawRoomCurve() const { return rawRoomCurve; }
};

// A processed generator with the given curves (all on the working grid).
inline Lanternfig::TargetCurveGenerator Processed(Vorlen::Channels::ReferenceChannel channel, const Gain& room,
                                                  const Gain& filter, const Gain& nearField = Flat(80),
                                                  const Gain& mlp = Flat(75)) {
    Lanternfig::TargetCurveGenerator generator(channel, DenseCurve(nearField), DenseCurve(mlp));
    generator.SetRoomCurve(OnGrid(room));
    generator.SetFilter(OnGrid(filter));
    return generator;
}

} // namespace TestSupport
