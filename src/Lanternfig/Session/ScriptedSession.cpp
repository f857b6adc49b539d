/*
 * Drives the application from the welcome screen to the share panel as a user would, by pressing,
 * typing and choosing on nodes found by path, and records what happened. Run calls the stages in a
 * fixed order, since each relies on the screen the one before it left. They share step, which
 * names the work in hand for a failure, and result, which gathers counts, files and lines. Frame
 * moves time forward for Settle, WaitFor and the capture loop. A stage that does not find what it
 * expects ends in Fail, whose SessionFailure leaves Run.
 */
#include "Lanternfig/Session/ScriptedSession.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/Session/SessionFailure.h"
#include "Lanternfig/Session/SessionMicrophones.h"
#include "Lanternfig/UI/AccountService.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/SharePanel.h"
#include "Lanternfig/UI/Slide.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Platform/IUserActions.h"
#include "Platform/Runtime.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/Dropdown.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/TextLabel.h"
#include "Platform/UI/Toggle.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Utilities/Guid.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace Lanternfig::Session {

namespace {

using Vorlen::Channels::ReferenceChannel;
namespace NumberText = Vorlen::Utilities::NumberText;

std::string Number(long long value) {
    return NumberText::Format(static_cast<std::int64_t>(value));
}

// The captures of layout position `position`: an LFE after the first position is measured at the
// listening position only.
int CapturesAt(const std::vector<ReferenceChannel>& channels, std::size_t position) {
    // With an LFE at position 3 of six, that position gives 1 and the other five give 2, so the
    // total is 11. An LFE at position 0 counts 2 like the others.
    return channels.size() > 1 && position > 0 && channels[position] == ReferenceChannel::ScreenLFE ? 1 : 2;
}

int TotalCaptures(const std::vector<ReferenceChannel>& channels) {
    int total = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        total += CapturesAt(channels, i);
    }
    return total;
}

// The number (from 1) of the capture the cursor stands at.
int CaptureNumber(const std::vector<ReferenceChannel>& channels, int position, bool nearField) {
    // Adds the captures of the positions before the cursor, then 1 for the near field or 2 for the
    // listening position. With an LFE at position 3, position 4 begins after 2 + 2 + 2 + 1 = 7
    // captures, so its near field is number 8 and its listening position number 9.
    int number = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(position) && i < channels.size(); ++i) {
        number += CapturesAt(channels, i);
    }
    // At a position with a single capture the cursor's side does not matter: the LFE at position 3
    // is number 7 either way. The size test keeps a cursor past the last position from reading
    // beyond the vector.
    bool twoHere = static_cast<std::size_t>(position) < channels.size() &&
                   CapturesAt(channels, static_cast<std::size_t>(position)) == 2;
    return number + (nearField || !twoHere ? 1 : 2);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

} // namespace

// The options are the session's own copy, so the account and password that Run fills in do not
// reach the caller's.
ScriptedSession::ScriptedSession(Platform::IUserActions& user, UI::Scene& scene, SessionMicrophones& microphones,
                                 SessionOptions options)
    : user(user), scene(scene), microphones(microphones), options(std::move(options)) {}

SessionResult ScriptedSession::Run(const StepReport& stepReport) {
    options.layout.Check();
    // Settle and Capture divide by these times. Written as !(x > 0), the test also turns away NaN,
    // which x <= 0 would let pass.
    if (!(options.captureFrameTime > 0) || !(options.screenFrameTime > 0)) {
        throw std::invalid_argument("The frame times must be more than 0 seconds.");
    }
    if (options.saveName.empty()) {
        throw std::invalid_argument("The measurement needs a name to be saved under.");
    }
    report = stepReport;
    result = SessionResult();
    shots = 0;
    if (!options.screenshotFolder.empty()) {
        std::filesystem::create_directories(options.screenshotFolder);
    }
    // With neither given, both are made up; with an account alone, it is kept and gets a random
    // password; with a password alone, a fixed local account is used. What is filled in stays in
    // options, so a second Run on this object signs in with the same account.
    if (options.password.empty()) {
        // A throwaway account: a new address, so that the first sign-in creates it.
        options.password = Vorlen::Utilities::Guid::RandomHex(32);
        if (options.account.empty()) {
            options.account = "session-" + Vorlen::Utilities::Guid::RandomHex(8) + "@localhost";
        }
    } else if (options.account.empty()) {
        options.account = "session@localhost";
    }
    result.account = options.account;

    Welcome();
    SignIn();
    GettingStarted();
    ChooseLayout();
    ChooseMicrophone();
    Measure();
    ComputeResults();
    SaveMeasurement();
    Export();
    Share();
    Report(SessionStep::Kind::Done, "Done: " + Number(static_cast<long long>(result.screenshots.size())) +
                                        " screenshots, the archive " + result.archive.string() +
                                        ", the measurement file " + result.measurementFile.string());
    return result;
}

