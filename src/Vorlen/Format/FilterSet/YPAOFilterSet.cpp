/*
 * Moves each filter to the closest frequency and Q in two fixed tables and then lets the base
 * class write the text. ExportFiles goes through ExportText, so exporting also changes the filters
 * held by the set.
 */
#include "Vorlen/Format/FilterSet/YPAOFilterSet.h"

#include <cmath>
#include <stdexcept>

namespace Vorlen::Format::FilterSet {

// Both tables must stay in ascending order, because Nearest discards half of the remaining range
// after each probe.
const std::array<float, 31> YPAOFilterSet::frequencies = {
    15.6f, 19.7f, 24.8f, 31.3f, 39.4f, 49.6f, 62.5f,  78.7f,  99.2f, 125.0f, 157.5f,  198.4f,  250.0f,  315.0f, 396.9f, 500.0f,
    630.0f, 793.7f, 1000.0f, 1260.0f, 1590.0f, 2000.0f, 2520.0f, 3170.0f, 4000.0f, 5040.0f, 6350.0f, 8000.0f, 10100.0f,
    12700.0f, 16000.0f,
};

const std::array<float, 14> YPAOFilterSet::qFactors = {
    0.5f, 0.63f, 0.794f, 1.0f, 1.26f, 1.587f, 2.0f, 2.52f, 3.175f, 4.0f, 5.04f, 6.35f, 8.0f, 10.08f,
};

float YPAOFilterSet::Nearest(std::span<const float> table, float value) {
    if (table.empty()) {
        throw std::invalid_argument("table: no values to choose from");
    }
    float best = table.front();
    float bestDistance = std::fabs(best - value);
    std::size_t low = 0;
    std::size_t high = table.size();  // one past the remaining range
    // For 100 Hz the probes are 500, 78.7, 198.4, 125 and 99.2, and 99.2 wins with a distance of
    // 0.8. Values beyond either end of the table yield the end entry.
    while (low < high) {
        const std::size_t middle = low + (high - low - 1) / 2;
        const float probe = table[middle];
        if (probe == value) {
            return probe;
        }
        const float distance = std::fabs(probe - value);
        if (distance < bestDistance) {
            best = probe;
            bestDistance = distance;
        }
        if (probe < value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return best;
}

std::string YPAOFilterSet::ExportText(bool gainOnly) {
    for (int i = 0; i < ChannelCount(); ++i) {
        for (const auto& filter : FiltersOf(i)) {
            // Separate filters can land on the same entry: 95 Hz and 105 Hz both become 99.2 Hz.
            const float frequency = Nearest(frequencies, static_cast<float>(filter->CenterFreq()));
            const float q = Nearest(qFactors, static_cast<float>(filter->Q()));
            filter->Reset(frequency, q, filter->Gain());
        }
    }
    return IIRFilterSet::ExportText(gainOnly);
}

void YPAOFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    sink.WriteText(path, ExportText(false));
}

} // namespace Vorlen::Format::FilterSet
