/*
 * Turns a band into a one-line label, with both numbers written by the current culture's rules.
 */
#include "Vorlen/Roomcal/Equalization/Band.h"

#include "Vorlen/Utilities/NumberText.h"

namespace Vorlen::Roomcal::Equalization {

std::string Band::ToString() const {
    using Vorlen::Utilities::Culture;
    return Vorlen::Utilities::NumberText::ComposeIn(Culture::Current(), "{0} Hz: {1} dB", Frequency, Gain);
}

} // namespace Vorlen::Roomcal::Equalization
