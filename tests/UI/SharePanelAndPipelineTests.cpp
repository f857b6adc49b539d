// The desktop share panel over the results (save as, open folder, the path on the clipboard), and
// the application's export against the command line's: the same measurement file, target and mode
// give archives with the same files, byte for byte.
#include "ResultsTestSupport.h"

#include "Lanternfig/UI/GenericExportScreen.h"
#include "Lanternfig/UI/LoadMeasurementScreen.h"
#include "Lanternfig/UI/MeasurementHolder.h"
#include "Lanternfig/UI/SharePanel.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Platform/DesktopShareService.h"
#include "Platform/RecordingDesktopOpener.h"
#include "Platform/RecordingShareService.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/UI/TextLabel.h"
#include "Support/Subprocess.h"
#include "Support/ZipReader.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

namespace {

using namespace Lanternfig::UI;
namespace fs = std::filesystem;

struct SharePanelFlow : UITest::ResultsSceneTest {
    TestSupport::TempDir elsewhere;
    std::shared_ptr<Platform::RecordingDesktopOpener> opener = std::make_shared<Platform::RecordingDesktopOpener>();
    std::shared_ptr<Platform::DesktopShareService> share = std::make_shared<Platform::DesktopShareService>(dialog, opener);
    std::shared_ptr<Platform::IShareService> ShareService() override { return share; }
};

TEST_F(SharePanelFlow, AnExportIsOfferedToSaveAsToOpenItsFolderAndToCopyItsPath) {
    scene->measurement->roomCurves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels("Stereo"));
    scene->resultsScreen->SetSaveFilePath("Den.lfm");
    scene->GetSlideshow().NextSlide(scene->resultsScreen);
    UITest::Settle(*app);
    EXPECT_FALSE(app->IsShown("SharePanel"));
    scene->resultsScreen->formats->SetValue(UITest::TargetIndex(*scene->resultsScreen, "Emotiva"));
    app->Click("ResultsScreen//Export");
    UITest::WaitForProgress(*app, *scene);

    fs::path archive = isolation.Dir() / "Den.zip";
    ASSERT_TRUE(app->IsShown("SharePanel"));
    SharePanel& panel = *scene->sharePanel;
    EXPECT_EQ(panel.fileName->text, "Den.zip");
    EXPECT_EQ(panel.details->text.rfind("ZIP archive, ", 0), 0u) << panel.details->text;
    EXPECT_EQ(panel.path->text, Platform::DesktopShareService::FullPath({archive, "application/zip"}));
    EXPECT_EQ(share->Pending(), (Platform::SharedItem{archive, "application/zip"}));

    // Save as: the dialog proposes the file's name; the copy is the archive, byte for byte.
    dialog->AnswerPath(elsewhere / "For the receiver.zip");
    app->Click("SharePanel//SaveAs");
    app->Steps(2);
    ASSERT_EQ(dialog->SaveRequests().size(), 1u);
    EXPECT_EQ(dialog->SaveRequests()[0].proposedName, "Den.zip");
    EXPECT_EQ(UITest::ReadFile(elsewhere / "For the receiver.zip"), UITest::ReadFile(archive));
    EXPECT_EQ(panel.status->text, "Saved to " + (elsewhere / "For the receiver.zip").string() + ".");

    // No dialog at all: said so, nothing written.
    dialog->AnswerUnavailable();
    app->Click("SharePanel//SaveAs");
    app->Steps(2);
    EXPECT_EQ(panel.status->text, "No file dialog is available to choose where to save.");

    app->Click("SharePanel//OpenFolder");
    app->Steps(2);
    EXPECT_EQ(opener->Opened(), std::vector<fs::path>{fs::path(panel.path->text).parent_path()});
    EXPECT_EQ(panel.status->text, "The folder is open in the file manager.");
    opener->SetResult({false, "xdg-open ended with exit code 3."});
    app->Click("SharePanel//OpenFolder");
    app->Steps(2);
    EXPECT_EQ(panel.status->text, "xdg-open ended with exit code 3.");

    app->Click("SharePanel//CopyPath");
    app->Step();
    EXPECT_EQ(app->GetRuntime().CopiedText(), panel.path->text);

    app->Click("SharePanel//Close");
    app->Step();
    EXPECT_FALSE(app->IsShown("SharePanel"));
    EXPECT_FALSE(share->Pending());
    EXPECT_EQ(scene->GetSlideshow().CurrentSlide(), scene->resultsScreen) << "the screen below stayed";
}

// The application's archive of one export of the loaded file and the command line's of the same
// file, target and mode; with the headroom setting switched on, the command line's with
// --headroom auto.
struct PipelineCase {
    const char* target;
    bool headroom;
};

