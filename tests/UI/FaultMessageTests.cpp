// The faults a new user meets on the road through the application, as the screens show them: a
// microphone that captures nothing (on the microphone screen, during a capture and in the
// analyser), files of the data folder that cannot be written (a full disk: here a folder stands in
// the file's place, which fails the same write), and measurement files that are damaged. Each
// message says what happened and what to do.
#include "FakeMicrophoneInput.h"
#include "ResultsTestSupport.h"
#include "SceneTestSupport.h"

#include "Lanternfig/MicrophoneCalibration.h"
#include "Lanternfig/UI/BlockReaderInput.h"
#include "Lanternfig/UI/LoadMeasurementScreen.h"
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/UI/SaveMeasurementScreen.h"
#include "Lanternfig/UI/SelectMicrophoneScreen.h"
#include "Platform/RecordingShareService.h"
#include "Platform/UI/TextLabel.h"
#include "Support/FakeMicrophone.h"
#include "Support/SimulatedGenerators.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Lanternfig::UI;
namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --- A microphone that captures nothing ---------------------------------------------------------

constexpr const char* microphoneNote = "No sound arrives from this microphone. Check that it is plugged in and that no "
                                       "other program holds it, or choose another one in the list.";
// The tests compare these notes whole, so a single changed word on a screen fails here. All three
// share the advice about the plug and other programs, and differ in the way out that each screen
// offers: the list itself, going back, or Check Microphone on the welcome screen.
constexpr const char* measurementNote = "No sound arrives from the microphone, so the measurement cannot go on. Check "
                                        "that it is plugged in and that no other program holds it, or go back and "
                                        "choose another microphone.";
constexpr const char* analyserNote = "No sound arrives from the microphone, so there is no spectrum to show. Check "
                                     "that it is plugged in and that no other program holds it, or choose another "
                                     "microphone with Check Microphone on the welcome screen.";

// Pins the note's delay from both sides: it is still hidden after half a second without capture
// and shown once a further second has passed. It must then disappear within one frame of the
// device starting.
TEST(NoInputNote, TheMicrophoneScreenSaysWhatToDoOnceTheDeviceStaysSilentAndHidesItWhenSoundArrives) {
    UITest::Stores stores;
    // The test keeps its own pointer to the input the screen uses, so that it can switch captures
    // while the screen is open.
    auto input = std::make_shared<UITest::FakeMicrophoneInput>();
    input->devices = {"USB measurement microphone"};
    // The device is listed and can be enabled, yet Active() stays false and ForceRead() returns a
    // block of zeros.
    input->captures = false;
    SceneSettings settings;
    settings.microphoneInput = input;
    UITest::AppRun run(settings);
    run.app.Click("WelcomeScreen//MicrophoneCheck");
    run.app.Step();
    run.app.RunFor(0.5, 1.0f / 60);
    ASSERT_EQ(run.CurrentName(), "SelectMicrophoneScreen");
    EXPECT_FALSE(run.app.IsShown("SelectMicrophoneScreen//NoInput")) << "a device may take a moment to start";
    run.app.RunFor(1.0, 1.0f / 60);
    ASSERT_TRUE(run.app.IsShown("SelectMicrophoneScreen//NoInput"));
    EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("SelectMicrophoneScreen//NoInput").text, microphoneNote);
    EXPECT_FALSE(run.DialogShowing()) << "a note beside the meter, not a dialog in the way";
    // From here an enabled reader is Active(), and its blocks hold a sine at -25 dBFS, with an
    // amplitude of sqrt(2) x 10^(-1.25), about 0.08.
    input->captures = true;
    run.app.Step();
    EXPECT_FALSE(run.app.IsShown("SelectMicrophoneScreen//NoInput"));
}

