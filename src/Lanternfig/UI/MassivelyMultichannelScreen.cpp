/*
 * Lets the user pick a bare number of loudspeakers and keeps that number in the preferences. The
 * first OnSlideIn fills the drop-down and selects the stored count, OnSlideOut writes the
 * selection back, and OnNext only navigates, so storing does not depend on which button was
 * pressed.
 */
#include "Lanternfig/UI/MassivelyMultichannelScreen.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Services.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;
using Models::Layout;

MassivelyMultichannelScreen::MassivelyMultichannelScreen(Node& node) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, Locale::Active().MassivelyMultichannel(), false);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Widgets::Label(*page.body, "Intro",
                   "For systems beyond the named layouts: the loudspeakers have no names and are numbered 1st, 2nd, "
                   "3rd and so on, in the order you measure them.",
                   TextStyle::Muted);
    Panel& card = Widgets::Card(*page.body, "Count");
    Widgets::Label(card, "Heading", "Number of loudspeakers", TextStyle::Heading);
    selector = &Widgets::Dropdown(card, "Selector", {});
    selector->maxVisibleItems = 8;

    next = &Widgets::PrimaryButton(*page.footer, "Next", "Next");
    next->onClick.Add([this] { OnNext(); });
}

void MassivelyMultichannelScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    // The filled list is itself the mark of an earlier visit; no separate flag is kept.
    if (!selector->options.empty()) {
        return;
    }
    const Locale& l = Locale::Active();
    std::vector<std::string> options;
    options.reserve(maxChannels);
    options.push_back(l.SingularChannel());
    // Index i holds the text for i + 1 channels: one channel at index 0, 128 at index 127. Reading
    // and storing the selection both rely on this shift.
    for (int n = 2; n <= maxChannels; ++n) {
        options.push_back(Vorlen::Utilities::NumberText::Compose(l.PluralChannels(), static_cast<std::int64_t>(n)));
    }
    selector->options = std::move(options);
    std::int32_t stored = Platform::Services::Preferences()->GetInt(Layout::massivelyMultichannel,
                                                                    Layout::massivelyMultichannelSelectorDefault);
    // The clamp keeps an out-of-range preference from selecting a missing entry: 0 becomes 1 and
    // index 0, 500 becomes 128 and index 127.
    selector->SetValueWithoutNotify(std::clamp(stored, 1, maxChannels) - 1);
}

void MassivelyMultichannelScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    // With no options there is no selection to store, and writing one would replace the remembered
    // count.
    if (selector->options.empty()) {
        return;
    }
    auto prefs = Platform::Services::Preferences();
    prefs->SetInt(Layout::massivelyMultichannel, selector->Value() + 1);
    try {
        // A failed save is only logged, so leaving the screen still works.
        prefs->Save();
    } catch (const std::exception& e) {
        Tracer::LogException("The preferences could not be saved.", e);
    }
}

void MassivelyMultichannelScreen::OnNext() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && nextScreen) {
        slideshow->NextSlide(nextScreen);
    }
}

} // namespace Lanternfig::UI
