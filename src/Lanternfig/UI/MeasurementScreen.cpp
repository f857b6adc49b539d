/*
 * Leads the user through the captures of a layout, near field and main listening position for a
 * loudspeaker, and turns them into generators for the results. OnSlideIn builds the measurement in
 * background file work, then Begin opens the first page. Start runs an optional countdown and the
 * averager; Update stops the capture when its time is up, and OnResultAvailable stores the curve
 * before the cursor of `measurement` is read again. After the last capture Finish fills
 * roomCurves, and ShowResults computes on the progress panel. Busy() holds the buttons back while
 * a task uses this shared state.
 */
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/MeasurementFile.h"
#include "Vorlen/Errors.h"

#include "Lanternfig/CaptureTimer.h"
#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Process/RoomCurveProcessing.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/Helpers/NoInputNote.h"
#include "Lanternfig/UI/Helpers/ResponseGraph.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Helpers/WriteFailureText.h"
#include "Lanternfig/UI/PanelProgress.h"
#include "Lanternfig/UI/ProgressIndicator.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UI/VideoSelector.h"
#include "Platform/BackgroundTask.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"
#include "Platform/SimulatedCapture.h"
#include "Platform/TestSignal.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;
using Persistence::RecoverableMeasurement;
using Persistence::RecoveryStatus;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace NumberText = Vorlen::Utilities::NumberText;

namespace {

// Each step of the indicator is one capture of a loudspeaker; four markers show the quarters.
constexpr int indicatorMarkers = 4;
// Just under 5 because Update shows trunc(startIn + 1): 4.99 gives 5 and 0.5 gives 1, while a
// start at exactly 5 would flash a 6 on the first frame.
constexpr float countdownStart = 4.99f;

// The cast to unsigned char is required: std::tolower is undefined for negative values, which the
// bytes of a non-ASCII name can have where char is signed.
std::string Lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// `position` must be a valid index into `channels`; it is not checked here. It is passed on as
// well because the name may depend on the place in the layout and not on the channel alone.
std::string DisplayName(const std::vector<ReferenceChannel>& channels, int position) {
    return Models::Layout::GetDisplayName(channels[static_cast<std::size_t>(position)], position, Locale::Active());
}

// "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& names) {
    // The first name is tested before the last, so a single name gets no separator. With three
    // names the separators are none, a comma and "and"; an empty list gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

} // namespace

