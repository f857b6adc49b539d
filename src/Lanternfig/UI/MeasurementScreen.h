#pragma once
// A whole measurement: for every loudspeaker of the layout, in layout order, the user plays pink
// noise on it and takes a near-field capture (microphone close to it) and then one at the main
// listening position (MLP); an LFE after the first position is captured at the MLP only. Each
// capture averages the microphone's spectrum for about 4.4 seconds (26 blocks of the averager),
// becomes a curve through ParseSpectrum and is written to its recovery file at once, so a crash
// loses nothing; the next entry recovers it and says so. When every capture exists the room
// curves are computed on the progress panel by the account service (the LFE locally), and the
// results screen follows.
//
// Every capture: ready (Start shown) -> an optional five-second countdown -> measuring (the timer
// counts down the seconds still needed, the settling curve grows) -> captured (Continue and Redo)
// -> the next capture. Back stops a running capture (too short a capture fails and its page comes
// again), cancels a countdown, or steps back one capture; at the very first capture it leaves.
// The graph: curve 0 the live one-second analyser curve and then the result, curve 1 the settling
// average of the running capture and then the result.
//
// For users without a pink-noise source, "Play test signal" (off by default, remembered in the
// preference "testsignal") plays it through this computer's sound output on the loudspeaker being
// measured, from each capture's countdown (or start) until the capture ends; the note under the
// switch names the loudspeakers the output cannot reach. The simulated-room microphone is told
// before each capture which loudspeaker and position it is, so the whole run works without
// hardware.
//
// Nothing here waits on the frame loop: the room curves are computed on the progress panel's
// task (which also starts the embedded service and signs in), the simulated room and the sound
// output get ready on workers of their own.
//
// Node paths: "MeasurementScreen//ProgressIndicator" (its "Percentage", "Markers"),
// "//ChannelName", "//Description", "//Graph", "//StartsIn" (the countdown, its "Countdown"),
// "//Timer" (in "//TimerRow", which takes the place of the graph's "//Legend" while a capture
// runs), "//MeasurementDelay", "//PlayTestSignal", "//TestSignalNote", "//Videos" (the
// instruction videos, hidden without any), "//StartMeasurement", "//AfterChannel" (its "Redo" and
// "Continue"), "//Magic", "//NoInput" (shown while the microphone captures nothing), "//Back".
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/RTAScreen.h"
#include "Lanternfig/UserHandlingResult.h"
#include "Platform/UI/Geometry.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Utilities/InfiniteAverage.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class BackgroundTask;
}
namespace Platform::UI {
class Button;
class Panel;
class TextLabel;
class Toggle;
} // namespace Platform::UI

namespace Lanternfig::UI {

class ProgressIndicator;
class ProgressPanel;
class VideoSelector;

class MeasurementScreen : public RTAScreen, public MeasurementHolder {
public:
    // The preference of the "Play test signal" switch, 0 off (the default) or 1 on.
    static constexpr const char* testSignalPreference = "testsignal";
    static constexpr int testSignalDefault = 0;

    // The account the room curves are computed with.
    struct Account {
        std::string name;
        std::string password;
    };

    explicit MeasurementScreen(Platform::UI::Node& node);
    ~MeasurementScreen() override;

    // --- Scene ---------------------------------------------------------------------------------
    // Where ShowResults leads when every room curve is computed; none: the screen says that the
    // measurement is complete and stays.
    Slide* resultsScreen = nullptr;
    ProgressPanel* progress = nullptr;
    // The name and password the room curves are computed with (the sign-in screen's entered
    // texts), read on the frame loop when ShowResults starts.
    std::function<Account()> account;
    // Gets the service ready on the background task before the first request (the embedded
    // service starts, the account signs in): Ok, or the result to report. None: nothing to do.
    std::function<UserHandlingResult()> prepareService;
    // A new measurement is not saved yet: clears the results screen's save path (scene).
    std::function<void()> clearSaveFilePath;
    // Tints of the background for a near-field capture, an MLP capture and a finished capture.
    Platform::UI::Color backgroundNearField{0.043137256f, 0.6117647f, 0.7882353f, 0.07f};
    Platform::UI::Color backgroundMLP{1, 0.698f, 0.42f, 0.05f};
    Platform::UI::Color backgroundReady{0.36f, 0.82f, 0.48f, 0.07f};