// --- The road ------------------------------------------------------------------------------------

void ScriptedSession::Welcome() {
    step = "Welcome";
    Settle();
    Expect("WelcomeScreen");
    Screenshot("WelcomeScreen");
    Report(SessionStep::Kind::Screen, "Opened the application on the welcome screen");
    step = "New Measurement";
    if (!Shown("WelcomeScreen//NewMeasurement")) {
        Fail("the welcome screen offers no New Measurement.");
    }
    Press("WelcomeScreen//NewMeasurement");
    Settle();
}

void ScriptedSession::SignIn() {
    step = "Sign in";
    // An application that goes straight on is accepted; the screen it shows is checked by the next
    // stage.
    if (Current() != scene.Screen("LoginScreen")) {
        Report(SessionStep::Kind::SignIn, "No sign-in asked for: the application computes with an account of its own");
        return;
    }
    Fill("LoginScreen//Email", options.account);
    Fill("LoginScreen//Password", options.password);
    Screenshot("LoginScreen");
    Press("LoginScreen//SignIn");
    UI::Slide* login = scene.Screen("LoginScreen");
    // A refusal can leave the login screen up with a dialog over it, so the wait ends on either
    // sign once the progress panel is idle. Waiting for the screen change alone would use up the
    // whole patience on a refusal.
    bool settled = WaitFor([&] {
        return !scene.GetProgressPanel().IsBusy() && (scene.GetErrorDialog().IsShowing() || Current() != login);
    });
    if (!settled) {
        Fail("the sign-in did not end within " + Number(std::lround(options.patienceSeconds)) + " seconds.");
    }
    if (Current() == login) {
        Fail("the sign-in was refused.");
    }
    const UI::AccountService& service = scene.GetAccountService();
    Report(SessionStep::Kind::SignIn,
           service.IsEmbedded() ? "Signed in to the local service as " + options.account
                                : "Signed in to " + service.RemoteBaseAddress() + " as " + options.account,
           0, 0);
    Settle();
}

void ScriptedSession::GettingStarted() {
    step = "Getting started";
    Expect("GettingStartedScreen");
    Screenshot("GettingStartedScreen");
    Report(SessionStep::Kind::Screen, "Read the getting-started page");
    Press("GettingStartedScreen//Continue");
    Settle();
}

void ScriptedSession::ChooseLayout() {
    step = "Layout";
    const LayoutChoice& layout = options.layout;
    // The stereo-only variant has no layout screen: it chooses stereo by itself.
    if (Current() == scene.Screen("SelectLayoutScreen")) {
        const Language::Locale& texts = Language::Locale::Active();
        // The list shows the two special entries in the active language, so their text comes from
        // the locale; a built-in layout is looked up by its name as it stands.
        std::string option = layout.kind == LayoutChoice::Kind::Custom                  ? texts.Custom()
                             : layout.kind == LayoutChoice::Kind::MassivelyMultichannel ? texts.MassivelyMultichannel()
                                                                                        : layout.name;
        Choose("SelectLayoutScreen//Layouts", option);
        Screenshot("SelectLayoutScreen");
        Press("SelectLayoutScreen//Next");
        Settle();
        if (layout.kind == LayoutChoice::Kind::Custom) {
            BuildCustomLayout();
        } else if (layout.kind == LayoutChoice::Kind::MassivelyMultichannel) {
            ChooseChannelCount();
        }
    } else if (layout.kind != LayoutChoice::Kind::BuiltIn || layout.name != "Stereo") {
        Fail("this variant of the application measures stereo only.");
    }
    Report(SessionStep::Kind::Layout, "Chose the layout " + layout.Describe());
}