MeasurementScreen::MeasurementScreen(Node& node) : RTAScreen(node, "Measurement", 2) {
    const Theme& t = Widgets::ThemeOf(node);
    title = page.title;
    // "Nearfield Measurement" in one line beside the back button.
    title->fontSize = t.headingSize;
    Panel& body = *page.body;

    // Above the graph: where the run stands, which loudspeaker, what to do.
    Panel& top = Widgets::Column(body, "Top", t.smallGap);
    indicator = &ProgressIndicator::Create(top, indicatorMarkers);
    // The page's title is the screen's own (the header); the indicator shows the percentage.
    indicator->page->SetActive(false);
    channelName = &Widgets::Label(top, "ChannelName", "", TextStyle::Title);
    channelName->align = TextAlign::Center;
    // Graph and description come from the analyser; they follow the top part.
    graphCard->SetAsLastSibling();
    // Moving the graph first and the description second leaves the order Top, graph, description.
    // Widgets added to the body after this point come below them.
    description->SetAsLastSibling();

    // Over the graph: the countdown, and the seconds still to measure in its corner.
    Node& graph = *graphCard->Find("Graph");
    startsIn = &graph.Add<Panel>("StartsIn");
    startsIn->stretch = {true, true, {}};
    // Taken out of the layout, the panel lies over the graph and does not push it aside when the
    // countdown appears.
    startsIn->layoutElement.ignore = true;
    startsIn->color = t.scrim;
    startsIn->cornerRadius = t.smallCornerRadius;
    startsIn->Column(t.smallGap);
    startsIn->layout.mainAlign = Align::Center;
    TextLabel& startsInText = Widgets::Label(*startsIn, "Text", "Starts in", TextStyle::Heading);
    startsInText.align = TextAlign::Center;
    countdown = &startsIn->Add<TextLabel>("Countdown");
    Widgets::Style(*countdown, TextStyle::Display);
    countdown->fontSize = 240;
    countdown->size = {0, 280};
    countdown->align = TextAlign::Center;
    countdown->color = t.accent;
    startsIn->SetActive(false);
    // Under the graph: what the curves are, and while a capture runs, the seconds it still needs
    // (in the same place, so nothing moves).
    graphCard->layout.spacing = t.smallGap;
    Panel& status = graphCard->Add<Panel>("Status");
    status.size = {0, 96};
    // The legend entries follow the curve numbers of `result`: 0 is the live spectrum, 1 the
    // settling average of this capture.
    graphLegend = &Helpers::ResponseGraph::Legend(status, "Legend", {"Live", "This measurement"});
    graphLegend->stretch = {true, true, {}};
    Panel& timerRow = status.Add<Panel>("TimerRow");
    timerRow.stretch = {true, true, {}};
    timerRow.Row(t.smallGap);
    timerRow.layout.mainAlign = Align::Center;
    timer = &timerRow.Add<TextLabel>("Timer");
    Widgets::Style(*timer, TextStyle::Title);
    timer->fontSize = 76;
    timer->size = {90, 96};
    timer->align = TextAlign::Right;
    timer->wrap = false;
    timer->color = t.accentSecondary;
    timerUnit = &timerRow.Add<TextLabel>("TimerUnit", "seconds left");
    Widgets::Style(*timerUnit, TextStyle::Muted);
    timerUnit->size = {300, 96};
    timerUnit->wrap = false;
    timerRow.SetActive(false);
    // The local reference hides the member of the same name, so the member has to be set through
    // `this`.
    this->timerRow = &timerRow;

    magic = &Widgets::Label(body, "Magic", "Computing the room curves and corrections...", TextStyle::Muted);
    static_cast<TextLabel*>(magic)->align = TextAlign::Center;
    magic->SetActive(false);
    noInput = std::make_unique<Helpers::NoInputNote>(
        body, "No sound arrives from the microphone, so the measurement cannot go on. Check that it is plugged in "
              "and that no other program holds it, or go back and choose another microphone.");
    noInput->Label().align = TextAlign::Center;

    // The options of a capture.
    Panel& options = Widgets::Card(body, "Options");
    options.layout.spacing = t.smallGap;
    measurementDelay = &Widgets::Toggle(options, "MeasurementDelay", "Start after 5 seconds");
    measurementDelay->color = t.surfaceRaised;
    playTestSignal = &Widgets::Toggle(options, "PlayTestSignal", "Play test signal");
    playTestSignal->color = t.surfaceRaised;
    playTestSignal->onValueChanged.Add([this](bool on) { OnTestSignalChanged(on); });
    testSignalNote = &Widgets::Label(options, "TestSignalNote", "", TextStyle::Muted);
    testSignalNote->fontSize = t.captionSize;
    testSignalNote->SetActive(false);
    videoSelector = &VideoSelector::Create(options);

    // The actions: Start, or after a capture Redo and Continue.
    startMeasurement = &Widgets::PrimaryButton(*page.footer, "StartMeasurement", "Start Measurement");
    startMeasurement->onClick.Add([this] { OnStartMeasurement(); });
    afterChannelPanel = &Widgets::Row(*page.footer, "AfterChannel", t.gap * 0.75f);
    redoMeasurement = &Widgets::Button(*afterChannelPanel, "Redo", "Redo");
    redoMeasurement->onClick.Add([this] { OnRetry(); });
    continueButton = &Widgets::PrimaryButton(*afterChannelPanel, "Continue", "Continue");
    continueButton->onClick.Add([this] { OnContinue(); });
    // Equal flexible shares give the two buttons the same width in the row.
    for (Button* b : {redoMeasurement, continueButton}) {
        b->layoutElement.flexible = 1;
    }
    afterChannelPanel->SetActive(false);

    // The averager drives the state of a capture: `measuring` becomes true only through its
    // started event, and OnAveragingFailed or OnResultAvailable clears it. The handlers capture
    // `this`, which holds because the averager belongs to this screen.
    averager.OnAveragingStarted.Add([this] { measuring = true; });
    averager.OnAveragingFailed.Add([this] { OnAveragingFailed(); });
    averager.OnIntermediateResult.Add([this](const std::vector<float>& spectrum) { UpdateSettling(spectrum); });
    averager.OnResultAvailable.Add([this](const std::vector<float>& spectrum) { OnResultAvailable(spectrum); });
}

MeasurementScreen::~MeasurementScreen() {
    // The file work uses the measurement, which goes with the screen; its report finds no screen.
    self.reset();
    WaitForFiles();
}

