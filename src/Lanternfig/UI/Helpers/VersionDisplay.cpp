/*
 * Writes the label once, at Start; nothing here refreshes it later.
 */
#include "Lanternfig/UI/Helpers/VersionDisplay.h"

#include "Platform/Runtime.h"
#include "Platform/UI/TextLabel.h"

namespace Lanternfig::UI::Helpers {

void VersionDisplay::Start() {
    label->text = "v" + GetRuntime().Version();
}

} // namespace Lanternfig::UI::Helpers