void ScriptedSession::BuildCustomLayout() {
    step = "Custom layout";
    Expect("CustomLayoutScreen");
    const LayoutChoice& layout = options.layout;
    auto wanted = [](const std::vector<std::string>& list, const std::string& name) {
        return std::find(list.begin(), list.end(), name) != list.end();
    };
    // A mark holds its group on: marks go first, then the groups, then the marks wanted.
    for (const std::string& group : LayoutChoice::UpfiringNames()) {
        // If TopSides and its mark are still on and only Fronts is wanted, TopSidesUpfiring has to
        // go off first. Pressing TopSides before that would leave it on, and SetToggle would fail.
        if (!wanted(layout.upfiring, group)) {
            SetToggle("CustomLayoutScreen//" + group + "Upfiring", false);
        }
    }
    for (const std::string& group : LayoutChoice::GroupNames()) {
        SetToggle("CustomLayoutScreen//" + group, wanted(layout.groups, group));
    }
    for (const std::string& group : layout.upfiring) {
        SetToggle("CustomLayoutScreen//" + group + "Upfiring", true);
    }
    Screenshot("CustomLayoutScreen");
    Press("CustomLayoutScreen//Next");
    FailOnDialog("the custom layout was refused.");
    Settle();
}

void ScriptedSession::ChooseChannelCount() {
    step = "128 channels";
    Expect("MassivelyMultichannelScreen");
    // The entry is chosen by position, with the empty text unused: 3 channels are index 2. Check
    // has ensured at least 1 channel, so the index cannot fall below 0, which Choose would take as
    // a search by text.
    Choose("MassivelyMultichannelScreen//Selector", "", options.layout.channels - 1);
    Screenshot("MassivelyMultichannelScreen");
    Press("MassivelyMultichannelScreen//Next");
    Settle();
}

void ScriptedSession::ChooseMicrophone() {
    step = "Microphone";
    Expect("SelectMicrophoneScreen");
    Choose("SelectMicrophoneScreen//Microphones", Platform::Audio::SimulatedRoomMicrophone::deviceName);
    // The calibration: a stored one that is not the one asked for is cleared first.
    std::string loaded =
        Shown("SelectMicrophoneScreen//CalibrationLoaded") ? TextOf("SelectMicrophoneScreen//CalibrationName") : "";
    // It is enough that the loaded name contains the one asked for; then neither Clear nor LoadAcm
    // is pressed. With no calibration asked for this is false, so a loaded one is cleared and
    // nothing takes its place.
    bool wanted = !options.calibration.empty() && loaded.find(options.calibration) != std::string::npos;
    if (Shown("SelectMicrophoneScreen//CalibrationLoaded") && !wanted) {
        Press("SelectMicrophoneScreen//Clear");
    }
    if (!options.calibration.empty() && !wanted) {
        if (options.calibration != "ACM-1") {
            Fail("only the ACM-1 calibration preset can be chosen, not " + Quoted(options.calibration) + ".");
        }
        Press("SelectMicrophoneScreen//LoadAcm");
        if (!Shown("SelectMicrophoneScreen//CalibrationLoaded")) {
            Fail("the ACM-1 calibration was not loaded.");
        }
    }
    Screenshot("SelectMicrophoneScreen");
    Report(SessionStep::Kind::Microphone,
           std::string("Chose the microphone ") + Quoted(Platform::Audio::SimulatedRoomMicrophone::deviceName) +
               (options.calibration.empty() ? " without a calibration"
                                            : " with the " + options.calibration + " calibration"));
    if (!Shown("SelectMicrophoneScreen//Next")) {
        Fail("the microphone screen offers no Next.");
    }
    Press("SelectMicrophoneScreen//Next");
    Settle();
}