// A capture started on a device that cannot start waits for sound that never comes: the screen
// says so, while a device that captures shows nothing of the kind.
TEST(NoInputNote, ACaptureWithoutSoundSaysWhyItDoesNotEnd) {
    // Both rows run the same steps and differ only in whether the device starts, so the note can
    // be put down to that alone.
    struct Case {
        const char* what;
        bool deviceStarts;
        bool noteShown;
    } cases[] = {{"no capture device", false, true}, {"a device that captures", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UITest::Stores stores;
        auto microphone = std::make_shared<TestSupport::FakeMicrophone>();
        // The device list is empty in both cases, so the listing is not what tells them apart.
        microphone->devices = {};
        if (!c.deviceStarts) {
            microphone->missing = {""};
        }
        // The override is static and shared by the whole process. It has to stand before AppRun
        // builds the scene, and it is taken back below once the run is over.
        Vorlen::Input::MultiplatformMicrophone::SetOverride(microphone);
        Platform::Services::Preferences()->SetString("layout", "Stereo");
        SceneSettings settings;
        settings.computeWithOwnAccount = true;
        // This test uses the application's own BlockReaderInput in place of FakeMicrophoneInput;
        // the fake sits one layer lower, at the microphone override.
        settings.microphoneInput = std::make_shared<BlockReaderInput>();
        {
            // The inner scope destroys the application while the fake microphone is still
            // installed; the override is cleared only after that.
            UITest::AppRun run(settings);
            run.scene.GetSlideshow().NextSlide(run.scene.measurementScreen);
            run.Settle();
            ASSERT_EQ(run.CurrentName(), "MeasurementScreen");
            run.app.Click("MeasurementScreen//StartMeasurement");
            run.app.RunFor(3, 1.0f / 30);
            // This holds in both cases: the note appears beside a capture that is still running
            // and does not end it.
            EXPECT_TRUE(run.scene.measurementScreen->measuring) << "the capture still waits for its blocks";
            EXPECT_EQ(run.app.IsShown("MeasurementScreen//NoInput"), c.noteShown);
            // The text is checked in the case without the note too, so the label must exist and
            // carry its words even while it is hidden.
            EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("MeasurementScreen//NoInput").text, measurementNote);
        }
        Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr);
    }
}

// The analyser's curve would just stay empty: after a second without capture it says what to do, and
// the note goes as soon as the device starts (here: is plugged in again).
TEST(NoInputNote, TheAnalyserSaysWhatToDoWhileTheMicrophoneCapturesNothing) {
    // Runs through the whole life of the note: hidden at first, shown after the wait, gone when
    // the device returns, and delayed again on a second visit.
    UITest::Stores stores;
    auto microphone = std::make_shared<TestSupport::FakeMicrophone>();
    microphone->devices = {};
    microphone->gone = true;
    Vorlen::Input::MultiplatformMicrophone::SetOverride(microphone);
    {
        UITest::AppRun run;
        run.app.Click("WelcomeScreen//Analyzer");
        run.app.Step();
        run.app.RunFor(0.5, 1.0f / 60);
        ASSERT_EQ(run.CurrentName(), "RTAScreen");
        EXPECT_FALSE(run.app.IsShown("RTAScreen//NoInput")) << "a device may take a moment to start";
        run.app.RunFor(1.0, 1.0f / 60);
        ASSERT_TRUE(run.app.IsShown("RTAScreen//NoInput"));
        EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("RTAScreen//NoInput").text, analyserNote);
        EXPECT_FALSE(run.DialogShowing()) << "a note under the graph, not a dialog in the way";

        // The device returns and has sound before the single step, so one frame must be enough to
        // start it and to hide the note.
        microphone->gone = false;
        microphone->Record(48000);
        run.app.Step();
        EXPECT_TRUE(microphone->Running());
        EXPECT_FALSE(run.app.IsShown("RTAScreen//NoInput"));
        // Two seconds are longer than the wait that brought the note up, so a count that ran on in
        // spite of the sound would show it again here.
        run.app.RunFor(2.0, 1.0f / 60);
        EXPECT_FALSE(run.app.IsShown("RTAScreen//NoInput")) << "sound arrives";

        // Entering again starts the count afresh.
        microphone->gone = true;
        run.app.Click("RTAScreen//Back");
        run.Settle();
        ASSERT_EQ(run.CurrentName(), "WelcomeScreen");
        run.app.Click("WelcomeScreen//Analyzer");
        run.app.Step();
        run.app.RunFor(0.5, 1.0f / 60);
        ASSERT_EQ(run.CurrentName(), "RTAScreen");
        EXPECT_FALSE(run.app.IsShown("RTAScreen//NoInput"));
        run.app.RunFor(1.0, 1.0f / 60);
        EXPECT_TRUE(run.app.IsShown("RTAScreen//NoInput"));
    }
    Vorlen::Input::MultiplatformMicrophone::SetOverride(nullptr);
}

