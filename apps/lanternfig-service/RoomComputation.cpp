#include "lanternfig-service/RoomComputation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Lanternfig::Service {

namespace {

// Octaves between neighbouring bands of a grid of `count` bands.
double OctavesPerBand(std::size_t count) {
    return count > 1 ? std::log2(RoomComputation::StopFrequency / RoomComputation::StartFrequency) / static_cast<double>(count - 1)
                     : 0.0;
}

std::size_t HalfWidth(double octaves, double octavesPerBand) {
    if (octavesPerBand <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(std::lround(octaves / 2 / octavesPerBand));
}

} // namespace

double RoomComputation::Frequency(std::size_t index, std::size_t count) {
    if (count <= 1) {
        return StartFrequency;
    }
    return StartFrequency * std::exp2(static_cast<double>(index) * OctavesPerBand(count));
}

double RoomComputation::FilterOctaves(double frequency) {
    if (frequency <= BassEnd) {
        return BassOctaves;
    }
    if (frequency >= TrebleStart) {
        return TrebleOctaves;
    }
    double t = std::log(frequency / BassEnd) / std::log(TrebleStart / BassEnd);
    return std::exp(std::log(BassOctaves) + t * (std::log(TrebleOctaves) - std::log(BassOctaves)));
}

std::vector<double> RoomComputation::Smooth(const std::vector<double>& gains, const std::vector<std::size_t>& halfWidth) {
    std::size_t n = gains.size();
    if (halfWidth.size() != n) {
        throw std::invalid_argument("halfWidth must have one entry per band");
    }
    // Prefix sums: the window mean is one subtraction per band.
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + gains[i];
    }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t h = std::min({halfWidth[i], i, n - 1 - i});
        out[i] = (prefix[i + h + 1] - prefix[i - h]) / static_cast<double>(2 * h + 1);
    }
    return out;
}

RoomResult RoomComputation::Compute(const std::vector<double>& nearField, const std::vector<double>& mlp) {
    std::size_t n = nearField.size();
    if (n == 0 || mlp.size() != n) {
        throw std::invalid_argument("nearField and mlp must have the same, non-zero number of bands");
    }
    double perBand = OctavesPerBand(n);

    std::vector<double> difference(n);
    for (std::size_t i = 0; i < n; ++i) {
        difference[i] = mlp[i] - nearField[i];
    }
    RoomResult result;
    result.roomCurve = Smooth(difference, std::vector<std::size_t>(n, HalfWidth(RoomCurveOctaves, perBand)));

    std::vector<double> correction(n);
    std::vector<std::size_t> widths(n);
    for (std::size_t i = 0; i < n; ++i) {
        correction[i] = result.roomCurve[i] - mlp[i];
        widths[i] = HalfWidth(FilterOctaves(Frequency(i, n)), perBand);
    }
    result.filter = Smooth(correction, widths);
    return result;
}

} // namespace Lanternfig::Service