void ScriptedSession::Measure() {
    step = "Measurement";
    Expect("MeasurementScreen");
    UI::MeasurementScreen& screen = *scene.measurementScreen;
    // The recovery files are looked for on entering; the first page follows.
    if (!WaitFor([&] { return screen.measurement.has_value() && !screen.FilesPending(); })) {
        Fail("the measurement did not start.");
    }
    const std::vector<ReferenceChannel> channels = screen.channels.value_or(std::vector<ReferenceChannel>());
    if (channels.empty()) {
        Fail("the layout holds no loudspeakers.");
    }
    const int total = TotalCaptures(channels);
    result.captures = total;
    // Refers into the screen's optional, which the wait above has seen filled. The cursor moves on
    // as captures are stored, so the loop below reads it anew on each pass.
    Persistence::RecoverableMeasurement& cursor = *screen.measurement;
    if (scene.GetErrorDialog().IsShowing()) {
        // The same dialog serves for errors and for the news of a recovery; the cursor's status
        // tells them apart. After a recovery the cursor stands at the next capture to make, so
        // standing at number 8 means that 7 were taken over.
        if (cursor.Status() == Persistence::RecoveryStatus::NoRecovery) {
            Fail("the measurement screen reported a problem on entering.");
        }
        // The recovery dialog: what an interrupted run stored is taken over.
        result.recovered = cursor.Done() ? total : CaptureNumber(channels, cursor.Channel(), cursor.NearField()) - 1;
        std::string said = scene.GetErrorDialog().message->text;
        Screenshot("MeasurementScreen-Recovery");
        Press("ErrorDialog/Box/OK/OKButton");
        Report(SessionStep::Kind::Recovery,
               "Took over " + Number(result.recovered) + " of " + Number(total) +
                   " captures from the interrupted measurement (the screen said: " + Quoted(said) + ")");
    }
    // Capture either sees the cursor move or throws, so a pass cannot repeat the same capture
    // without end.
    while (!cursor.Done()) {
        Capture(CaptureNumber(channels, cursor.Channel(), cursor.NearField()), total);
    }
    if (result.made == 0) {
        Screenshot("MeasurementScreen");
    }
}

void ScriptedSession::Capture(int number, int total) {
    UI::MeasurementScreen& screen = *scene.measurementScreen;
    Persistence::RecoverableMeasurement& cursor = *screen.measurement;
    // Where the cursor stands before the start. The check after the capture compares with these,
    // as a moved cursor is the sign that the capture was stored.
    const int position = cursor.Channel();
    const bool nearField = cursor.NearField();
    const std::string loudspeaker = TextOf("MeasurementScreen//ChannelName");
    const std::string what = loudspeaker + ", " + (nearField ? "near field" : "listening position");
    step = "Capture " + Number(number) + " of " + Number(total) + " (" + what + ")";
    FailOnDialog("the capture could not start.");
    if (!Shown("MeasurementScreen//StartMeasurement")) {
        Fail("the measurement screen offers no Start.");
    }
    Press("MeasurementScreen//StartMeasurement");
    // A capture lasts about 4.6 seconds of audio (after a countdown of 5 when the delay is on).
    const int limit = static_cast<int>(std::ceil(40.0 / options.captureFrameTime));
    // Both limits are counted in frames, rounded up: at a frame time of 0.03125 the capture may
    // take 1280 frames, which is 40 seconds of audio, and the picture is due from frame 71 on.
    const int picture = static_cast<int>(std::ceil(2.2 / options.captureFrameTime));
    bool picturing = result.made == 0;
    int frames = 0;
    for (; frames < limit; ++frames) {
        // All three have to hold: measuring alone is no sufficient sign while startIn still counts
        // down, and once the audio is done the files may still be pending.
        if (!screen.measuring && screen.startIn <= 0 && !screen.FilesPending()) {
            break;
        }
        if (picturing && screen.measuring && frames >= picture) {
            // Half-way through the first capture: the timer runs, the curve settles.
            Screenshot("MeasurementScreen");
            picturing = false;
        }
        Frame(options.captureFrameTime);
    }
    if (frames == limit) {
        Fail("the capture did not end within " + Number(std::lround(limit * options.captureFrameTime)) +
             " seconds of audio.");
    }
    if (!cursor.Done() && cursor.Channel() == position && cursor.NearField() == nearField) {
        Fail("the capture was not stored.");
    }
    FailOnDialog("the capture was not stored.");
    ++result.made;
    Report(SessionStep::Kind::Capture, "Captured " + what + " (" + Number(number) + " of " + Number(total) + ")",
           number, total);
    // After the last capture the same button starts the computing, and pressing it is left to
    // ComputeResults.
    if (!cursor.Done()) {
        // On to the next capture's page.
        Press("MeasurementScreen//Continue");
    }
}

