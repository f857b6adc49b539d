#pragma once
// CamillaDSP configuration: a YAML file for the CamillaDSP audio processing engine with one
// convolution filter per channel (loading the channel's mono WAVE impulse response), a delay
// filter where a channel's delay does not fit into its response, a Gain filter ahead of the
// convolution where the channel has a level, and the pipeline that applies each channel's
// filters to it.
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"

#include <string>
#include <vector>

namespace Vorlen::Format::FilterSet {

class CamillaDSPFilterSet : public FIRFilterSet {
public:
    using FIRFilterSet::FIRFilterSet;

    std::string FileExtension() const override { return "yml"; }

protected:
    // The configuration at `path` and one WAVE file per channel beside it.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
