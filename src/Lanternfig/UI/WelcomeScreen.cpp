/*
 * Builds the start page in code and leaves navigation to pointers and callbacks set from outside.
 * The constructor prepares the widgets and an empty plot, and Start draws two computed curves into
 * it. New measurement, loading and the account pass through Gate, while the analyser has its own
 * callback and the microphone check goes straight to the slideshow. ArrangeButtons works from the
 * buttons that are active when it is called, so it must run again after their visibility changes.
 */
#include "Lanternfig/UI/WelcomeScreen.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Artwork.h"
#include "Lanternfig/UI/Helpers/ButtonImagizer.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/VersionDisplay.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"

#include <cmath>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;

namespace {

// A measured response and its correction for the picture on the welcome screen.
Vorlen::Roomcal::Equalization::Equalizer DemoResponse(bool corrected) {
    std::vector<Vorlen::Roomcal::Equalization::Band> bands;
    for (int i = 0; i <= 120; ++i) {
        // Spaces 121 points evenly on a logarithmic scale from 10 Hz to 20 kHz: i = 0 gives 10, i
        // = 60 about 447 and i = 120 gives 20000.
        double f = 10 * std::pow(2000.0, i / 120.0);
        double lf = std::log10(f);
        // Adds a peak of 8 near 56 Hz (10^1.75), a dip of 5 near 158 Hz and a bump of 3 near 2
        // kHz. The two squared terms roll the curve off above about 11 kHz and below about 28 Hz;
        // max keeps them at zero in between.
        double room = 8 * std::exp(-std::pow((lf - 1.75) / 0.18, 2)) - 5 * std::exp(-std::pow((lf - 2.2) / 0.08, 2)) +
                      3 * std::exp(-std::pow((lf - 3.3) / 0.25, 2)) - 14 * std::pow(std::max(0.0, (lf - 4.05) / 0.25), 2) -
                      18 * std::pow(std::max(0.0, (1.45 - lf) / 0.3), 2);
        // A gentle tilt of 1.5 per decade through zero at 1 kHz, so +1.5 at 100 Hz and -1.5 at 10
        // kHz, with an extra fall below about 22 Hz.
        double target = -1.5 * (lf - 3) - 16 * std::pow(std::max(0.0, (1.35 - lf) / 0.3), 2);
        // The corrected curve keeps at most a quarter of the room's shape, and less the further it
        // is from about 316 Hz (10^2.5), so it looks smoothed but not perfectly flat.
        double value = corrected ? target + 0.25 * room * std::exp(-std::pow((lf - 2.5) / 1.2, 2)) : room;
        bands.push_back({f, value});
    }
    return Vorlen::Roomcal::Equalization::Equalizer(std::move(bands), true);
}

} // namespace

WelcomeScreen::WelcomeScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout::MakeScreen(node);
    Panel& column = Helpers::ScreenLayout::ContentColumn(node);

    Panel& top = column.Add<Panel>("TopBar");
    top.size = {t.contentMaxWidth, t.buttonHeight * 0.85f};
    quit = &Widgets::IconButton(top, "Quit", Icon::Close);
    quit->anchor = {1, 0.5f};
    quit->pivot = {1, 0.5f};
    quit->localPosition = {t.smallGap * 2, 0};

    Panel& hero = column.Add<Panel>("Hero");
    hero.Column(t.gap * 0.75f);
    hero.layout.mainAlign = Align::Center;
    hero.layoutElement.flexible = 1;
    Image& logo = hero.Add<Image>("Logo");
    logo.sprite = Helpers::Artwork::Logo(256);
    logo.size = {0, 180};
    logo.layoutElement.crossSize = 180;
    title = &Widgets::Label(hero, "Title", "Lanternfig", TextStyle::Display);
    title->align = TextAlign::Center;
    subtitle = &Widgets::Label(hero, "Subtitle", "", TextStyle::Muted);
    subtitle->align = TextAlign::Center;

    Panel& graph = hero.Add<Panel>("Graph");
    graph.size = {0, 280};
    graph.color = t.surface;
    graph.cornerRadius = t.cornerRadius;
    Image& plot = graph.Add<Image>("Plot");
    plot.stretch = {true, true, Padding(t.gap, t.gap, t.gap, t.gap)};
    plot.color = Color(0, 0, 0, 0);
    // Faint level lines behind the curves.
    for (int i = 1; i < 4; ++i) {
        Image& line = graph.Add<Image>("Grid " + std::to_string(i));
        line.stretch = {true, false, Padding(t.gap, t.gap, 0, 0)};
        // i runs from 1 to 3, which puts the lines at a quarter, half and three quarters of the
        // height.
        line.anchor = {0.5f, static_cast<float>(i) / 4};
        line.size = {0, 2};
        line.color = t.outline.WithAlpha(0.7f);
    }
    curve = &graph.AddComponent<Helpers::Curve>(plot, std::vector<TextLabel*>{});
    // Start fills these two as index 0 and 1.
    curve->curves = 2;
    curve->displayedPoints = 256;
    curve->peak = 14;
    curve->dynamicRange = 40;

    actions = &Widgets::Column(column, "Actions", t.gap * 0.75f);
    newMeasurement = &Widgets::PrimaryButton(*actions, "NewMeasurement", "New Measurement");
    loadMeasurement = &Widgets::Button(*actions, "LoadMeasurement", "Load Measurement");
    analyzer = &Widgets::Button(*actions, "Analyzer", "Real-Time Analyzer");
    microphoneCheck = &Widgets::Button(*actions, "MicrophoneCheck", "Check Microphone");
    account = &Widgets::Button(*actions, "Account", "Account");
    settings = &Widgets::Button(*actions, "Settings", "Settings");
    // The order here is the order in which ArrangeButtons fills the rows. The new-measurement
    // button is left out and so keeps a line of its own.
    secondary = {loadMeasurement, analyzer, microphoneCheck, account, settings};

    versionButton = &Widgets::Button(column, "VersionButton", "", Helpers::ButtonStyle::Text);
    versionButton->size.y = t.captionSize * 2;
    version = versionButton->Label();
    Widgets::Style(*version, TextStyle::Caption);
    // A quiet line of text: no hover or press shading.
    if (auto* imagizer = versionButton->GetComponent<Helpers::ButtonImagizer>()) {
        imagizer->Remember();
        // Cleared before the two child nodes are destroyed below, so the imagizer does not go on
        // using them.
        imagizer->hover = imagizer->pressed = nullptr;
    }
    versionButton->Child("Hover")->Destroy();
    versionButton->Child("Pressed")->Destroy();
    node.AddComponent<Helpers::VersionDisplay>(*version);
}

