/*
 * Update compares the index of the item scrolled to with the last one and ticks on a change.
 */
#include "Lanternfig/UI/Helpers/HapticDropdown.h"

#include "Lanternfig/UI/Helpers/HapticFeedbackManager.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/ScrollView.h"

#include <cmath>

namespace Lanternfig::UI::Helpers {

void HapticDropdown::Start() {
    vibratePer = dropdown->EffectiveItemHeight();
}

void HapticDropdown::Update() {
    Platform::UI::ScrollView* list = dropdown->List();
    if (!list || vibratePer <= 0) {
        seenList = nullptr;
        return;
    }
    // With items 40 high, offsets 80 to 119 give 2, so reaching 120 ticks. A jump over several
    // items within one frame ticks once.
    int k = static_cast<int>(std::trunc(list->Content().localPosition.y / vibratePer));
    if (list != seenList) {
        // A list that just opened starts where it starts: no tick for that.
        seenList = list;
        last = k;
        return;
    }
    if (k != last) {
        HapticFeedbackManager::HapticFeedback(GetRuntime());
        last = k;
    }
}

} // namespace Lanternfig::UI::Helpers
