#pragma once
// Dirac Live target curves: one "BREAKPOINTS" file per channel that the Dirac Live room
// correction software loads as the channel's target curve, plus a root file for the levels and
// delays to set by hand.
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"

namespace Vorlen::Format::FilterSet {

class DiracLiveFilterSet : public EqualizerFilterSet {
public:
    using EqualizerFilterSet::EqualizerFilterSet;

protected:
    // The root file at `path` (when a channel has a level or a delay), then "<base> <name>.txt"
    // per channel with a curve.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override;
};

} // namespace Vorlen::Format::FilterSet