// Places a capture on the overall progress, from 25 up to just below 99, with the near field of a
// position ahead of its main listening position. For two loudspeakers the four captures give 25,
// 43, 62 and 80: the last is 25 + 3 * 74 / 4, where 55.5 is cut to 55. Without channels it stays
// at 25, which also avoids a division by zero.
int MeasurementScreen::Percentage(int position, bool nearField, int count) {
    if (count <= 0) {
        return 25;
    }
    return 25 + (2 * position + (nearField ? 0 : 1)) * 74 / (2 * count);
}

bool MeasurementScreen::Busy() const {
    // The computation's task reads the generators, the file work the cursor: nothing may change
    // them meanwhile.
    return (progress && progress->IsBusy()) || fileWork != nullptr;
}

void MeasurementScreen::Tint(Color color) {
    background->color = color;
}

// The seconds and the legend share one place under the graph, so exactly one of them is shown. An
// empty text ends the timer and brings the legend back.
void MeasurementScreen::ShowTimer(std::string seconds) {
    timerRow->SetActive(!seconds.empty());
    graphLegend->SetActive(seconds.empty());
    timer->text = std::move(seconds);
}

// Has an effect only when the capture is simulated: the room must know which loudspeaker and which
// microphone place to produce. Once the measurement is done the cursor names no further capture,
// so nothing is sent.
void MeasurementScreen::TellSimulatedRoom() {
    if (auto room = Platform::SimulatedCapture::Current(); room && measurement && !measurement->Done()) {
        room->SetCapture(*channels, measurement->Channel(), measurement->NearField());
    }
}

// --- Entering and leaving ---------------------------------------------------------------------

void MeasurementScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    EnterAnalyser();
    Tint(Color(0, 0, 0, 0));
    ShowTimer({});
    startIn = 0;
    measuring = false;
    startsIn->SetActive(false);
    magic->SetActive(false);
    SetUIState(false);

    auto prefs = Platform::Services::Preferences();
    delayWasOn = prefs->GetInt(PlayerPrefConsts::measurementDelayName, PlayerPrefConsts::measurementDelayDefault) != 0;
    measurementDelay->SetIsOnWithoutNotify(delayWasOn);
    // Both switches are set without notification, because the handler of the test signal needs
    // `channels` for its note, and these are settled only further down. It is called by hand after
    // that.
    testSignalWasOn = prefs->GetInt(testSignalPreference, testSignalDefault) != 0;
    playTestSignal->SetIsOnWithoutNotify(testSignalWasOn);

    // Taken and cleared in one step, so a remeasure request counts for this visit only and a later
    // visit starts normally.
    std::optional<ReferenceChannel> remeasure = std::exchange(pendingRemeasure, std::nullopt);
    if (remeasure && (!channels || channels->size() != roomCurves.size())) {
        // A measurement that came from a file: its channels are its generators'.
        channels.emplace();
        for (const TargetCurveGenerator& generator : roomCurves) {
            channels->push_back(generator.Channel());
        }
    }
    // Channels that are already known are kept; the stored layout name is consulted only when
    // there are none.
    if (!channels) {
        std::string layout = prefs->GetString(PlayerPrefConsts::layoutName, PlayerPrefConsts::layoutDefault);
        channels = Models::LayoutExtensions::GetLayoutByName(layout).Channels();
    }
    if (playTestSignal->IsOn()) {
        OnTestSignalChanged(true);
    } else {
        testSignalNote->SetActive(false);
    }
    // Start stays hidden until the file work has ended and SetupNextPage shows it, since there is
    // no measurement to capture into before that.
    startMeasurement->SetActive(false);
    if (demonstration) {
        measurement.reset();
        ShowDemonstration();
        return;
    }
    // The recovery files are looked for (and this measurement's count file written) off the frame
    // loop; the page comes when that is done.
    std::vector<ReferenceChannel> layout = *channels;
    // The task gets its own copy of the channel list. Until it ends `measurement` is being built
    // on another thread, which is why the buttons check Busy() before they touch it.
    RunFileWork([this, layout] { measurement.emplace(layout, false); },
                [this, remeasure](std::exception_ptr failed) {
                    if (failed) {
                        measurement.reset();
                        if (Slideshow* slideshow = Slideshow::Instance()) {
                            slideshow->DumpSlideException(failed);
                        }
                        return;
                    }
                    Begin(remeasure);
                });
}

