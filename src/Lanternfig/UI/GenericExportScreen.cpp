/*
 * Builds five slider cards, moves their values between the preferences and the screen, and turns
 * them into settings for the filter fit. The preferences hold raw slider positions, so OnSlideIn
 * can put back exactly what OnSlideOut stored; conversion to dB or to a count happens in the
 * getters and in PackSettings. OnSlideIn sets the sliders silently, refreshes the labels by hand
 * and enables the haptic ticks last.
 */
#include "Lanternfig/UI/GenericExportScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/SliderValueDisplay.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;

namespace {

// One setting: its name and value on a line, a hint, and the slider.
Slider& Setting(Panel& body, const std::string& name, const std::string& title, const std::string& hint, float min,
                float max, const std::string& format, int decimals) {
    const Theme& t = Widgets::ThemeOf(body);
    Panel& card = Widgets::Card(body, name + "Setting");
    card.layout.spacing = t.smallGap;
    Panel& line = card.Add<Panel>("Line");
    line.Row(t.gap);
    line.size = {0, t.headingSize * 1.4f};
    TextLabel& heading = line.Add<TextLabel>("Title", title);
    Widgets::Style(heading, TextStyle::Heading);
    // The title takes the width that is left over, while the value keeps a fixed 200 and is
    // right-aligned, so the title does not shift as the number gains or loses digits.
    heading.layoutElement.flexible = 1;
    heading.wrap = false;
    TextLabel& value = line.Add<TextLabel>(name + "Value");
    Widgets::Style(value, TextStyle::Heading);
    value.color = t.accent;
    value.align = TextAlign::Right;
    value.wrap = false;
    value.size = {200, 0};
    Widgets::Label(card, "Hint", hint, TextStyle::Muted);
    Slider& slider = Widgets::Slider(card, name, min, max, true);
    // Attached to the card, the slider's parent, because OnSlideIn finds the display through
    // slider->Parent(). Moving it to another node would leave the labels stale after the stored
    // values are loaded.
    card.AddComponent<Helpers::SliderValueDisplay>(slider, format, value, decimals);
    return slider;
}

} // namespace

GenericExportScreen::GenericExportScreen(Node& node) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Generic EQ", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });
    Widgets::Label(*page.body, "Intro",
                   "Parametric filters for any equaliser: choose how many filters your device has and the limits "
                   "it accepts.",
                   TextStyle::Muted);
    maxBoost = &Setting(*page.body, "MaxBoost", "Largest boost", "No filter raises the sound by more than this.", 0,
                        12, "{0} dB", 0);
    // The cut is kept as a positive amount here and in the preferences; PackSettings gives it its
    // minus sign.
    maxCut = &Setting(*page.body, "MaxCut", "Deepest cut", "No filter lowers the sound by more than this.", 0, 30,
                      "{0} dB", 0);
    // This slider counts tenths of a dB: positions 1 to 10 stand for steps of 0.1 to 1.0 dB.
    // Starting at 1 keeps the step from becoming zero.
    gainRounding = &Setting(*page.body, "GainRounding", "Gain steps",
                            "Filter gains are multiples of this, as your device sets them.", 1, 10, "{0} dB", 1);
    numberOfBands = &Setting(*page.body, "NumberOfBands", "Filters", "The number of filters per loudspeaker.", 1, 32,
                             "{0}", 0);
    maxQ = &Setting(*page.body, "MaxQ", "Largest Q", "The narrowest filter the device allows.", 1, 40, "{0}", 0);
    for (Slider* slider : {maxBoost, maxCut, gainRounding, numberOfBands, maxQ}) {
        slider->onValueChanged.Add([this](float value) { OnSlider(value); });
    }
    exportButton = &Widgets::PrimaryButton(*page.footer, "Export", "Export");
    exportButton->onClick.Add([this] { OnExport(); });
}

float GenericExportScreen::MaxBoost() const {
    return maxBoost->Value();
}

float GenericExportScreen::MaxCut() const {
    return maxCut->Value();
}

float GenericExportScreen::GainRounding() const {
    // Converts tenths to dB: position 5 gives 0.5.
    return gainRounding->Value() * 0.1f;
}

int GenericExportScreen::NumberOfBands() const {
    // Adding a half before the cast rounds to the nearest whole number. A slider value of 9.9999
    // gives 10, where the bare cast would cut it down to 9.
    return static_cast<int>(numberOfBands->Value() + 0.5f);
}

float GenericExportScreen::MaxQ() const {
    return maxQ->Value();
}

void GenericExportScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    auto prefs = Platform::Services::Preferences();
    // Setting without notification keeps a load from looking like a user's move. The price is that
    // the value labels are not told either, which the loop below makes up for.
    maxBoost->SetValueWithoutNotify(
        prefs->GetFloat(PlayerPrefConsts::genericEQMaxBoostName, PlayerPrefConsts::genericEQMaxBoostDefault));
    maxCut->SetValueWithoutNotify(
        prefs->GetFloat(PlayerPrefConsts::genericEQMaxCutName, PlayerPrefConsts::genericEQMaxCutDefault));
    gainRounding->SetValueWithoutNotify(
        prefs->GetFloat(PlayerPrefConsts::genericEQGainRoundingName, PlayerPrefConsts::genericEQGainRoundingDefault));
    // The count is stored as a float like the other four, and NumberOfBands rounds it when it is
    // read.
    numberOfBands->SetValueWithoutNotify(
        prefs->GetFloat(PlayerPrefConsts::genericEQNumBandsName, PlayerPrefConsts::genericEQNumBandsDefault));
    maxQ->SetValueWithoutNotify(prefs->GetFloat(PlayerPrefConsts::genericEQMaxQName, PlayerPrefConsts::genericEQMaxQDefault));
    // The value labels follow the stored values (set without the change event).
    for (Slider* slider : {maxBoost, maxCut, gainRounding, numberOfBands, maxQ}) {
        if (auto* display = slider->Parent()->GetComponent<Helpers::SliderValueDisplay>()) {
            display->UpdateValue(slider->Value());
        }
    }
    // Enabled after all the sliders are loaded, so that ticks belong to moves made from here on.
    haptics = true;
}

void GenericExportScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    haptics = false;
    bool changed = false;
    // The |= operator evaluates its right side every time, so all five settings are written even
    // when the first has already changed. Rewriting this as changed || ... would skip the
    // remaining updates after the first change.
    changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::genericEQMaxBoostName, maxBoost->Value(),
                                                 PlayerPrefConsts::genericEQMaxBoostDefault);
    changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::genericEQMaxCutName, maxCut->Value(),
                                                 PlayerPrefConsts::genericEQMaxCutDefault);
    // Stores the position, not the dB value: 5 for a step of 0.5 dB. Storing GainRounding()
    // instead would bring the slider back at the wrong place.
    changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::genericEQGainRoundingName, gainRounding->Value(),
                                                 PlayerPrefConsts::genericEQGainRoundingDefault);
    changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::genericEQNumBandsName, numberOfBands->Value(),
                                                 PlayerPrefConsts::genericEQNumBandsDefault);
    changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::genericEQMaxQName, maxQ->Value(),
                                                 PlayerPrefConsts::genericEQMaxQDefault);
    // One Save covers all five updates, and leaving the screen with nothing changed causes none.
    if (changed) {
        // A failed save is logged and goes no further, so it cannot interrupt the change of
        // screen.
        try {
            Platform::Services::Preferences()->Save();
        } catch (const std::exception& e) {
            // The settings hold for this run.
            Tracer::LogException("The export settings could not be saved.", e);
        }
    }
}

Vorlen::Roomcal::Equalization::PeakingEqualizer GenericExportScreen::PackSettings() const {
    using Vorlen::Roomcal::Equalization::Band;
    using Vorlen::Roomcal::Equalization::Equalizer;
    // The count is held at zero or above before the cast, because a negative int turned into
    // size_t becomes a huge number and the vector would try to allocate that many bands.
    Vorlen::Roomcal::Equalization::PeakingEqualizer settings(
        Equalizer(std::vector<Band>(static_cast<std::size_t>(std::max(0, NumberOfBands()))), true));
    // With a cut of 12, a boost of 6, a gain position of 5 and a largest Q of 10, the fit gets
    // gains from -12 to 6 dB in steps of 0.5 and starts at Q 5.
    settings.MinGain = -maxCut->Value();
    settings.MaxGain = maxBoost->Value();
    // Multiplied by the double 0.1 here instead of calling GainRounding(), whose float result for
    // position 3 would widen to about 0.30000001.
    settings.GainPrecision = gainRounding->Value() * 0.1;
    settings.StartQ = maxQ->Value() * 0.5;
    return settings;
}

void GenericExportScreen::OnExport() {
    LANTERNFIG_TRACE();
    // Read before the slide changes, so the exported peak does not depend on anything that leaving
    // the screen does.
    float allowedPeak = maxBoost->Value();
    if (Slideshow* slideshow = Slideshow::Instance()) {
        slideshow->PreviousSlide();
    }
    // The two steps are independent: without a slideshow the export still runs, and without a
    // results screen only the move back happens.
    if (resultsScreen) {
        resultsScreen->PerformExport(allowedPeak);
    }
}

void GenericExportScreen::OnSlider(float) {
    // The value itself is not needed, since each card's SliderValueDisplay looks after the number;
    // this handler serves all five sliders alike.
    if (haptics) {
        GetRuntime().HapticTick();
    }
}

} // namespace Lanternfig::UI
