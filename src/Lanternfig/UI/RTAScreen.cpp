/*
 * Shows the live spectrum of the microphone as a curve averaged over one second, with a reference
 * curve beside it when one was given. Open stores the reference and sets the number of curves
 * before it asks the slideshow for this slide. On entry the microphone and the calibration are
 * chosen first and the averager is enabled after that. Each frame then steps the averager, puts
 * its newest spectrum into the time window, converts the mean with ParseSpectrum and draws it as
 * curve 0. Leaving switches the averager and the graph off again.
 */
#include "Lanternfig/UI/RTAScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MicrophoneCalibration.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/MeasuredCurve.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/NoInputNote.h"
#include "Lanternfig/UI/Helpers/ResponseGraph.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <chrono>
#include <cmath>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;
using Vorlen::Roomcal::Equalization::Equalizer;

namespace {

// Used when the graph is built for a single curve; with another number of curves Build makes it
// 600 high.
constexpr float analyserGraphHeight = 900;

} // namespace

// The delegated constructor runs first, so page, graphCard and description exist before the
// analyser's own parts are added to them.
RTAScreen::RTAScreen(Node& node) : RTAScreen(node, "Real-Time Analyzer", 1) {
    const Theme& t = Widgets::ThemeOf(node);
    graphCard->layout.spacing = t.smallGap;
    legend = &Helpers::ResponseGraph::Legend(*graphCard, "Legend", {"Live, last second", "Reference"});
    legend->SetActive(false);

    // Under the line that names the microphone.
    noInput = std::make_unique<Helpers::NoInputNote>(
        *page.body, "No sound arrives from the microphone, so there is no spectrum to show. Check that it is plugged "
                    "in and that no other program holds it, or choose another microphone with Check Microphone on "
                    "the welcome screen.");
    noInput->Label().align = TextAlign::Center;

    TextLabel& hint = Widgets::Label(*page.body, "Hint",
                                     "The spectrum of the last second, tilted so that pink noise reads flat: a "
                                     "loudspeaker playing pink noise shows its room's peaks and dips.",
                                     TextStyle::Muted);
    hint.align = TextAlign::Center;
    hint.fontSize = t.captionSize;

    Panel& options = Widgets::Card(*page.body, "Options");
    subLeveling = &Widgets::Toggle(options, "SubLeveling", "Reference 10 dB lower");
    subLeveling->color = t.surfaceRaised;
    Widgets::Label(options, "SubLevelingHint",
                   "For level-matching a subwoofer: its target sits 10 dB under the loudspeakers' curve.",
                   TextStyle::Muted);
    options.SetActive(false);
    // No reference is set during construction, so the legend and the options card stay hidden
    // until Open brings one.
    ShowReferenceControls();
}

RTAScreen::RTAScreen(Node& node, std::string title, int curves)
    : Slide(node), rta(std::chrono::seconds(1), [this] {
          // The frame loop's clock: the window holds the frames of the last second as shown.
          return Vorlen::Utilities::TimeWindowedAverage::TimePoint(
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(GetRuntime().Time())));
      }) {
    Build(std::move(title), curves);
}

// Defined here because NoInputNote is only declared in the header, and unique_ptr needs the
// complete type to delete it.
RTAScreen::~RTAScreen() = default;

void RTAScreen::Build(std::string title, int curves) {
    const Theme& t = Widgets::ThemeOf(GetNode());
    // Behind everything: the tint of the measurement's steps.
    background = &GetNode().Add<Image>("Background");
    background->stretch = {true, true, {}};
    background->color = Color(0, 0, 0, 0);
    page = Helpers::ScreenLayout::Build(GetNode(), std::move(title), true);
    page.back->onClick.Add([this] { OnBack(); });

    graphCard = &Widgets::Card(*page.body, "GraphCard");
    graphCard->layout.padding = Padding(t.smallGap, t.smallGap, t.smallGap, t.smallGap);
    Helpers::ResponseGraph graph =
        Helpers::ResponseGraph::Build(*graphCard, "Graph", curves == 1 ? analyserGraphHeight : 600, curves);
    result = graph.curve;
    description = &Widgets::Label(*page.body, "Description", "", TextStyle::Muted);
    description->align = TextAlign::Center;
}

// legend and subLeveling stay null when a derived screen did not make them, and the step is then
// skipped. Hiding the parent of the switch hides the hint text in the same card too.
void RTAScreen::ShowReferenceControls() {
    if (legend) {
        legend->SetActive(reference.has_value());
    }
    if (subLeveling) {
        // The switch's card.
        if (Node* card = subLeveling->Parent()) {
            card->SetActive(reference.has_value());
        }
    }
}