// Runs on the frame loop once `measurement` exists, and picks the first page. A remeasure prepares
// the cursor from the existing curves; otherwise the user is told what the measurement reports
// about its recovery, if anything.
void MeasurementScreen::Begin(std::optional<ReferenceChannel> remeasure) {
    if (remeasure) {
        measurement->Remeasure(roomCurves, *channels, *remeasure);
    } else if (std::optional<std::string> status = measurement->StatusText()) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(*status);
        }
    }
    // This has to come before the test for Done: with an empty list the last position would be -1,
    // and SetupPage would index the list with it.
    if (channels->empty()) {
        description->text = Locale::Active().NoChannels();
        return;
    }
    if (measurement->Done()) {
        // Every capture was recovered: what the last capture of a run offers.
        SetupPage(static_cast<int>(channels->size()) - 1, false);
        Finish();
        return;
    }
    OnNextChannel();
}

// Runs `work` on a background task and later `then` on the frame loop, with the exception of the
// work or null. There is room for one job at a time: fileWork and afterFileWork are single slots,
// so a caller must not start another while one is pending.
void MeasurementScreen::RunFileWork(std::function<void()> work, std::function<void(std::exception_ptr)> then) {
    afterFileWork = std::move(then);
    // The outcome is taken at the start of the frame after the work ends, before that frame's
    // input, so a press that comes once the file is safe finds the screen moved on (Update also
    // looks, should the work end just after its report was taken).
    Platform::Runtime& runtime = GetRuntime();
    // The posted report may run after the screen is gone. It reaches the screen only through this
    // weak pointer, which stops locking once the destructor has reset `self`.
    std::weak_ptr<MeasurementScreen*> screen = self;
    fileWork = runtime.Tasks().Run([work = std::move(work), &runtime, screen] {
        struct Report {
            Platform::Runtime& runtime;
            std::weak_ptr<MeasurementScreen*> screen;
            // Also when the work throws: the task keeps what it threw.
            ~Report() {
                runtime.Post([screen = screen] {
                    if (std::shared_ptr<MeasurementScreen*> here = screen.lock()) {
                        (*here)->FinishFileWork();
                    }
                });
            }
        } report{runtime, screen};
        work();
    });
}

void MeasurementScreen::FinishFileWork() {
    // Left meanwhile (the work was taken then), or not quite ended yet.
    if (!fileWork || !fileWork->IsCompleted()) {
        return;
    }
    // Both slots are emptied before the callback runs, so Busy() no longer counts this job and the
    // callback is free to start the next one. It also keeps the callback from running twice, as
    // the posted report and Update both come here.
    std::shared_ptr<Platform::BackgroundTask> task = std::exchange(fileWork, nullptr);
    std::function<void(std::exception_ptr)> then = std::exchange(afterFileWork, nullptr);
    if (then) {
        then(task->IsFaulted() ? task->Exception() : nullptr);
    }
}

// Only waits: the task stays in its slot, so its outcome is still delivered by FinishFileWork.
// Leaving the screen instead drops the outcome.
void MeasurementScreen::WaitForFiles() const {
    if (fileWork) {
        fileWork->Wait();
    }
}

void MeasurementScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    // Files still being written belong to this measurement: they are finished before it ends.
    if (fileWork) {
        fileWork->Wait();
        if (fileWork->IsFaulted()) {
            try {
                std::rethrow_exception(fileWork->Exception());
            } catch (const std::exception& e) {
                Tracer::LogException("A capture could not be stored.", e);
            } catch (...) {
            }
        }
        // Emptying the slots makes a report that is already posted a no-op; otherwise its callback
        // would open the next page on a screen that has been left.
        fileWork.reset();
        afterFileWork = nullptr;
    }
    Tint(Color(0, 0, 0, 0));
    averager.Disable();
    result->SetEnabled(false);
    // Cleared so that neither a countdown nor a capture goes on when the screen is entered again.
    startIn = 0;
    measuring = false;
    startsIn->SetActive(false);
    StopTestSignal();
    if (auto room = Platform::SimulatedCapture::Current()) {
        room->ClearCapture();
    }
    // Comes after the wait above, so no task is still storing a capture while the measurement
    // cleans up.
    if (measurement) {
        measurement->Cleanup();
    }
    auto prefs = Platform::Services::Preferences();
    bool changed =
        PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::measurementDelayName, measurementDelay->IsOn() ? 1 : 0,
                                          PlayerPrefConsts::measurementDelayDefault);
    // The call stands left of `||` on purpose: with `changed` first, a changed delay switch would
    // skip it and the test signal switch would not be stored.
    changed =
        PlayerPrefConsts::UpdateIfChanged(testSignalPreference, playTestSignal->IsOn() ? 1 : 0, testSignalDefault) ||
        changed;
    if (changed) {
        try {
            prefs->Save();
        } catch (const std::exception& e) {
            // The switches hold for this run.
            Tracer::LogException("The measurement settings could not be saved.", e);
        }
    }
    demonstration = false;
}