void WelcomeScreen::ArrangeButtons() {
    const Theme& t = Widgets::ThemeOf(GetNode());
    std::vector<Button*> shown;
    for (Button* b : secondary) {
        if (b->ActiveSelf()) {
            shown.push_back(b);
        }
    }
    // Rows of two, made once and reused; a row without buttons is hidden.
    for (std::size_t r = 0; r < (secondary.size() + 1) / 2; ++r) {
        // Five buttons give (5 + 1) / 2 = 3 rows, enough for when all of them are shown.
        std::string name = "Row " + std::to_string(r);
        Node* row = actions->Child(name);
        if (!row) {
            row = &Widgets::Row(*actions, name, t.gap * 0.75f);
        }
        // With three buttons shown, rows 0 and 1 are visible (0 and 2 are below 3) and row 2 is
        // hidden (4 is not).
        row->SetActive(r * 2 < shown.size());
    }
    for (Button* b : secondary) {
        if (!b->ActiveSelf()) {
            // Hidden buttons move out of the rows, so a row holds only buttons that are shown,
            // even after an earlier arrangement.
            b->SetParent(*actions);
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The loop above has made every row this index can reach, so the lookup finds one. The
        // third button, i = 2, goes to row 1.
        Node& row = *actions->Child("Row " + std::to_string(i / 2));
        shown[i]->SetParent(row);
        // The buttons of a row share its width; with an odd number shown, the last has the row to
        // itself.
        shown[i]->layoutElement.flexible = 1;
        // Half-width buttons: a smaller size and narrower margins keep words whole on two lines.
        if (TextLabel* label = shown[i]->Label()) {
            label->fontSize = t.captionSize + 4;
            label->stretch.margins = Padding(t.smallGap, t.smallGap, 0, 0);
        }
    }
}

void WelcomeScreen::Start() {
    // The picture of a measured response and its correction, drawn once.
    curve->Draw(0, DemoResponse(false));
    // Index 0 is the uncorrected response and index 1 the corrected one.
    curve->Draw(1, DemoResponse(true));
}

void WelcomeScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
}

void WelcomeScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

void WelcomeScreen::Gate(Slide* next) {
    // No way around the sign-in: without the gate (no sign-in screen yet) nothing opens; the scene
    // does not show such buttons.
    if (login && next) {
        login(this, next);
    }
}

void WelcomeScreen::OnNext() {
    LANTERNFIG_TRACE();
    if (setMicCheckOnly) {
        // An earlier microphone check may have left the flag set; it is cleared before the gate
        // opens, so a new measurement does not start as a check only.
        setMicCheckOnly(false);
    }
    Gate(gettingStartedScreen);
}

void WelcomeScreen::OnLoadMeasurement() {
    LANTERNFIG_TRACE();
    Gate(loadMeasurementScreen);
}

void WelcomeScreen::OnChangePassword() {
    LANTERNFIG_TRACE();
    Gate(userHandlingScreen);
}

void WelcomeScreen::OpenRTAScreen() {
    LANTERNFIG_TRACE();
    // Does not pass through Gate: the callback alone decides what happens, and without it the
    // button does nothing.
    if (openRta) {
        openRta(this);
    }
}

void WelcomeScreen::OpenSelectMicrophoneScreen(bool micCheckOnly) {
    LANTERNFIG_TRACE(micCheckOnly);
    if (setMicCheckOnly) {
        // Set before the slide changes, so the microphone screen has the right mode when it comes
        // in. Passing false also clears an earlier check-only visit.
        setMicCheckOnly(micCheckOnly);
    }
    if (Slideshow* slideshow = Slideshow::Instance()) {
        slideshow->NextSlide(selectMicrophoneScreen);
    }
}

} // namespace Lanternfig::UI
