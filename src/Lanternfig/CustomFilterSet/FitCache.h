#pragma once
// Peaking-filter fits shared between the exports of one measurement. Several export targets fit
// the same correction curve with the same settings (a processor family's layouts that differ only
// in their file headers, devices of one maker that take the same bands): a fit is computed once
// and every later request for it gets a copy of its filters. Fits are deterministic, so what a
// request gets is bit for bit what it would have computed itself.
//
// A request is matched by the exact bits of every setting the fit reads and of the curve (its
// bands and its subsonic settings), never by a tolerance. The cache is safe to use from several
// threads at once: a request for a fit that another thread is computing waits for it.
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Lanternfig::CustomFilterSet {

class FitCache {
public:
    // Everything a free peaking fit of a filter set's channel reads besides the curve.
    struct PeakingSettings {
        int sampleRate = 0;
        int bands = 0;
        double minGain = 0;
        double maxGain = 0;
        double gainPrecision = 0;
        double startQ = 0;
        int iterations = 0;
        // Filters above the curve's last band repeat the gain of the one before them.
        bool holdAboveMeasured = false;
        // The summed boost is limited as the set's file realises the filters: through their
        // coefficients, or through the device's own design from frequency, gain and Q.
        bool writesCoefficients = false;
    };
    using Filters = std::vector<Vorlen::Filters::PeakingEQ>;

    // The filters `fit` returns for `settings` and `curve`: computed by the first request for
    // them, copied for every later one. An error of `fit` reaches that request and every request
    // for the same fit after it.
    Filters Peaking(const PeakingSettings& settings, const Vorlen::Roomcal::Equalization::Equalizer& curve,
                    const std::function<Filters()>& fit);

    // How many fits were computed (the requests that found none to share).
    std::size_t Computed() const;

private:
    mutable std::mutex mutex;
    // Every distinct curve's bits with its number.
    std::map<std::string, std::size_t> curves;
    // By the settings' bits followed by the curve's number.
    std::map<std::string, std::shared_future<Filters>> fits;
};

} // namespace Lanternfig::CustomFilterSet