// --- Files of the data folder that cannot be written ----------------------------------------------

struct WriteFailure : UITest::ResultsSceneTest {
    // The fixture keeps the share service it hands to the scene, so that a test can ask afterwards
    // whether anything was shared.
    std::shared_ptr<Platform::RecordingShareService> shared = std::make_shared<Platform::RecordingShareService>();
    std::shared_ptr<Platform::IShareService> ShareService() override { return shared; }
    fs::path Data() const { return isolation.Dir(); }
    // The calibration is static state that outlives the fixture. The preset step works on it, so
    // it is cleared here for the tests that follow.
    ~WriteFailure() override { Lanternfig::MicrophoneCalibration::Set(std::nullopt); }

    // The results of an unsaved stereo measurement, the save question answered No.
    void ShowUnsaved() {
        // The curves are put straight into the measurement, so no capture has to run first.
        scene->measurement->roomCurves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels("Stereo"));
        // Without a save path the results count as unsaved, which brings up the save question on
        // entering the screen. It has to be answered before a step can use the screen's other
        // controls.
        scene->resultsScreen->SetSaveFilePath(std::nullopt);
        scene->GetSlideshow().NextSlide(scene->resultsScreen);
        UITest::Settle(*app);
        app->Click("ErrorDialog/Box/YesNo/No");
        app->Step();
    }
};