// --- The pages ----------------------------------------------------------------------------------

void MeasurementScreen::OnNextChannel() {
    LANTERNFIG_TRACE();
    // The average must start empty, or the curve of the previous capture would blend into this
    // one.
    settler.Reset();
    TellSimulatedRoom();
    if (!demonstration) {
        // OnResultAvailable disables the averager after a capture, so it has to be enabled again
        // for the next.
        averager.Enable();
    }
    SetupNextPage();
    Tint(measurement->NearField() ? backgroundNearField : backgroundMLP);
}

void MeasurementScreen::SetupNextPage() {
    LANTERNFIG_TRACE();
    SetupPage(measurement->Channel(), measurement->NearField());
    startMeasurement->SetActive(true);
}

// Fills in the texts and the progress for one capture without reading the cursor, so it also
// serves the recovered end state and the demonstration. `position` must be a valid index into
// `channels`.
void MeasurementScreen::SetupPage(int position, bool nearField) {
    const Locale& texts = Locale::Active();
    int count = static_cast<int>(channels->size());
    std::string name = DisplayName(*channels, position);
    description->text = NumberText::Compose(texts.NextChannel(), Lowered(name),
                                            nearField ? texts.NearField() : texts.MainListeningPosition());
    title->text = nearField ? texts.NearFieldProgress() : texts.MainListeningPositionProgress();
    indicator->SetAll(title->text, Percentage(position, nearField, count));
    channelName->text = name;
}

// Switches between the state before a capture, with the delay option, and the one after it, with
// Redo and Continue. The Start button is not part of this: its callers show and hide it
// themselves.
void MeasurementScreen::SetUIState(bool afterMeasurement) {
    afterChannelPanel->SetActive(afterMeasurement);
    redoMeasurement->SetActive(afterMeasurement);
    measurementDelay->SetActive(!afterMeasurement);
}

// --- A capture ------------------------------------------------------------------------------------

void MeasurementScreen::OnStartMeasurement() {
    LANTERNFIG_TRACE();
    // Refuses a second start while a countdown or a capture runs, and a start with nothing left to
    // capture. OnRetry calls this directly, so hiding the button would not be enough.
    if (Busy() || measuring || startIn > 0 || !measurement || measurement->Done()) {
        return;
    }
    startMeasurement->SetActive(false);
    // The signal starts before the countdown, so it is already playing when the capture begins.
    StartTestSignal();
    if (measurementDelay->IsOn()) {
        startIn = countdownStart;
        countdown->text = "5";
        startsIn->SetActive(true);
        Tracer::LogInfo("Delay is enabled.");
    } else {
        StartMeasurement();
    }
}

void MeasurementScreen::StartMeasurement() {
    LANTERNFIG_TRACE();
    // `measuring` is not set here but by the averager's started event; until then Update shows no
    // seconds and does not look for the end of the capture.
    averager.StartAveraging();
    settler.Reset();
}

// Ends a capture both when its time is up and when the user goes back. It leaves `measuring`
// alone; the averager's result or failure event clears it and decides what follows.
void MeasurementScreen::OnStopMeasurement() {
    LANTERNFIG_TRACE();
    ShowTimer({});
    averager.StopAveraging();
}

// Each intermediate spectrum joins the running average, and curve 1 shows that average. The frame
// has to be added first, so that there is an average to read.
void MeasurementScreen::UpdateSettling(const std::vector<float>& spectrum) {
    settler.AddFrame(spectrum);
    result->JustUpdate(1, ParseSpectrum(*settler.Average()));
}

void MeasurementScreen::OnAveragingFailed() {
    LANTERNFIG_TRACE();
    measuring = false;
    StopTestSignal();
    // The cursor has not moved, so the same capture is offered again with its Start button.
    SetupNextPage();
}