    // --- Nodes ---------------------------------------------------------------------------------
    ProgressIndicator* indicator;
    Platform::UI::Panel* startsIn;
    Platform::UI::TextLabel* countdown;
    Platform::UI::TextLabel* title;
    Platform::UI::TextLabel* channelName;
    Platform::UI::TextLabel* timer;
    // The caption beside the timer, and the row of both, shown while a capture runs instead of the
    // graph's legend.
    Platform::UI::TextLabel* timerUnit;
    Platform::UI::Panel* timerRow;
    Platform::UI::Panel* graphLegend;
    Platform::UI::Toggle* measurementDelay;
    Platform::UI::Toggle* playTestSignal;
    Platform::UI::TextLabel* testSignalNote;
    VideoSelector* videoSelector;
    Platform::UI::Button* startMeasurement;
    Platform::UI::Panel* afterChannelPanel;
    Platform::UI::Button* redoMeasurement;
    Platform::UI::Button* continueButton;
    Platform::UI::Node* magic;

    // --- State ---------------------------------------------------------------------------------
    // The loudspeakers of the measurement in order; none: the layout named by the preference
    // "layout" when the screen is entered (a new measurement clears it).
    std::optional<std::vector<Vorlen::Channels::ReferenceChannel>> channels;
    // The running average of the current capture's block spectra.
    Vorlen::Utilities::InfiniteAverage settler;
    // Averaging is running.
    bool measuring = false;
    // Countdown seconds left; 0 when none runs.
    float startIn = 0;
    // The outcome of the last room-curve computation (written by its task).
    std::atomic<UserHandlingResult> canSlide{UserHandlingResult::Ok};
    // The cursor and recovery store of the measurement (made on entering).
    std::optional<Persistence::RecoverableMeasurement> measurement;

    // --- Handlers ------------------------------------------------------------------------------
    void OnStartMeasurement();
    void OnContinue();
    void OnRetry();
    void OnBack() override;
    // Measures one loudspeaker of the finished measurement again (a channel not in the layout is
    // added): the screen comes in as a backwards move and starts at that loudspeaker.
    void Remeasure(Vorlen::Channels::ReferenceChannel channel);
    // Computes the room curves still missing on the progress panel, then goes to the results; a
    // service failure shows its text and offers Continue again.
    void ShowResults() override;

    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;
    void PrepareDemonstration() override;

    // Blocks until the recovery files being read or written are done (tests and tools; the frame
    // loop never waits for them). The screen takes the outcome on its next frame.
    void WaitForFiles() const;
    bool FilesPending() const { return fileWork != nullptr; }

    // Internal steps (public for the scene and tests that drive them).
    void StartMeasurement();
    void OnStopMeasurement();
    void OnNextChannel();
    void SetupNextPage();
    void SetUIState(bool afterMeasurement);

    // The percentage of the progress indicator at capture (position, near field) of `count`
    // loudspeakers: 25 at the first, towards 99 at the last.
    static int Percentage(int position, bool nearField, int count);

private:
    void UpdateSettling(const std::vector<float>& spectrum);
    void OnResultAvailable(const std::vector<float>& spectrum);
    void OnAveragingFailed();
    // The page of capture (position, near field).
    void SetupPage(int position, bool nearField);
    // The state after the last capture: the generators, and Continue / Redo.
    void Finish();
    void Tint(Platform::UI::Color color);
    void ShowTimer(std::string seconds);
    void TellSimulatedRoom();
    void StopTestSignal();
    void StartTestSignal();
    void ShowTestSignalNote();
    void OnTestSignalChanged(bool on);
    bool Busy() const;
    // The rest of entering, once the measurement is made: a remeasure, the recovery status, the
    // first page.
    void Begin(std::optional<Vorlen::Channels::ReferenceChannel> remeasure);
    // Recovery files are read and written on the thread pool, so a slow disk never holds a frame;
    // the cursor is not touched until the work is done, and `then` runs on the frame loop with
    // what the work threw (null when it succeeded).
    void RunFileWork(std::function<void()> work, std::function<void(std::exception_ptr)> then);
    void FinishFileWork();
    void ShowDemonstration();

    std::optional<Vorlen::Channels::ReferenceChannel> pendingRemeasure;
    std::shared_ptr<Platform::BackgroundTask> fileWork;
    // What the file work's report reaches the screen through (gone with the screen).
    std::shared_ptr<MeasurementScreen*> self = std::make_shared<MeasurementScreen*>(this);
    std::function<void(std::exception_ptr)> afterFileWork;
    // The note waits for the sound output to open.
    bool noteAwaitsOutput = false;
    bool delayWasOn = false;
    bool testSignalWasOn = false;
};

} // namespace Lanternfig::UI
