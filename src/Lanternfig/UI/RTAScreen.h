#pragma once
// The real-time analyser: the live spectrum of the microphone as a smoothed curve (the mean of the
// last second of short spectra, tilted and smoothed exactly as a measurement is), optionally beside
// a reference curve. The welcome screen opens it without a reference; the results screen opens it
// with the room's curve (Open). Going back returns to the screen that opened it.
//
// It is also the base of the measurement screen, which inherits its averager, its graph, the
// microphone set-up on entering and, above all, ParseSpectrum: every stored loudspeaker curve is
// made by it (MeasuredCurve), with the microphone calibration in force.
//
// The microphone is the preference "mic" when that device exists now, otherwise the system
// default. The one-second window runs on the frame loop's time, so it holds the frames of the last
// second as the screen showed them.
//
// While the microphone captures nothing (no device, one that cannot start, one unplugged or held by
// another program) the curve would simply stay empty; after a second a note says what to do
// (Helpers::NoInputNote).
//
// Node paths: "RTAScreen//Graph" (the plot, ResponseGraph), "//Description", "//NoInput" (the
// note), "//SubLeveling" (the switch, shown with a reference only), "//Legend", "//Back".
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Slide.h"
#include "Lanternfig/WindowAverager.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Utilities/TimeWindowedAverage.h"

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace Platform::UI {
class Image;
class Panel;
class TextLabel;
class Toggle;
} // namespace Platform::UI

namespace Lanternfig::UI {

namespace Helpers {
class Curve;
class NoInputNote;
} // namespace Helpers

class RTAScreen : public Slide {
public:
    explicit RTAScreen(Platform::UI::Node& node);
    ~RTAScreen() override;

    // The spectrum source; enabled while the analyser shows (the measurement screen decides itself).
    WindowAverager averager;
    Platform::UI::TextLabel* description;
    Helpers::Curve* result;
    // When on, the reference is drawn 10 dB lower (shown only with a reference).
    Platform::UI::Toggle* subLeveling = nullptr;
    // The microphone while the "mic" preference holds no choice (SceneSettings::defaultMicrophone).
    std::string defaultDevice;
    // The curve drawn beside the live one; set by Open.
    std::optional<Vorlen::Roomcal::Equalization::Equalizer> reference;
    // The display average over the last second.
    Vorlen::Utilities::TimeWindowedAverage rta;
    // The microphone calibration in force while the screen shows (taken from MicrophoneCalibration
    // on entering, so a measurement is calibrated throughout by the same curve).
    std::optional<Vorlen::Roomcal::Equalization::Equalizer> calibration;

    // Shows the analyser, going back to `source`, with a reference curve or none. The graph gets
    // two curves with a reference and one without, and is rebuilt when that number changes.
    void Open(Slide& source, std::optional<Vorlen::Roomcal::Equalization::Equalizer> referenceCurve = std::nullopt);

    // The one conversion from a decibel spectrum of the averager to a curve (MeasuredCurve):
    // at the averager's rate, from the graph's start frequency, calibrated; keeps the graph's window
    // on the curve.
    Vorlen::Roomcal::Equalization::Equalizer ParseSpectrum(std::span<const float> spectrum);

    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;
    void PrepareDemonstration() override;

    // The device the averager was given on entering ("" for the system default).
    const std::string& MicrophoneName() const { return averager.microphoneDevice; }

protected:
    // For the measurement screen: the frame with `title`, the graph of `curves` curves and the
    // description, and nothing of the analyser's own.
    RTAScreen(Platform::UI::Node& node, std::string title, int curves);

    // The analyser's entry steps: the microphone from "mic" (described in `description`), the
    // calibration in force, the graph on, the no-sound note hidden.
    void EnterAnalyser();
    // The analyser's per-frame step: the no-sound note follows the microphone; the averager
    // delivers what arrived; while it is enabled, the newest short spectrum joins the display
    // average and curve 0 shows it; the reference is curve 1.
    void AnalyserUpdate();

    Helpers::ScreenLayout page;
    // Shown while the averager's microphone captures nothing; each screen's constructor makes it
    // with its own wording and place (a capture would wait for sound forever).
    std::unique_ptr<Helpers::NoInputNote> noInput;
    Platform::UI::Image* background = nullptr;
    Platform::UI::Panel* graphCard = nullptr;
    // Demonstration data stands in for the microphone (screenshots).
    bool demonstration = false;

private:
    void Build(std::string title, int curves);
    void ShowReferenceControls();

    Platform::UI::Panel* legend = nullptr;
};

} // namespace Lanternfig::UI