// The number of curves follows the argument: 2 with a reference, 1 without. Opening without a
// reference also clears the one from an earlier visit, because the empty optional is moved into
// the member. All of this happens before NextSlide, so the slide comes in with its final state.
void RTAScreen::Open(Slide& source, std::optional<Equalizer> referenceCurve) {
    LANTERNFIG_TRACE(referenceCurve.has_value());
    previousScreen = &source;
    int curves = referenceCurve ? 2 : 1;
    if (result->curves != curves) {
        result->curves = curves;
        result->Recreate();
        // Built again at once when the graph is showing; otherwise when it next comes in.
        if (result->IsActiveAndEnabled()) {
            result->SetEnabled(false);
            result->SetEnabled(true);
        }
    }
    reference = std::move(referenceCurve);
    ShowReferenceControls();
    if (Slideshow* slideshow = Slideshow::Instance()) {
        slideshow->NextSlide(this);
    }
}

// The window goes in with the graph's peak and range and may come back changed; only the peak is
// written back to the graph. Without a calibration a null pointer is passed.
Equalizer RTAScreen::ParseSpectrum(std::span<const float> spectrum) {
    GraphWindow window{result->peak, result->dynamicRange};
    Equalizer curve = MeasuredCurve::ParseSpectrum(spectrum, averager.sampleRate, result->startFrequency,
                                                        calibration ? &*calibration : nullptr, &window);
    result->peak = window.peak;
    return curve;
}

// A saved name counts only if it equals a present device exactly. If "USB mic" is saved but
// unplugged, microphoneDevice stays empty and the description shows the default microphone's text.
void RTAScreen::EnterAnalyser() {
    const Locale& texts = Locale::Active();
    std::string saved = Platform::Services::Preferences()->GetString(PlayerPrefConsts::inputDeviceName, defaultDevice);
    averager.microphoneDevice.clear();
    if (!saved.empty()) {
        for (const std::string& device : Vorlen::Input::MultiplatformMicrophone::devices()) {
            if (device == saved) {
                averager.microphoneDevice = device;
                break;
            }
        }
    }
    description->text =
        texts.ActiveMic() + ": " + (averager.microphoneDevice.empty() ? texts.DefaultMic() : averager.microphoneDevice);
    calibration = MicrophoneCalibration::Get();
    result->SetEnabled(true);
    if (noInput) {
        noInput->Reset();
    }
}

// EnterAnalyser comes first so that the device name is set before the averager is enabled. A
// demonstration leaves the averager off, so its drawn curve is not replaced by live data.
void RTAScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    EnterAnalyser();
    ShowReferenceControls();
    if (!demonstration) {
        averager.Enable();
    }
}

void RTAScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    averager.Disable();
    result->SetEnabled(false);
    // The next entry uses the microphone again unless PrepareDemonstration is called once more.
    demonstration = false;
}

void RTAScreen::AnalyserUpdate() {
    if (!demonstration) {
        averager.Update();
    }
    // After the averager's step, which restarts a device that stopped recording.
    if (noInput) {
        Vorlen::Input::InputDeviceBlockReader* capture = averager.MicrophoneReader();
        // Without a reader the condition is false; the note is told of silence only when a reader
        // exists and is not active.
        noInput->Update(capture && !capture->Active(), GetRuntime().DeltaTime());
    }
    if (demonstration) {
        return;
    }
    // A derived screen may keep the averager off, and then curve 0 keeps what was drawn last. The
    // frame is added before the average is read, so the window holds at least this one.
    if (averager.Enabled()) {
        // A fresh array each time: the window keeps the frames it is given.
        rta.AddFrame(averager.ForceRead());
        result->Draw(0, ParseSpectrum(*rta.Average()));
    }
    if (reference && result->curves > 1) {
        if (subLeveling && subLeveling->IsOn()) {
            // Lowering a copy keeps the reference intact. Offsetting the member itself would lower
            // it by another 10 dB on each frame: -10, then -20, and so on.
            Equalizer lowered = reference->Clone();
            lowered.Offset(-10);
            result->Draw(1, lowered);
        } else {
            result->Draw(1, *reference);
        }
    }
}

void RTAScreen::Update() {
    AnalyserUpdate();
}

void RTAScreen::PrepareDemonstration() {
    demonstration = true;
    // The simulated room's left loudspeaker at the listening position, as the analyser would show
    // it after a second of pink noise.
    const std::vector<Vorlen::Channels::ReferenceChannel> stereo = {Vorlen::Channels::ReferenceChannel::FrontLeft,
                                                                    Vorlen::Channels::ReferenceChannel::FrontRight};
    Simulation::SimulatedMeasurement room =
        Simulation::RoomSimulator(Simulation::RoomSimulator::DefaultSeed).Simulate(stereo);
    const Equalizer& live = room.Loudspeakers[0].MainListeningPoint;
    result->SetEnabled(true);
    // Rounds up to a multiple of 5 dB and leaves 5 to just under 10 dB free above the curve. A
    // highest gain of 12.3 gives 12.3 / 5 + 1 = 3.46, rounded up to 4, so the peak is 20; a gain
    // of 10 gives 15.
    result->peak = 5 * std::ceil(static_cast<float>(live.PeakGain()) / 5 + 1);
    result->Draw(0, live);
}

} // namespace Lanternfig::UI
