/*
 * Adds up frame times while silent and shows the label once the sum reaches the delay.
 */
#include "Lanternfig/UI/Helpers/NoInputNote.h"

#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Platform/UI/TextLabel.h"

namespace Lanternfig::UI::Helpers {

NoInputNote::NoInputNote(Platform::UI::Node& parent, const std::string& text)
    : label(&Widgets::Label(parent, "NoInput", text, TextStyle::Muted)) {
    label->color = Widgets::ThemeOf(parent).danger;
    label->SetActive(false);
}

void NoInputNote::Update(bool silent, float deltaTime) {
    // A single frame with capture restarts the count, so short gaps do not add up: 0.6 s, a good
    // frame and 0.6 s show nothing.
    silentFor = silent ? silentFor + deltaTime : 0;
    bool show = silentFor >= delay;
    if (label->ActiveSelf() != show) {
        label->SetActive(show);
    }
}

void NoInputNote::Reset() {
    silentFor = 0;
    label->SetActive(false);
}

bool NoInputNote::Shown() const {
    return label->ActiveSelf();
}

} // namespace Lanternfig::UI::Helpers
