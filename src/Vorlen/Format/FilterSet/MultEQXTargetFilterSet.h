#pragma once
// MultEQ-X filter curves: one plain frequency/gain list per channel ("<base> <name>.txt") that
// the MultEQ-X calibration software for Denon and Marantz receivers imports as a channel's
// target curve.
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"

namespace Vorlen::Format::FilterSet {

class MultEQXTargetFilterSet : public EqualizerFilterSet {
public:
    using EqualizerFilterSet::EqualizerFilterSet;
};

} // namespace Vorlen::Format::FilterSet
