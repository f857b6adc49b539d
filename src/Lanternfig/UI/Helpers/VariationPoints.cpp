#include "Lanternfig/UI/Helpers/VariationPoints.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"

namespace Lanternfig::UI::Helpers {

VariationPoints::VariationPoints(Platform::UI::Node& node, MainVersion version) : Behaviour(node), version(version) {
    if (version == MainVersion::StereoOnly) {
        // The table is built from the language on first use; build it before cutting it down.
        Language::Locale::Active();
        Models::Layout::UseStereoOnly();
    }
}

} // namespace Lanternfig::UI::Helpers
