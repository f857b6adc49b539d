#pragma once
// MultEQ-X peaking EQ: the per-channel parametric-EQ filter lists (root file plus one list of ten
// slots per channel) for entering a correction into MultEQ-X, the calibration software of Denon
// and Marantz receivers, whose channels take ten filters from -12 to +6 dB.
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

namespace Vorlen::Format::FilterSet {

class MultEQXRawFilterSet : public IIRFilterSet {
public:
    using IIRFilterSet::IIRFilterSet;

    int Bands() const override { return 10; }
    double MinGain() const override { return -12; }
    double MaxGain() const override { return 6; }
};

} // namespace Vorlen::Format::FilterSet