void MeasurementScreen::OnResultAvailable(const std::vector<float>& spectrum) {
    LANTERNFIG_TRACE();
    startMeasurement->SetActive(false);
    measuring = false;
    averager.Disable();
    StopTestSignal();
    Equalizer curve = ParseSpectrum(spectrum);
    // Both curves now show the final result, so the live one does not stay at its last noisy
    // spectrum while the user decides between Redo and Continue.
    result->JustUpdate(0, curve);
    result->Draw(1, curve);
    // Written and synced off the frame loop; the cursor moves when the file is safe.
    RunFileWork([this, curve = std::move(curve)]() mutable { measurement->Store(std::move(curve), *channels); },
                [this](std::exception_ptr failed) {
                    if (failed) {
                        // Nothing was stored and the cursor stayed: the same capture comes again.
                        std::string reason = "unknown error";
                        try {
                            std::rethrow_exception(failed);
                        } catch (const std::exception& e) {
                            reason = e.what();
                            Tracer::LogException("A capture could not be stored.", e);
                        } catch (...) {
                        }
                        if (Slideshow* slideshow = Slideshow::Instance()) {
                            slideshow->Error(Helpers::WriteFailureText::Compose(
                                "The measurement could not be stored, so it has to be taken again", reason,
                                "start it again"));
                        }
                        OnNextChannel();
                        return;
                    }
                    // Store has moved the cursor by now, so Done tells whether this was the last
                    // capture. If it was, the generators are built; if not, the user may repeat
                    // the capture or go on.
                    if (measurement->Done()) {
                        Finish();
                    } else {
                        SetUIState(true);
                        description->text = Locale::Active().MeasurementDone();
                    }
                });
}

void MeasurementScreen::Finish() {
    // Replaces roomCurves whole, in layout order, and is reached both after the last capture and
    // when every capture was recovered. The upfiring setting is applied before the conversion to
    // the stored form, so that form includes it.
    roomCurves = measurement->GetGenerators(*channels, calibration.has_value());
    TargetCurveGeneratorExtensions::SetUpfirings(
        roomCurves, Platform::Services::Preferences()->GetInt(PlayerPrefConsts::upfiringChannelsName,
                                                              PlayerPrefConsts::upfiringChannelsDefault));
    // As a saved file holds it: the results, the exports and those of the file once saved agree.
    roomCurves = MeasurementFile::AsStored(roomCurves);
    startMeasurement->SetActive(false);
    Tint(backgroundReady);
    SetUIState(true);
    description->text = Locale::Active().MeasurementDone();
}

// Advances the screen once a frame, in this order: finished file work, countdown, running capture,
// analyser, test signal. The demonstration shows a still picture, so nothing may move there.
void MeasurementScreen::Update() {
    if (demonstration) {
        return;
    }
    FinishFileWork();
    if (startIn > 0) {
        countdown->text = NumberText::Format(static_cast<std::int64_t>(std::trunc(startIn + 1)));
        startIn -= GetRuntime().DeltaTime();
        // Reaching zero sets startIn to exactly 0, so the line after this block hides the overlay
        // in the same frame in which the capture begins.
        if (startIn <= 0) {
            startIn = 0;
            StartMeasurement();
        }
    }
    startsIn->SetActive(startIn > 0);
    if (measuring) {
        // A negative value means that the time is up. The display adds one, so the last second
        // reads 1 and not 0.
        int remaining = CaptureTimer::Remaining(averager);
        if (remaining < 0) {
            title->text = Locale::Active().StopMeasuring();
            Tint(backgroundReady);
            OnStopMeasurement();
        } else {
            ShowTimer(NumberText::Format(static_cast<std::int64_t>(remaining + 1)));
        }
    }
    AnalyserUpdate();
    if (auto signal = Platform::TestSignal::Current()) {
        signal->Update();
        // The output opens in the background; the note is refreshed here once that has succeeded
        // or failed.
        if (noteAwaitsOutput && !signal->Opening()) {
            ShowTestSignalNote();
        }
    }
}

// --- Buttons ----------------------------------------------------------------------------------------

void MeasurementScreen::OnContinue() {
    LANTERNFIG_TRACE();
    if (Busy() || !measurement) {
        return;
    }
    // The buttons go at once, which prevents a second press. If the computation fails, the end of
    // ShowResults brings them back.
    SetUIState(false);
    if (measurement->Done()) {
        // The finished measurement is a new one, so the path of an earlier save is dropped before
        // the results can offer to save it.
        if (clearSaveFilePath) {
            clearSaveFilePath();
        }
        ShowResults();
    } else {
        OnNextChannel();
    }
}

