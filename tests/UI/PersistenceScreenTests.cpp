// The save and load screens in the whole scene: the load list, the trace-log question and
// traces.zip, loading and importing through the file dialog (room curves computed by the service
// inside the test), files that are not measurements or are cut short, the backup of an
// interrupted measurement, and saving under a name (twice, and names that would leave the data
// directory).
#include "ResultsTestSupport.h"

#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/LoadMeasurementScreen.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/SaveMeasurementScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Platform/RecordingShareService.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/UI/InputField.h"
#include "Support/ZipReader.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

namespace {

using namespace Lanternfig::UI;
namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

// Each test drives the whole scene as a user would, by clicks on canvas paths, and then checks
// three things: the slide shown, the dialog's text and the files on disk. The data directory is
// the meeting point, since a test writes files there before opening the load screen and reads
// there what the screens have written. The ShareService() override hands the scene a recorder, so
// a shared file can be examined afterwards through shared->Last(). The directory elsewhere stands
// for places outside the data directory, such as the source of an import.
struct PersistenceFlow : UITest::ResultsSceneTest {
    TestSupport::TempDir elsewhere;
    std::shared_ptr<Platform::RecordingShareService> shared = std::make_shared<Platform::RecordingShareService>();
    std::shared_ptr<Platform::IShareService> ShareService() override { return shared; }

    fs::path Data() const { return isolation.Dir(); }
    // Slides are compared by pointer with the scene's own screens, so a test names the exact
    // screen it expects.
    Slide* Current() const { return scene->GetSlideshow().CurrentSlide(); }
    LoadMeasurementScreen& Load() { return *scene->loadMeasurementScreen; }