void ScriptedSession::ComputeResults() {
    step = "Results";
    Press("MeasurementScreen//Continue");
    UI::Slide* results = scene.Screen("ResultsScreen");
    bool ended = WaitFor([&] {
        return !scene.GetProgressPanel().IsBusy() && (Current() == results || scene.GetErrorDialog().IsShowing());
    });
    if (!ended) {
        Fail("the room curves were not computed within " + Number(std::lround(options.patienceSeconds)) + " seconds.");
    }
    // The screen decides, not the dialog: the results may open with a dialog that asks whether to
    // save, and SaveMeasurement answers it.
    if (Current() != results) {
        Fail("the room curves were not computed.");
    }
    Settle();
    Report(SessionStep::Kind::Results, "Computed the room curves of " +
                                           Number(static_cast<long long>(scene.measurementScreen->channels->size())) +
                                           " loudspeakers and opened the results");
}

void ScriptedSession::SaveMeasurement() {
    step = "Save";
    // A new measurement's results ask whether to save it; else the Save button does.
    if (Shown("ErrorDialog/Box/YesNo/Yes")) {
        Press("ErrorDialog/Box/YesNo/Yes");
    } else {
        // The save question sits in the same dialog as the errors, so it is looked for first; this
        // check alone would take it for a failure.
        FailOnDialog("the results showed a message.");
        Press("ResultsScreen//Save");
    }
    Settle();
    Expect("SaveMeasurementScreen");
    Fill("SaveMeasurementScreen//Name", options.saveName);
    Screenshot("SaveMeasurementScreen");
    Press("SaveMeasurementScreen//Save");
    FailOnDialog("the measurement was not saved.");
    Settle();
    FailOnDialog("the measurement was not saved.");
    // By now no dialog is up. If the save screen is still there, the name was refused, and its
    // Problem label, when shown, gives the reason.
    if (Current() == scene.Screen("SaveMeasurementScreen")) {
        std::string problem = Shown("SaveMeasurementScreen//Problem") ? TextOf("SaveMeasurementScreen//Problem") : "";
        Fail("the name " + Quoted(options.saveName) + " was refused." + (problem.empty() ? "" : " " + problem));
    }
    Expect("ResultsScreen");
    const std::optional<std::string>& saved = scene.resultsScreen->SaveFilePath();
    if (!saved) {
        Fail("the results do not show the measurement as saved.");
    }
    result.measurementFile = Persistence::DataDirectory::Path() / *saved;
    Report(SessionStep::Kind::Save,
           "Saved the measurement as " + Quoted(options.saveName) + " (" + result.measurementFile.string() + ")");
}

void ScriptedSession::Export() {
    step = "Export";
    Screenshot("ResultsScreen");
    Choose("ResultsScreen//Formats", options.exportTarget);
    Press("ResultsScreen//Export");
    Settle();
    if (Current() == scene.Screen("GenericExportScreen")) {
        // The generic list asks for its settings first; the defaults are taken.
        Screenshot("GenericExportScreen");
        Press("GenericExportScreen//Export");
    }
    bool ended = WaitFor([&] {
        return !scene.GetProgressPanel().IsBusy() &&
               (scene.sharePanel->IsShowing() || scene.GetErrorDialog().IsShowing());
    });
    if (!ended) {
        Fail("the export did not end within " + Number(std::lround(options.patienceSeconds)) + " seconds.");
    }
    FailOnDialog("the export was not written.");
    if (!scene.sharePanel->Item()) {
        Fail("the share panel did not open.");
    }
    result.archive = scene.sharePanel->Item()->file;
    Report(SessionStep::Kind::Export,
           "Exported the correction for " + options.exportTarget + " into " + result.archive.string());
}