// Each row blocks one file, runs the user's steps up to the write and reads the dialog. For the
// first row the text opens with "The measurement could not be saved: ", names Den.lfm inside the
// data folder, and ends its advice with "then save again."
TEST_F(WriteFailure, EachWriteThatFailsNamesTheDataFolderAndWhatToDoNext) {
    struct Case {
        const char* what;
        // The file the step writes: a folder takes its place.
        const char* blocked;
        // The fixture comes in as an argument because the lambdas capture nothing and stand in a
        // table built before the loop.
        std::function<void(WriteFailure&)> step;
        const char* opening;
        const char* retry;
    } cases[] = {
        {"saving the measurement", "Den.lfm",
         [](WriteFailure& t) {
             t.ShowUnsaved();
             t.scene->GetSlideshow().NextSlide(t.scene->saveMeasurementScreen);
             UITest::Settle(*t.app);
             // The click gives the name field the focus, so that the typed text lands in it. The
             // name typed must match the blocked file: Den becomes Den.lfm.
             t.app->Click("SaveMeasurementScreen//Name");
             t.app->Type("Den");
             t.app->Step();
             t.app->Click("SaveMeasurementScreen//Save");
             t.app->Step();
         },
         "The measurement could not be saved: ", "save again."},
        {"exporting", "Calibration result.zip",
         [](WriteFailure& t) {
             t.ShowUnsaved();
             // The format is looked up by name, so the test does not depend on its place in the
             // list.
             t.scene->resultsScreen->formats->SetValue(UITest::TargetIndex(*t.scene->resultsScreen, "Emotiva"));
             t.app->Step();
             t.app->Click("ResultsScreen//Export");
             UITest::WaitForProgress(*t.app, *t.scene);
         },
         "The export could not be written: ", "export again."},
        {"the ACM-1 preset", "cal.txt",
         [](WriteFailure& t) {
             t.scene->GetSlideshow().NextSlide(t.scene->selectMicrophoneScreen);
             UITest::Settle(*t.app);
             UITest::ScrollAndClick(*t.app, "SelectMicrophoneScreen", "SelectMicrophoneScreen//LoadAcm");
             t.app->Step();
         },
         "The calibration could not be saved: ", "load it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp once per test, so the rows renew the scene by hand. TearDown
        // comes first because a SetUp has already run, and the framework's own TearDown closes the
        // last one. The fixture object itself stays, so the share service is the same for all
        // rows.
        TearDown();
        SetUp();
        // A file cannot be opened for writing where a folder has its name, so the write fails
        // without filling a disk or changing permissions. The folder must be made after SetUp and
        // before the step.
        fs::create_directory(Data() / c.blocked);
        c.step(*this);
        ASSERT_TRUE(UITest::DialogShows(*scene));
        std::string text = UITest::DialogText(*scene);
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the text begins with the opening.
        EXPECT_EQ(text.rfind(c.opening, 0), 0u) << text;
        EXPECT_TRUE(Contains(text, (Data() / c.blocked).string())) << "the cause names the file: " << text;
        EXPECT_TRUE(Contains(text, "Make room on the disk that holds the data folder (" + Data().string() +
                                       "), or make the folder writable, then " + c.retry))
            << text;
        EXPECT_FALSE(shared->Last().has_value()) << "nothing is shared";
        app->Click("ErrorDialog/Box/OK/OKButton");
        app->Step();
        // This call removes only an empty folder and throws otherwise, so it also shows that
        // nothing was written inside the blocker.
        fs::remove(Data() / c.blocked);
    }
}

// --- Measurement files that are damaged ---------------------------------------------------------

TEST_F(WriteFailure, ADamagedMeasurementFileSaysWhatIsWrongAndWhatToChooseInstead) {
    // A valid file is written, read back as bytes and removed, so that the damaged copies differ
    // from a real measurement only in the damage, and the list shows just those two.
    UITest::WriteMeasurement(Data() / "whole.lfm", "Stereo");
    const std::string whole = UITest::ReadFile(Data() / "whole.lfm");
    fs::remove(Data() / "whole.lfm");
    std::string negative = whole;
    // The channel count after the magic: -1.
    for (int i = 4; i < 8; ++i) {
        negative[static_cast<std::size_t>(i)] = '\xff';
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"Cut", whole.substr(0, whole.size() / 2),
         "\"Cut\" cannot be loaded: the file is cut short. Copy the whole file again, or choose another measurement."},
        {"Negative", negative,
         "\"Negative\" cannot be loaded: the file is damaged (the measurement file announces a negative number of "
         "channels (-1)). Choose another measurement file."},
    };
    // Both files are in place before the screen is first opened, because the item numbers used
    // below count on both being listed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files::WriteAllText(Data() / (std::string(c.name) + ".lfm"), c.bytes);
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        scene->GetSlideshow().NextSlide(scene->loadMeasurementScreen);
        UITest::Settle(*app);
        // Listed by name: Cut, then Negative.
        app->Click("LoadMeasurementScreen//Files");
        app->Step();
        // Row 0 clicks Item 1 and row 1 clicks Item 2, so the table must stay in the order of the
        // names.
        app->Click("Overlay/DropdownList/Content/Item " + std::to_string(i + 1));
        app->Step();
        ASSERT_TRUE(UITest::DialogShows(*scene));
        EXPECT_EQ(UITest::DialogText(*scene), cases[i].expected);
        // After the failure the user is still on the list and can choose another file at once.
        EXPECT_EQ(scene->GetSlideshow().CurrentSlide(), scene->loadMeasurementScreen);
        app->Click("ErrorDialog/Box/OK/OKButton");
        app->Step();
        app->Click("LoadMeasurementScreen//Back");
        UITest::Settle(*app);
    }
}

} // namespace