void MeasurementScreen::OnRetry() {
    LANTERNFIG_TRACE();
    if (Busy() || !measurement) {
        return;
    }
    SetUIState(false);
    // Forgets the capture just stored, which puts the cursor back on it. The page is then rebuilt
    // and the capture starts at once, after the countdown if that is on.
    measurement->Forget(*channels);
    OnNextChannel();
    OnStartMeasurement();
}

// Undoes one step at a time: a countdown is cancelled, a running capture is stopped, and otherwise
// the last stored capture is forgotten and offered again. Only when there is nothing to forget
// does it leave the screen.
void MeasurementScreen::OnBack() {
    LANTERNFIG_TRACE();
    if (Busy()) {
        return;
    }
    SetUIState(false);
    if (startIn > 0) {
        // A countdown is cancelled: the capture it was for has not begun.
        startIn = 0;
        startsIn->SetActive(false);
        StopTestSignal();
        SetupNextPage();
        return;
    }
    if (measuring) {
        OnStopMeasurement();
    } else if (measurement && measurement->Forget(*channels)) {
        OnNextChannel();
    } else {
        Slide::OnBack();
    }
}

void MeasurementScreen::Remeasure(ReferenceChannel channel) {
    LANTERNFIG_TRACE(static_cast<int>(channel));
    if (Busy()) {
        return;
    }
    // The screen's set-up may wait for the microphone permission: it takes the channel then.
    pendingRemeasure = channel;
    // Navigating is enough: OnSlideIn takes the pending channel and hands it to Begin when the
    // file work is done.
    if (Slideshow* slideshow = Slideshow::Instance()) {
        slideshow->NextSlide(this, true);
    }
}

// Computes the missing room curves on the progress panel and moves on when that succeeds. It can
// also be called while another screen is shown, so the completion step checks `here` before it
// changes the buttons.
void MeasurementScreen::ShowResults() {
    LANTERNFIG_TRACE();
    if (!progress || progress->IsBusy()) {
        return;
    }
    magic->SetActive(true);
    // Until the work names the first channel.
    progress->progressText = Locale::Active().GeneratingTargets();
    // The name and password are read here on the frame loop and copied into the work, so the task
    // does not read the input fields.
    Account signIn = account ? account() : Account{};
    // Set by the work when it ends normally; a work that threw leaves it false (the panel reports
    // that failure itself, and the results do not follow).
    auto completed = std::make_shared<std::atomic<bool>>(false);
    progress->Do(
        [this, signIn, completed] {
            // A loaded file without channels is no measurement: the panel reports the failure.
            if (roomCurves.empty()) {
                throw Vorlen::InvalidOperationError("The measurement holds no channels.");
            }
            // Without a prepareService callback the service counts as ready. Any outcome but Ok
            // skips the computation and lands in canSlide, where the completion step picks up the
            // text to show.
            UserHandlingResult ready = prepareService ? prepareService() : UserHandlingResult::Ok;
            if (ready != UserHandlingResult::Ok) {
                canSlide = ready;
            } else {
                PanelProgress sink(*progress);
                canSlide =
                    Process::RoomCurveProcessing::ProcessChannels(roomCurves, signIn.name, signIn.password, sink);
            }
            *completed = true;
        },
        [this, completed] {
            magic->SetActive(false);
            Slideshow* slideshow = Slideshow::Instance();
            bool here = slideshow && slideshow->CurrentSlide() == this;
            // Two failures meet here. If the work threw, `completed` is false and only the panel
            // reports it; if the work ended with a service error, its text is shown here.
            if (!*completed || canSlide != UserHandlingResult::Ok) {
                if (*completed && slideshow) {
                    slideshow->Error(Locale::GetEndpointError(canSlide));
                }
                // The screen stays, with Continue to try again.
                if (here && measurement && measurement->Done()) {
                    SetUIState(true);
                }
                return;
            }
            if (resultsScreen && slideshow) {
                slideshow->NextSlide(resultsScreen);
                return;
            }
            if (slideshow) {
                slideshow->Error("Every loudspeaker is measured and its correction is computed.");
            }
            if (here && measurement && measurement->Done()) {
                SetUIState(true);
            }
        });
}

// --- The test signal --------------------------------------------------------------------------------