void ScriptedSession::Share() {
    step = "Share panel";
    // One frame passes before the picture, and another after Close before the panel is asked
    // whether it still shows.
    Frame(options.screenFrameTime);
    Screenshot("SharePanel");
    Report(SessionStep::Kind::Share, "The share panel offers " + result.archive.filename().string() +
                                         " to save elsewhere, to open its folder or to copy its path");
    Press("SharePanel//Close");
    Frame(options.screenFrameTime);
    if (scene.sharePanel->IsShowing()) {
        Fail("the share panel did not close.");
    }
}

// --- Hands and eyes ------------------------------------------------------------------------------

void ScriptedSession::Frame(float seconds) {
    // The microphones are given the same seconds as the frame, and before it, so audio time
    // follows frame time and not the clock on the wall. Both waits come before the return, so the
    // caller looks at the state after microphones and files have been waited for.
    microphones.Advance(seconds);
    user.Frames(1, seconds);
    microphones.WaitUntilReady();
    if (scene.measurementScreen) {
        scene.measurementScreen->WaitForFiles();
    }
}

void ScriptedSession::Settle() {
    UI::Slideshow& slideshow = scene.GetSlideshow();
    const int limit = static_cast<int>(std::ceil(5.0 / options.screenFrameTime));
    for (int i = 0; i < limit; ++i) {
        Frame(options.screenFrameTime);
        // At least three frames pass before the slideshow is taken to be at rest, as a press may
        // not have set the slide going yet. At a frame time of 0.0625 the loop ends after 80
        // frames and returns without a failure; a later check of the screen has to notice.
        if (i >= 2 && !slideshow.SlidingOut() && !slideshow.slideTo.load()) {
            return;
        }
    }
}