    // Needs the welcome screen to be showing, so a test that opens the list a second time clicks
    // Back and settles first. The ASSERT leaves only this helper when it fails; the calling test
    // goes on.
    void OpenLoadScreen() {
        app->Click("WelcomeScreen//LoadMeasurement");
        UITest::Settle(*app);
        ASSERT_EQ(Current(), scene->loadMeasurementScreen);
    }
    // Chooses a list entry as the user does: the drop-down opens, the item is clicked.
    void ChooseEntry(int index) {
        // The index counts the prompt as 0. With one measurement in the directory, 1 is that
        // measurement and 2 is "Open from file..."; with none, 1 is already "Open from file...".
        app->Click("LoadMeasurementScreen//Files");
        app->Step();
        app->Click("Overlay/DropdownList/Content/Item " + std::to_string(index));
        app->Step();
    }
};

TEST_F(PersistenceFlow, AnEmptyDataDirectoryListsThePromptAndTheImportOnly) {
    EXPECT_TRUE(app->IsShown("WelcomeScreen//LoadMeasurement")) << "the local account opens the gate";
    OpenLoadScreen();
    EXPECT_EQ(Load().Files(), (std::vector<std::string>{"Select a measurement...", "Open from file..."}));
    EXPECT_FALSE(UITest::DialogShows(*scene));
}

TEST_F(PersistenceFlow, MeasurementsAreListedAndLogFilesAreOfferedAsTracesZip) {
    // One file of each kind: the .lfm is listed without its extension, the .log brings up the
    // question, and the .txt does neither and must be left alone.
    Files::WriteAllText(Data() / "a.lfm", "LFSV");
    Files::WriteAllText(Data() / "b.txt", "notes");
    Files::WriteAllText(Data() / "c.log", "a trace");
    OpenLoadScreen();
    EXPECT_EQ(Load().Files(), (std::vector<std::string>{"Select a measurement...", "a", "Open from file..."}));
    EXPECT_EQ(Load().fileNames->options, Load().Files());
    ASSERT_TRUE(UITest::DialogShows(*scene));
    EXPECT_EQ(UITest::DialogText(*scene), "Manually created log files were found. Do you want to send them?");
    app->Click("ErrorDialog/Box/YesNo/Yes");
    app->Step();
    // An ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(shared->Last());
    EXPECT_EQ(shared->Last()->item.file, Data() / "traces.zip");
    TestSupport::ZipEntries entries = TestSupport::ReadZip(Data() / "traces.zip");
    // Only the log is packed; b.txt and a.lfm lie in the same directory and must stay out of the
    // archive.
    EXPECT_EQ(entries.names, std::vector<std::string>{"c.log"});
    EXPECT_EQ(entries.contents["c.log"], "a trace");
    EXPECT_FALSE(fs::exists(Data() / "traces")) << "the folder it was packed from goes";

    // A log answered No does not survive the visit either.
    app->Click("LoadMeasurementScreen//Back");
    UITest::Settle(*app);
    // Written only after leaving the screen has settled, so the clean-up of the first visit cannot
    // take it and the second visit has a log of its own to ask about.
    Files::WriteAllText(Data() / "d.log", "another trace");
    OpenLoadScreen();
    ASSERT_TRUE(UITest::DialogShows(*scene));
    app->Click("ErrorDialog/Box/YesNo/No");
    app->Step();
    app->Click("LoadMeasurementScreen//Back");
    UITest::Settle(*app);
    // Leaving the screen removes logs only. The two checks after this one guard the user's other
    // files against a clean-up that is too broad.
    EXPECT_FALSE(fs::exists(Data() / "d.log"));
    EXPECT_TRUE(fs::exists(Data() / "b.txt"));
    EXPECT_TRUE(fs::exists(Data() / "a.lfm"));
}

TEST_F(PersistenceFlow, ChoosingAMeasurementComputesItsRoomCurvesAndShowsItsResults) {
    UITest::WriteMeasurement(Data() / "Den.lfm", "Stereo");
    OpenLoadScreen();
    ChooseEntry(1);
    // The order matters: the room curves are computed as a progress task, and the change to the
    // results screen follows it. Settling first could leave the check looking at the load screen.
    UITest::WaitForProgress(*app, *scene);
    UITest::Settle(*app);
    ASSERT_EQ(Current(), scene->resultsScreen) << UITest::DialogText(*scene);
    EXPECT_FALSE(UITest::DialogShows(*scene)) << "a saved measurement: no question";
    // The path is held as a bare file name with its extension, not as a full path. A measurement
    // that already has a file gets the delete text on the button that otherwise saves.
    EXPECT_EQ(scene->resultsScreen->SaveFilePath(), std::optional<std::string>("Den.lfm"));
    EXPECT_EQ(scene->resultsScreen->saveButtonText->text, "Delete this Calibration");
    ASSERT_EQ(scene->measurement->roomCurves.size(), 2u);
    for (const auto& curve : scene->measurement->roomCurves) {
        EXPECT_TRUE(curve.RoomCurve() && curve.Filter()) << "computed by the service";
    }
    EXPECT_TRUE(UITest::Offers(*scene->resultsScreen, "Lanternfig Measurement"));
}

TEST_F(PersistenceFlow, AFileThatIsNotAMeasurementEndsInTheProcessErrorAndTheAppGoesOn) {
    // The file is still listed, as entry 1, so its contents play no part in building the list. The
    // failure comes later, inside the progress task, which is why this test waits for progress and
    // the one for a cut file does not.
    Files::WriteAllText(Data() / "Wrong.lfm", "RIFF and then something else entirely");
    OpenLoadScreen();
    ChooseEntry(1);
    UITest::WaitForProgress(*app, *scene);
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->loadMeasurementScreen);
    ASSERT_TRUE(UITest::DialogShows(*scene));
    EXPECT_EQ(UITest::DialogText(*scene), "An error has happened while performing this operation.");
    // The dialog shows only the general message; the actual reason is found in error.txt.
    EXPECT_NE(UITest::ReadFile(Data() / "error.txt").find("The measurement holds no channels."), std::string::npos);
    app->Click("ErrorDialog/Box/OK/OKButton");
    app->Step();
    // The screen still works: a good file loads afterwards.
    UITest::WriteMeasurement(Data() / "Good.lfm", "Stereo");
    app->Click("LoadMeasurementScreen//Back");
    UITest::Settle(*app);
    OpenLoadScreen();
    // Reopening the screen has read the directory again, and entry 1 is now "Good", listed ahead
    // of "Wrong".
    ChooseEntry(1);
    UITest::WaitForProgress(*app, *scene);
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->resultsScreen);
}