void MeasurementScreen::OnTestSignalChanged(bool on) {
    auto signal = Platform::TestSignal::Current();
    if (!on) {
        StopTestSignal();
        testSignalNote->SetActive(false);
        noteAwaitsOutput = false;
        return;
    }
    if (!signal) {
        testSignalNote->text = "This computer has no sound output for the test signal.";
        testSignalNote->SetActive(true);
        return;
    }
    signal->Open();
    noteAwaitsOutput = true;
    ShowTestSignalNote();
    // Switched on during a countdown or a capture: it plays for the rest of it.
    if (startIn > 0 || measuring) {
        StartTestSignal();
    }
}

// Explains whether the signal can be heard, and for which loudspeakers it cannot. While the output
// is opening, noteAwaitsOutput stays set and Update calls again; any later state clears it.
void MeasurementScreen::ShowTestSignalNote() {
    auto signal = Platform::TestSignal::Current();
    if (!signal || !channels) {
        return;
    }
    if (signal->Opening()) {
        testSignalNote->text = "Opening the sound output...";
        testSignalNote->SetActive(true);
        return;
    }
    noteAwaitsOutput = false;
    if (!signal->IsOpen()) {
        testSignalNote->text = "The test signal cannot play: " + signal->LastError() + ".";
        testSignalNote->SetActive(true);
        return;
    }
    std::vector<std::string> names;
    // The output reports channels, but a display name needs the position in the layout, so it is
    // looked up. The break takes the first match and lists a channel once.
    for (ReferenceChannel channel : signal->Unreachable(*channels)) {
        for (std::size_t i = 0; i < channels->size(); ++i) {
            if ((*channels)[i] == channel) {
                names.push_back(DisplayName(*channels, static_cast<int>(i)));
                break;
            }
        }
    }
    if (names.empty()) {
        testSignalNote->text = "Pink noise plays on each loudspeaker while it is measured.";
    } else {
        testSignalNote->text = "This sound output has no channel for " + Listed(names) + ": play pink noise on " +
                               (names.size() == 1 ? "it" : "them") + " from another source.";
    }
    testSignalNote->SetActive(true);
}

void MeasurementScreen::StartTestSignal() {
    auto signal = Platform::TestSignal::Current();
    // Needs a capture to play for, as the cursor says which loudspeaker gets the noise. A signal
    // that fails to start only changes the note; the capture goes on without it.
    if (!signal || !playTestSignal->IsOn() || !measurement || measurement->Done()) {
        return;
    }
    if (!signal->Start(*channels, measurement->Channel())) {
        testSignalNote->text = "The test signal cannot play: " + signal->LastError() + ".";
        testSignalNote->SetActive(true);
    }
}

void MeasurementScreen::StopTestSignal() {
    if (auto signal = Platform::TestSignal::Current()) {
        signal->Stop();
    }
}

// --- Screenshots ------------------------------------------------------------------------------------

void MeasurementScreen::PrepareDemonstration() {
    // Only sets the stage: the next OnSlideIn sees the flag, skips the recovery files and draws
    // the picture, and OnSlideOut clears the flag.
    demonstration = true;
    channels = std::vector<ReferenceChannel>{ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};
}

void MeasurementScreen::ShowDemonstration() {
    // The MLP capture of the left loudspeaker of a stereo pair, a second and a half in: the live
    // curve with the scatter of a short spectrum, the settling one close to the final curve.
    Simulation::RoomSimulatorOptions scattered;
    scattered.MeasurementNoise = 1.5;
    Simulation::RoomSimulatorOptions settled;
    settled.MeasurementNoise = 0.4;
    const auto seed = Simulation::RoomSimulator::DefaultSeed;
    Equalizer live = Simulation::RoomSimulator(seed, scattered).Simulate(*channels).Loudspeakers[0].MainListeningPoint;
    // Same seed and channels as the live curve, with only the measurement noise lowered, so the
    // two curves belong to the same simulated room.
    Equalizer settling =
        Simulation::RoomSimulator(seed, settled).Simulate(*channels).Loudspeakers[0].MainListeningPoint;
    SetupPage(0, false);
    startMeasurement->SetActive(false);
    Tint(backgroundMLP);
    ShowTimer("3");
    result->SetEnabled(true);
    // Rounds the peak up to a multiple of 5 and adds one more step of 5 as headroom: a peak gain
    // of 7 gives 5 * ceil(2.4) = 15, and a gain of 10 also gives 15.
    result->peak = 5 * std::ceil(static_cast<float>(settling.PeakGain()) / 5 + 1);
    result->Draw(0, live);
    result->Draw(1, settling);
}

} // namespace Lanternfig::UI