bool ScriptedSession::WaitFor(const std::function<bool()>& done) {
    // Patience is real time, not frame time, because work on other threads runs at its own pace.
    // The condition is tested before the deadline, so one that already holds costs no frame. It is
    // called repeatedly, so it must not change anything.
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.patienceSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        Frame(options.screenFrameTime);
        if (!done()) {
            // Work on other threads (the service, the export) is waited for without spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

void ScriptedSession::Press(const std::string& path) {
    try {
        user.ScrollTo(path);
        user.Click(path);
    } catch (const std::logic_error& e) {
        // No such node, or not shown: the screen is not what the step expects.
        Fail(std::string("it could not press ") + path + ": " + e.what() + ".");
    }
}

void ScriptedSession::Choose(const std::string& path, const std::string& option, int index) {
    auto* dropdown = dynamic_cast<Platform::UI::Dropdown*>(Find(path));
    if (!dropdown) {
        Fail("there is no list " + path + ".");
    }
    // A negative index means a search by text, which must equal an entry exactly; otherwise the
    // index picks the entry and option is ignored.
    if (index < 0) {
        auto found = std::find(dropdown->options.begin(), dropdown->options.end(), option);
        if (found == dropdown->options.end()) {
            std::string offered;
            for (const std::string& o : dropdown->options) {
                offered += (offered.empty() ? "" : ", ") + Quoted(o);
            }
            Fail("the list offers no " + Quoted(option) + " (it offers " + offered + ").");
        }
        index = static_cast<int>(found - dropdown->options.begin());
    } else if (index >= static_cast<int>(dropdown->options.size())) {
        Fail("the list " + path + " has no entry " + Number(index + 1) + ".");
    }
    if (dropdown->Value() == index) {
        return;
    }
    Press(path);
    // The open list hangs in the overlay, with its entries named by index from 0: the third is
    // Item 2.
    std::string item = "Overlay/DropdownList/Content/Item " + std::to_string(index);
    Press(item);
    if (dropdown->Value() != index) {
        Fail("the list " + path + " did not take the choice " +
             Quoted(dropdown->options[static_cast<std::size_t>(index)]) + ".");
    }
}

void ScriptedSession::Fill(const std::string& path, const std::string& text) {
    auto* field = dynamic_cast<Platform::UI::InputField*>(Find(path));
    if (!field) {
        Fail("there is no input field " + path + ".");
    }
    Press(path);
    if (!field->Text().empty()) {
        user.Press(Platform::Key::End);
        // The size in bytes bounds the loop, so a field that ignores Backspace cannot hold it
        // forever. When one Backspace removes a character of several bytes, the field is empty
        // sooner and the second condition ends the loop.
        for (std::size_t left = field->Text().size(); left > 0 && !field->Text().empty(); --left) {
            user.Press(Platform::Key::Backspace);
        }
    }
    user.Type(text);
    // The message leaves the text out, since Fill also types the password.
    if (field->Text() != text) {
        Fail("the field " + path + " did not take the text typed.");
    }
}

void ScriptedSession::SetToggle(const std::string& path, bool on) {
    auto* toggle = dynamic_cast<Platform::UI::Toggle*>(Find(path));
    if (!toggle) {
        Fail("there is no switch " + path + ".");
    }
    // A press flips the switch, so it is pressed only when its state differs from the one wanted.
    // The state is read again afterwards because a press may have no effect, as with a group held
    // on by its mark.
    if (toggle->IsOn() != on) {
        Press(path);
    }
    if (toggle->IsOn() != on) {
        Fail("the switch " + path + " did not turn " + (on ? "on." : "off."));
    }
}

Platform::UI::Node* ScriptedSession::Find(const std::string& path) const {
    Platform::UI::Canvas& canvas = user.GetRuntime().Canvas();
    // The first 8 characters are the prefix itself: "Overlay/DropdownList/Content" is looked up in
    // the overlay as "DropdownList/Content". Other paths go to the canvas unchanged.
    return path.starts_with("Overlay/") ? canvas.Overlay().Find(std::string_view(path).substr(8)) : canvas.Find(path);
}

bool ScriptedSession::Shown(const std::string& path) {
    Platform::UI::Node* node = Find(path);
    // A missing node and a hidden one both count as not shown, so callers can ask about a node
    // that may not exist.
    return node && node->ActiveInHierarchy();
}

std::string ScriptedSession::TextOf(const std::string& path) {
    auto* label = dynamic_cast<Platform::UI::TextLabel*>(Find(path));
    return label ? label->text : std::string();
}

UI::Slide* ScriptedSession::Current() const {
    return scene.GetSlideshow().CurrentSlide();
}

void ScriptedSession::Expect(const std::string& className) {
    if (Current() != scene.Screen(className)) {
        Fail("the application did not show the screen " + className + ".");
    }
}

void ScriptedSession::FailOnDialog(const std::string& problem) {
    if (scene.GetErrorDialog().IsShowing()) {
        Fail(problem);
    }
}

std::string ScriptedSession::WhatIsShown() const {
    // A dialog says more about the failure than the name of the screen behind it, so it goes
    // first.
    if (scene.GetErrorDialog().IsShowing()) {
        return Quoted(scene.GetErrorDialog().message->text) + " (in the message dialog)";
    }
    std::string name = CurrentName();
    return name.empty() ? name : "the screen " + name + ".";
}

std::string ScriptedSession::CurrentName() const {
    for (const std::string& name : scene.ScreenNames()) {
        if (scene.Screen(name) == Current()) {
            return name;
        }
    }
    return {};
}

void ScriptedSession::Fail(const std::string& problem) {
    // Does not return. Callers rely on that: after a failed null check they go on to use the
    // pointer without a branch of their own.
    throw SessionFailure(step, problem, WhatIsShown());
}

void ScriptedSession::Screenshot(const std::string& name) {
    if (options.screenshotFolder.empty()) {
        return;
    }
    // Counted after the folder test, so without a folder no picture is taken or listed. The
    // numbers keep the files in the order taken, as in 01-WelcomeScreen.png.
    ++shots;
    std::filesystem::path file =
        options.screenshotFolder / (NumberText::Format(static_cast<std::int64_t>(shots), "00") + "-" + name + ".png");
    user.Screenshot(file);
    result.screenshots.push_back(file);
}

void ScriptedSession::Report(SessionStep::Kind kind, const std::string& text, int capture, int captures) {
    SessionStep reported;
    reported.kind = kind;
    reported.text = text;
    reported.capture = capture;
    reported.captures = captures;
    // The share panel lies over a screen and is no slide, so CurrentName would give the screen
    // beneath it.
    reported.screen = kind == SessionStep::Kind::Share ? "SharePanel" : CurrentName();
    result.lines.push_back(text);
    if (report) {
        report(reported);
    }
}

} // namespace Lanternfig::Session