TEST_F(PersistenceFlow, AFileCutShortIsRefusedWithAMessageAndTheScreenStays) {
    // The whole file is written outside the data directory, so the cut copy is the only
    // measurement listed and entry 1 is sure to be it.
    UITest::WriteMeasurement(elsewhere / "whole.lfm", "Stereo");
    std::string whole = UITest::ReadFile(elsewhere / "whole.lfm");
    Files::WriteAllText(Data() / "Cut.lfm", whole.substr(0, whole.size() / 2));
    OpenLoadScreen();
    ChooseEntry(1);
    app->Step();
    // The refusal comes before any task is started, so a single frame is enough and the panel is
    // never left busy.
    EXPECT_FALSE(scene->GetProgressPanel().IsBusy());
    EXPECT_EQ(Current(), scene->loadMeasurementScreen);
    ASSERT_TRUE(UITest::DialogShows(*scene));
    EXPECT_EQ(UITest::DialogText(*scene),
              "\"Cut\" cannot be loaded: the file is cut short. Copy the whole file again, or "
              "choose another measurement.");
    EXPECT_FALSE(scene->resultsScreen->SaveFilePath());
    EXPECT_EQ(Load().fileNames->Value(), 0) << "the list reads as before";
}

TEST_F(PersistenceFlow, AFilePickedInTheDialogIsCopiedInLoadedAndListedNextTime) {
    UITest::WriteMeasurement(elsewhere / "m.lfm", "Stereo", true, 11);
    OpenLoadScreen();
    // The last entry asks the dialog and goes back to the prompt at once; a cancel does nothing.
    dialog->AnswerCancel();
    ChooseEntry(1);
    // Value 0 is the prompt. The selection has to return there, or the import entry would stay
    // selected after a cancel.
    EXPECT_EQ(Load().fileNames->Value(), 0);
    app->Step();
    // An ASSERT, because the next line indexes the first request.
    ASSERT_EQ(dialog->PickRequests().size(), 1u);
    EXPECT_EQ(dialog->PickRequests()[0].filter.mimeTypes, std::vector<std::string>{"application/octet-stream"});
    EXPECT_EQ(Current(), scene->loadMeasurementScreen);

    // The second attempt goes through the OpenFile button instead of the list entry, so both ways
    // to the dialog are covered.
    dialog->AnswerPath(elsewhere / "m.lfm");
    app->Click("LoadMeasurementScreen//OpenFile");
    UITest::WaitForProgress(*app, *scene);
    UITest::Settle(*app);
    ASSERT_EQ(Current(), scene->resultsScreen) << UITest::DialogText(*scene);
    // The import is a byte-for-byte copy, and the results then refer to the copy in the data
    // directory by its name.
    EXPECT_EQ(UITest::ReadFile(Data() / "m.lfm"), UITest::ReadFile(elsewhere / "m.lfm"));
    EXPECT_EQ(scene->resultsScreen->SaveFilePath(), std::optional<std::string>("m.lfm"));

    app->Click("ResultsScreen//Back");
    UITest::Settle(*app);
    OpenLoadScreen();
    EXPECT_EQ(Load().Files(), (std::vector<std::string>{"Select a measurement...", "m", "Open from file..."}));
}

TEST_F(PersistenceFlow, TheBackupSavesTheInterruptedMeasurementAndSharesIt) {
    OpenLoadScreen();
    // The first click comes before anything is stored, to cover the case with nothing to recover.
    app->Click("LoadMeasurementScreen//Backup");
    app->Step();
    ASSERT_TRUE(UITest::DialogShows(*scene));
    EXPECT_EQ(UITest::DialogText(*scene), "No interrupted measurement was found, so there is nothing to back up.");
    app->Click("ErrorDialog/Box/OK/OKButton");
    app->Step();

    // A stereo measurement stopped after both captures of the left loudspeaker and the near field
    // of the right one.
    Platform::Services::Preferences()->SetString("layout", "Stereo");
    auto channels = TestSupport::LayoutChannels("Stereo");
    auto curves = UITest::Simulated("Stereo", true);
    {
        // The inner block destroys the run before the backup is asked for, so the backup has to
        // work from what is on disk, as after a real interruption.
        Lanternfig::Persistence::RecoverableMeasurement run(channels, false);
        run.Store(*curves[0].NearField(), channels);
        run.Store(*curves[0].MainListeningPoint(), channels);
        run.Store(*curves[1].NearField(), channels);
    }
    app->Click("LoadMeasurementScreen//Backup");
    app->Step();
    EXPECT_FALSE(UITest::DialogShows(*scene)) << UITest::DialogText(*scene);
    ASSERT_TRUE(shared->Last());
    EXPECT_EQ(shared->Last()->item.file, Data() / "backup.lfm");
    EXPECT_EQ(shared->Last()->item.mimeType, "application/zip");
    auto read = Lanternfig::MeasurementFile::Read(Data() / "backup.lfm");
    ASSERT_TRUE(read);
    // Three captures were stored, but only the left channel has both its near field and its
    // listening point. The right channel's single capture makes no whole record and is left out,
    // which gives 1 and not 2.
    ASSERT_EQ(read->size(), 1u) << "the whole records only";
    EXPECT_EQ((*read)[0].Channel(), channels[0]);
    EXPECT_TRUE(fs::exists(Data() / "recovery_channels.txt")) << "the recovery stays for the measurement screen";
}

