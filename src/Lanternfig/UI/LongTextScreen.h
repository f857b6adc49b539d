#pragma once
// A scrolling text page: the licence texts, and single-file export results. Whoever wants to show
// a text sets preparedText (also from a progress task) and navigates here; the text shows on the
// next frame.
//
// Node paths: "<name>//Title", "<name>//Body" (the scroll view), "<name>//Text".
#include "Lanternfig/UI/PendingText.h"
#include "Lanternfig/UI/Slide.h"

#include <string>

namespace Platform::UI {
class Button;
class ScrollView;
class TextLabel;
}

namespace Lanternfig::UI {

class LongTextScreen : public Slide {
public:
    LongTextScreen(Platform::UI::Node& node, std::string title = {});

    Platform::UI::TextLabel* text;
    Platform::UI::TextLabel* title;
    Platform::UI::ScrollView* scroll;
    Platform::UI::Button* back;
    PendingText preparedText;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;
    void PrepareDemonstration() override;
};

} // namespace Lanternfig::UI
