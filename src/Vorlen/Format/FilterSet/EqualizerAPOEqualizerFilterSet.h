#pragma once
// Equalizer APO graphic-EQ configuration: one text file that Equalizer APO (the system-wide
// equaliser of Windows) loads as its config, with a "Channel:" block per output holding its
// preamp, delay and "GraphicEQ:" curve, and a "Copy:" line that inverts the channels whose
// polarity is switched. Callers may wrap the channels in lines of their own (prepend, append).
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class EqualizerAPOEqualizerFilterSet : public EqualizerFilterSet {
public:
    using EqualizerFilterSet::EqualizerFilterSet;

    // Lines written before and after the channels, when present.
    std::optional<std::vector<std::string>> prepend;
    std::optional<std::vector<std::string>> append;

    // Equalizer APO's name of the position in sets of up to eight channels; in larger sets the
    // base label of every channel.
    std::string GetLabel(int channel) const override;

    // The configuration file's text.
    std::string ConfigurationText() const;

protected:
    // One file at `path`; no root file.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
