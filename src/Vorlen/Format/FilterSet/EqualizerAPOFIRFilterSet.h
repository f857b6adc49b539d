#pragma once
// Equalizer APO convolution configuration: a text file that Equalizer APO (the system-wide
// equaliser of Windows) loads as its config, with a "Channel:" block per output that loads the
// channel's mono WAVE impulse response ("Convolution: <file>"). A delay shorter than half the
// response is built into the file; a longer one becomes a "Delay:" line. A channel level other
// than 0 dB becomes a "Preamp:" line (invariant number form, as Equalizer APO reads it).
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"

#include <optional>
#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class EqualizerAPOFIRFilterSet : public FIRFilterSet {
public:
    EqualizerAPOFIRFilterSet(int channels, int sampleRate);
    EqualizerAPOFIRFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate);
    // `header`: lines written before the channels.
    EqualizerAPOFIRFilterSet(int channels, int sampleRate, std::vector<std::string> header);
    EqualizerAPOFIRFilterSet(const std::vector<Channels::ReferenceChannel>& channels, int sampleRate,
                             std::vector<std::string> header);

    // The main file is the configuration text that loads the WAVE files, and Equalizer APO
    // includes configurations by their .txt name.
    std::string FileExtension() const override { return "txt"; }

    // Equalizer APO's name of the position for the first eight channels, the base label above.
    std::string GetLabel(int channel) const override;

protected:
    // The configuration at `path` and one WAVE file per channel with a response beside it.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;

private:
    std::optional<std::vector<std::string>> headerLines;
};

} // namespace Vorlen::Format::FilterSet
