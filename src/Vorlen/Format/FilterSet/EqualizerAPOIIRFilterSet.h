#pragma once
// Equalizer APO peaking-EQ configuration: one text file that Equalizer APO (the system-wide
// equaliser of Windows) loads as its config, with a "Channel:" block per output holding its
// preamp, delay and "Filter: ON PK ..." lines, and a "Copy:" line that inverts the channels
// whose polarity is switched. The numbers of those lines follow the user's current culture.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class EqualizerAPOIIRFilterSet : public IIRFilterSet {
public:
    EqualizerAPOIIRFilterSet(int channels, int sampleRate);
    EqualizerAPOIIRFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);
    // `header`: lines written before the channels.
    EqualizerAPOIIRFilterSet(int channels, int sampleRate, std::vector<std::string> header);
    EqualizerAPOIIRFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate,
                             std::vector<std::string> header);

    // Equalizer APO's name of the position for the first eight channels, the base label above.
    std::string GetLabel(int channel) const override;

    // The configuration file's text.
    std::string ConfigurationText() const;

protected:
    // One file at `path`; no root file.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    std::optional<std::vector<std::string>> headerLines;
};

} // namespace Vorlen::Format::FilterSet