void PrintTo(const PipelineCase& c, std::ostream* out) {
    *out << c.target << (c.headroom ? " with the headroom written" : "");
}

class OnePipeline : public ::testing::TestWithParam<PipelineCase> {};

TEST_P(OnePipeline, TheApplicationAndTheCommandLineWriteTheSameFiles) {
    const std::string target = GetParam().target;
    const bool headroom = GetParam().headroom;
    UITest::Isolation isolation;
    TestSupport::TempDir work;
    auto recorder = std::make_shared<Platform::RecordingShareService>();
    Platform::Services::SetShareService(recorder);
    UITest::WriteMeasurement(isolation.Dir() / "Room.lfm", "Stereo", true, 5);
    fs::copy_file(isolation.Dir() / "Room.lfm", work / "Room.lfm");
    // Whether the application wrote the headroom; none for a target that is not a correction.
    std::optional<bool> appWritten;

    {
        Platform::Headless::HeadlessBackend app;
        Scene scene(app.GetRuntime(), UITest::WithLocalAccount());
        app.Step();
        if (headroom) {
            app.Click("WelcomeScreen//Settings");
            UITest::Settle(app);
            app.Click("SettingsScreen//WriteHeadroom");
            app.Step();
            app.Click("SettingsScreen//Save");
            UITest::Settle(app);
            ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), static_cast<Slide*>(scene.welcomeScreen));
        }
        app.Click("WelcomeScreen//LoadMeasurement");
        UITest::Settle(app);
        scene.loadMeasurementScreen->fileNames->SetValue(1);
        UITest::WaitForProgress(app, scene);
        UITest::Settle(app);
        ASSERT_EQ(scene.GetSlideshow().CurrentSlide(), scene.resultsScreen) << UITest::DialogText(scene);
        scene.resultsScreen->formats->SetValue(UITest::TargetIndex(*scene.resultsScreen, target));
        app.Click("ResultsScreen//Export");
        app.Step();
        if (scene.GetSlideshow().CurrentSlide() == scene.genericExportScreen ||
            scene.GetSlideshow().slideTo.load() == scene.genericExportScreen) {
            UITest::Settle(app);
            app.Click("GenericExportScreen//Export");
        }
        UITest::WaitForProgress(app, scene, 120);
        ASSERT_TRUE(recorder->Last()) << UITest::DialogText(scene);
        EXPECT_EQ(recorder->Last()->item.file, isolation.Dir() / "Room.zip");
        if (const auto& shown = scene.resultsScreen->ShownHeadroom()) {
            appWritten = shown->written;
        }
    }
    Platform::Services::SetShareService(nullptr);

    std::vector<std::string> command = {LANTERNFIG_EXECUTABLE, "export", (work / "Room.lfm").string(),
                                        "--target", target, "-o", (work / "cli.zip").string()};
    if (headroom) {
        command.insert(command.end(), {"--headroom", "auto"});
    }
    TestSupport::ProcessResult cli = TestSupport::RunProcess(command, {{"LANTERNFIG_DATA_DIR", (work / "cli-data").string()}});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    // Both say the headroom of a correction, and both wrote it when asked.
    EXPECT_EQ(appWritten.has_value(), cli.out.find("Headroom needed") != std::string::npos) << cli.out;
    EXPECT_EQ(cli.out.find("lowered by") != std::string::npos, headroom) << cli.out;
    if (appWritten) {
        EXPECT_EQ(*appWritten, headroom);
    }

    TestSupport::ZipEntries gui = TestSupport::ReadZip(isolation.Dir() / "Room.zip");
    TestSupport::ZipEntries line = TestSupport::ReadZip(work / "cli.zip");
    ASSERT_FALSE(gui.names.empty());
    EXPECT_EQ(gui.names, line.names);
    for (const std::string& name : gui.names) {
        EXPECT_TRUE(gui.contents[name] == line.contents[name]) << name << " differs";
    }
}

// One target of each kind: fitted peaking filters (the generic list, through its settings
// screen at the defaults), FIR impulse responses, and reduced curves; with the headroom written:
// scaled impulse responses, a Gain filter per pipeline, and "Preamp:" lines.
INSTANTIATE_TEST_SUITE_P(Targets, OnePipeline,
                         ::testing::Values(PipelineCase{"Generic", false}, PipelineCase{"Convolution WAV", false},
                                           PipelineCase{"Dirac Live", false}, PipelineCase{"Convolution WAV", true},
                                           PipelineCase{"CamillaDSP", true}, PipelineCase{"Equalizer APO", true}),
                         [](const auto& info) {
                             std::string name = info.param.target;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name + (info.param.headroom ? "WithHeadroom" : "");
                         });

} // namespace