TEST_F(PersistenceFlow, SavingUnderANameTwiceReplacesTheFileAndUnsafeNamesAreRefused) {
    // The curves are put in place directly and the slide is changed in code, so the test needs no
    // measuring or loading first.
    scene->measurement->roomCurves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels("Stereo"), 1);
    scene->GetSlideshow().NextSlide(scene->saveMeasurementScreen);
    UITest::Settle(*app);
    SaveMeasurementScreen& save = *scene->saveMeasurementScreen;
    EXPECT_FALSE(save.saveButton->interactable) << "no name yet";

    // The first name would land beside the data directory, the second in a subdirectory of it, and
    // the third is the parent directory itself.
    const std::pair<const char*, const char*> refused[] = {
        {"../x", "path separator"},
        {"rooms/x", "path separator"},
        {"..", "parent"},
    };
    for (const auto& [name, why] : refused) {
        SCOPED_TRACE(name);
        save.nameField->SetText(name);
        app->Step();
        EXPECT_TRUE(app->IsShown("SaveMeasurementScreen//Problem"));
        EXPECT_FALSE(save.problem->text.empty());
        // Save can still be clicked with a refused name, and the dialog then repeats the text
        // shown at the field. Only an empty name disables the button.
        app->Click("SaveMeasurementScreen//Save");
        app->Step();
        ASSERT_TRUE(UITest::DialogShows(*scene));
        EXPECT_EQ(UITest::DialogText(*scene), save.problem->text);
        app->Click("ErrorDialog/Box/OK/OKButton");
        app->Step();
        EXPECT_EQ(Current(), scene->saveMeasurementScreen);
    }
    EXPECT_TRUE(fs::is_empty(Data()) || !fs::exists(Data() / "x.lfm"));
    // "../x" would put x.lfm here if the path were followed; the next check does the same for a
    // folder made by "rooms/x".
    EXPECT_FALSE(fs::exists(Data().parent_path() / "x.lfm"));
    EXPECT_FALSE(fs::exists(Data() / "rooms"));
    save.nameField->SetText("");
    app->Step();
    EXPECT_FALSE(save.saveButton->interactable);

    save.nameField->SetText("x");
    app->Step();
    EXPECT_FALSE(app->IsShown("SaveMeasurementScreen//Problem"));
    app->Click("SaveMeasurementScreen//Save");
    UITest::Settle(*app);
    EXPECT_EQ(Current(), scene->resultsScreen);
    EXPECT_EQ(scene->resultsScreen->SaveFilePath(), std::optional<std::string>("x.lfm"));
    std::string first = UITest::ReadFile(Data() / "x.lfm");

    // Another measurement under the same name replaces the file; the name field kept its text.
    scene->measurement->roomCurves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels("Stereo"), 2);
    scene->GetSlideshow().NextSlide(scene->saveMeasurementScreen);
    UITest::Settle(*app);
    EXPECT_EQ(save.nameField->Text(), "x");
    app->Click("SaveMeasurementScreen//Save");
    UITest::Settle(*app);
    std::string second = UITest::ReadFile(Data() / "x.lfm");
    // EXPECT_TRUE on the comparison keeps the binary contents out of the failure message, where
    // EXPECT_NE would print them.
    EXPECT_TRUE(first != second);
    // Writing the same curves to a stream gives the exact bytes expected, so leftovers of the
    // first file or appended data would show.
    std::stringstream expected;
    Lanternfig::MeasurementFile::Write(scene->measurement->roomCurves, expected);
    EXPECT_TRUE(second == expected.str()) << "the second measurement's bytes";
    // The listing must hold x.lfm alone: two saves leave no numbered copy or temporary file
    // behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Data())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"x.lfm"});
}

} // namespace
