/*
 * Shows one long text on a scrolling page: the constructor builds an empty card, and Update moves
 * whatever waits in preparedText into its label on the next frame, so a caller need not touch the
 * widgets.
 */
#include "Lanternfig/UI/LongTextScreen.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::Widgets;

LongTextScreen::LongTextScreen(Node& node, std::string heading) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, std::move(heading), true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });
    title = page.title;
    scroll = page.scroll;
    Panel& card = Widgets::Card(*page.body, "Page");
    text = &Widgets::Label(card, "Text", "", Helpers::TextStyle::Body);
    text->fontSize = Widgets::ThemeOf(node).captionSize;
    text->lineSpacing = 1.4f;
}

void LongTextScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
}

void LongTextScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

void LongTextScreen::Update() {
    if (std::optional<std::string> prepared = preparedText.Take()) {
        text->text = std::move(*prepared);
        // The scroll view is reused from text to text, so without this a new one could open at the
        // offset where the reader left the last.
        scroll->SetScrollOffset(0);
    }
}

void LongTextScreen::PrepareDemonstration() {
    // The single-file result page shows an exported text; the licence page has its own text.
    if (text->text.empty() && !preparedText.HasValue()) {
        // Takes the same path as a real text, through Update; the check above leaves a text alone
        // that is shown or still waiting.
        preparedText = "Filter Settings file\n\nFilter  1: ON  PK       Fc    31.5 Hz  Gain  -4.5 dB  Q  4.32\n"
                       "Filter  2: ON  PK       Fc    63.0 Hz  Gain  -6.0 dB  Q  5.10\n"
                       "Filter  3: ON  PK       Fc   125.0 Hz  Gain   2.5 dB  Q  2.00\n";
    }
}

} // namespace Lanternfig::UI
