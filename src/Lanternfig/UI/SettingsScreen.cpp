/*
 * Shows one stored on/off preference as a toggle and writes it back only when the user presses
 * Save. The constructor builds the page and wires the buttons, OnSlideIn copies the stored value
 * into the toggle, and OnSave copies the toggle into the preferences, flushes them and steps back.
 * Between entry and Save the edit lives in the toggle alone. Leaving another way therefore drops
 * it, because the next entry overwrites the toggle from the preferences.
 */
#include "Lanternfig/UI/SettingsScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/VersionDisplay.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Services.h"
#include "Platform/UI/Toggle.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;

SettingsScreen::SettingsScreen(Node& node) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Settings", false);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Panel& card = Widgets::Card(*page.body, "Measurement");
    Widgets::Label(card, "Heading", "Measurement", TextStyle::Heading);
    measurementDelay = &Widgets::Toggle(card, "MeasurementDelay", "Measurement delay");
    measurementDelay->color = Widgets::ThemeOf(node).surfaceRaised;
    Widgets::Label(card, "DelayHint",
                   "Each measurement starts five seconds after you press Start, so you can step away from the "
                   "microphone and the room is quiet.",
                   TextStyle::Muted);

    Panel& about = Widgets::Card(*page.body, "About");
    Widgets::Label(about, "Heading", "About", TextStyle::Heading);
    TextLabel& version = Widgets::Label(about, "Version", "", TextStyle::Muted);
    // The label is created empty and handed to the component, so no version text is set here.
    node.AddComponent<Helpers::VersionDisplay>(version);
    licenses = &Widgets::Button(about, "Licenses", "Licenses");

    save = &Widgets::PrimaryButton(*page.footer, "Save", "Save");
    save->onClick.Add([this] { OnSave(); });
}

void SettingsScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    auto prefs = Platform::Services::Preferences();
    // Any non-zero stored value shows as on, and the default stands in when nothing is stored.
    // Setting it without notification keeps a plain reload from looking like a user's change.
    measurementDelay->SetIsOnWithoutNotify(
        prefs->GetInt(PlayerPrefConsts::measurementDelayName, PlayerPrefConsts::measurementDelayDefault) != 0);
}

void SettingsScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

void SettingsScreen::OnSave() {
    LANTERNFIG_TRACE();
    auto prefs = Platform::Services::Preferences();
    prefs->SetInt(PlayerPrefConsts::measurementDelayName, measurementDelay->IsOn() ? 1 : 0);
    // May be null; both the error report and the step back check for it, and without it a failed
    // save is only logged.
    Slideshow* slideshow = Slideshow::Instance();
    try {
        prefs->Save();
    } catch (const std::exception& e) {
        // The setting holds for this run; the user learns that it will not survive a restart.
        Tracer::LogException("The settings could not be saved.", e);
        if (slideshow) {
            slideshow->Error(std::string("The settings could not be saved: ") + e.what());
        }
        // Staying on the screen leaves the toggle as set, so Save can be pressed again.
        return;
    }
    if (slideshow) {
        slideshow->PreviousSlide();
    }
}

} // namespace Lanternfig::UI
