/*
 * Builds a row of three mode buttons and keeps their look in step with one stored value. A click
 * only writes `mode`; Update reads it whenever it runs and switches the indicators and the hint
 * text to match. Code that sets `mode` directly therefore gets the same display as a click. No
 * change is announced from here, so whoever needs the choice has to read `mode`.
 */
#include "Lanternfig/UI/Subscreens/FilteringModeSelector.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/TextLabel.h"

namespace Lanternfig::UI::Subscreens {

using namespace Platform::UI;
using Helpers::Widgets;
using Process::FilterGenerationMode;

namespace {

// A mode button with its pressed indicator behind the label.
Image& ModeButton(Panel& row, const char* name, const char* text, Button*& button) {
    const Theme& t = Widgets::ThemeOf(row);
    button = &Widgets::Button(row, name, text);
    button->layoutElement.flexible = 1;
    // The indicator is added after the button already has its label, so it would be drawn over the
    // text if the label were not moved to the end of the siblings further down.
    Image& chosen = button->Add<Image>("Chosen");
    chosen.stretch = {true, true, {}};
    chosen.color = t.accent.WithAlpha(0.22f);
    chosen.outlineColor = t.accent;
    chosen.outlineWidth = t.focusWidth;
    chosen.cornerRadius = t.cornerRadius;
    // Starts hidden on each of the three buttons; the first Update shows the one that belongs to
    // `mode`.
    chosen.SetActive(false);
    if (TextLabel* label = button->Label()) {
        label->SetAsLastSibling();
        // Three to a row: the names stay on one line.
        label->fontSize = t.captionSize * 1.1f;
        label->stretch.margins = Padding(t.smallGap / 2, t.smallGap / 2, 0, 0);
    }
    return chosen;
}

} // namespace

FilteringModeSelector::FilteringModeSelector(Node& node, Image& perChannelPressed, Image& unifiedSoundFieldPressed,
                                             Image& globalPressed, TextLabel* hint)
    : Behaviour(node), perChannelPressed(&perChannelPressed), unifiedSoundFieldPressed(&unifiedSoundFieldPressed),
      globalPressed(&globalPressed), hint(hint) {}

FilteringModeSelector& FilteringModeSelector::Create(Node& parent) {
    const Theme& t = Widgets::ThemeOf(parent);
    Panel& row = Widgets::Row(parent, "FilteringMode", t.smallGap);
    Button* perChannel = nullptr;
    Button* unified = nullptr;
    Button* global = nullptr;
    Image& perChannelChosen = ModeButton(row, "PerChannel", "Per channel", perChannel);
    Image& unifiedChosen = ModeButton(row, "UnifiedSoundField", "Unified", unified);
    Image& globalChosen = ModeButton(row, "Global", "Global", global);
    TextLabel& hint = Widgets::Label(parent, "ModeHint", "", Helpers::TextStyle::Muted);
    auto& selector = row.AddComponent<FilteringModeSelector>(perChannelChosen, unifiedChosen, globalChosen, &hint);
    // The constructor takes only the indicators and the hint, so the button pointers stay null
    // until they are set here.
    selector.perChannel = perChannel;
    selector.unifiedSoundField = unified;
    selector.global = global;
    // The handlers hold a reference to the component, so it must live as long as the buttons can
    // be clicked; both sit under the same row.
    perChannel->onClick.Add([&selector] { selector.OnPerChannel(); });
    unified->onClick.Add([&selector] { selector.OnUnifiedSoundField(); });
    global->onClick.Add([&selector] { selector.OnGlobal(); });
    return selector;
}

void FilteringModeSelector::OnPerChannel() {
    LANTERNFIG_TRACE();
    mode = FilterGenerationMode::PerChannel;
}

void FilteringModeSelector::OnGlobal() {
    LANTERNFIG_TRACE();
    mode = FilterGenerationMode::Global;
}

void FilteringModeSelector::OnUnifiedSoundField() {
    LANTERNFIG_TRACE();
    mode = FilterGenerationMode::UnifiedSoundField;
}

const char* FilteringModeSelector::Explanation(FilterGenerationMode mode) {
    switch (mode) {
    case FilterGenerationMode::PerChannel:
        return "Each loudspeaker is corrected towards its own room curve.";
    case FilterGenerationMode::Global:
        return "Every loudspeaker is corrected towards the room average.";
    case FilterGenerationMode::UnifiedSoundField:
        // Leaves the switch for the shared return at the end, so a value outside the three modes
        // also gets this text and the function never returns null.
        break;
    }
    return "The loudspeakers follow the room average in the bass, where the room joins them, and their own "
           "correction above.";
}

void FilteringModeSelector::Update() {
    auto show = [](Image* indicator, bool wanted) {
        // Acts only on a difference, so frames without a change of mode do not call SetActive. A
        // null indicator is skipped.
        if (indicator && indicator->ActiveSelf() != wanted) {
            indicator->SetActive(wanted);
        }
    };
    show(perChannelPressed, mode == FilterGenerationMode::PerChannel);
    show(unifiedSoundFieldPressed, mode == FilterGenerationMode::UnifiedSoundField);
    show(globalPressed, mode == FilterGenerationMode::Global);
    if (hint) {
        const char* text = Explanation(mode);
        if (hint->text != text) {
            hint->text = text;
        }
    }
}

} // namespace Lanternfig::UI::Subscreens
