/*
 * Derives a room curve and a correction filter from two responses sampled on the same logarithmic
 * frequency grid. Compute smooths the difference of the responses with one fixed width, then
 * subtracts the mlp response from that curve and smooths again with a width that varies by
 * frequency. Smooth works in bands, so HalfWidth first converts octaves into bands.
 */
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

// Bands on each side of the centre: a window of 1 octave at 0.1 octave per band gives 5, so 11
// bands in all. A grid of a single band has no spacing and gets 0.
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
    // Interpolates linearly in the logarithms of both frequency and width: at the geometric mean
    // of BassEnd and TrebleStart, t is 0.5 and the width is the geometric mean of the two widths.
    double t = std::log(frequency / BassEnd) / std::log(TrebleStart / BassEnd);
    return std::exp(std::log(BassOctaves) + t * (std::log(TrebleOctaves) - std::log(BassOctaves)));
}

std::vector<double> RoomComputation::Smooth(const std::vector<double>& gains, const std::vector<std::size_t>& halfWidth) {
    std::size_t n = gains.size();
    if (halfWidth.size() != n) {
        throw std::invalid_argument("halfWidth must have one entry per band");
    }
    // Prefix sums of y_j and j * y_j: every window's sums in constant time.
    std::vector<double> sumY(n + 1, 0.0);
    std::vector<double> sumJY(n + 1, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        sumY[j + 1] = sumY[j] + gains[j];
        sumJY[j + 1] = sumJY[j] + static_cast<double>(j) * gains[j];
    }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t h = halfWidth[i];
        // Clamped before subtracting, since the unsigned index would wrap. With n = 10, h = 3 and
        // i = 1 the window is bands 0 to 4, and a + h == i fails, which marks it as cut.
        std::size_t a = i >= h ? i - h : 0;
        std::size_t b = std::min(n - 1, i + h);
        double m = static_cast<double>(b - a + 1);
        double sy = sumY[b + 1] - sumY[a];
        if (a + h == i && i + h == b) {
            out[i] = sy / m; // the whole window: its mean
            continue;
        }
        // A window cut by an end of the grid: the least-squares line through what remains,
        // evaluated at band i (x = j - i), so a slope stays a slope and the smoothing does not
        // fade towards the ends.
        auto sumOfX = [](double from, double to) { return (to * (to + 1) - (from - 1) * from) / 2; };
        auto sumOfX2 = [](double from, double to) {
            auto s = [](double k) { return k * (k + 1) * (2 * k + 1) / 6; };
            // s only holds for k >= 0, so a range across zero is summed as two halves. For x from
            // -1 to 3 that is s(3) + s(1) = 14 + 1 = 15.
            return from >= 0 ? s(to) - s(from - 1) : (to >= 0 ? s(to) + s(-from) : s(-from) - s(-to - 1));
        };
        double lo = static_cast<double>(a) - static_cast<double>(i);
        double hi = static_cast<double>(b) - static_cast<double>(i);
        double sx = sumOfX(lo, hi);
        double sxx = sumOfX2(lo, hi);
        // The sum of (j - i) * y_j, obtained from the prefix sums without another loop.
        double sxy = (sumJY[b + 1] - sumJY[a]) - static_cast<double>(i) * sy;
        double denominator = m * sxx - sx * sx;
        // The line's value at x = 0. The denominator is 0 when only one band remains, as on a grid
        // of one band with h > 0, and the mean is used.
        out[i] = denominator > 0 ? (sy * sxx - sx * sxy) / denominator : sy / m;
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
        // For flat inputs of 2 (nearField) and 5 (mlp) the curve is 3 and the correction 3 - 5 =
        // -2.
        correction[i] = result.roomCurve[i] - mlp[i];
        widths[i] = HalfWidth(FilterOctaves(Frequency(i, n)), perBand);
    }
    result.filter = Smooth(correction, widths);
    return result;
}

} // namespace Lanternfig::Service
