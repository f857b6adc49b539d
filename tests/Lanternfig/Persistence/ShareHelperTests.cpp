/*
 * Checks what ShareHelper passes to the platform when it shares a file, zips logs, asks for a save
 * location or shares a curve picture. The fixture points the data directory at a temporary folder
 * and installs a recording share service and a scripted file dialog, so the tests read back the
 * requests instead of showing system windows. Dialog answers are queued first and reach the
 * callbacks only through Poll, so a step runs as answer, OpenSaver, Poll.
 */
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Platform/RecordingShareService.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/Services.h"

#include "Support/TempDir.h"
#include "Support/ZipReader.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lanternfig::Persistence::DataDirectory;
using Lanternfig::Persistence::ShareHelper;
namespace Files = Vorlen::Utilities::Files;

class ShareHelperSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataDirectory::SetOverride(data.path());
        Platform::Services::SetShareService(shared);
        Platform::Services::SetFileDialog(dialog);
    }
    // The override and both services are set through static calls and would outlive this test.
    // This runs before the fixture's members are destroyed, so the data directory does not stay
    // pointed at this test's folder.
    void TearDown() override {
        DataDirectory::SetOverride(std::nullopt);
        Platform::Services::SetShareService(nullptr);
        Platform::Services::SetFileDialog(nullptr);
    }

    TestSupport::TempDir data;
    // The fixture keeps its own reference beside the one given to Services, so a test can query
    // the records after the call.
    std::shared_ptr<Platform::RecordingShareService> shared = std::make_shared<Platform::RecordingShareService>();
    std::shared_ptr<Platform::ScriptedFileDialog> dialog = std::make_shared<Platform::ScriptedFileDialog>();
};

TEST_F(ShareHelperSharingTest, ShareHandsTheFileOnAsZipUnlessToldOtherwise) {
    Files::WriteAllText(data / "backup.lfm", "LFSV");
    ShareHelper::Share(data / "backup.lfm");
    ShareHelper::Share(data / "backup.lfm", "application/octet-stream");
    std::vector<Platform::RecordingShareService::Record> records = shared->Records();
    ASSERT_EQ(records.size(), 2u);
    // The type defaults to ZIP even though the extension is .lfm; it is not derived from the name.
    EXPECT_EQ(records[0].item, (Platform::SharedItem{data / "backup.lfm", "application/zip"}));
    EXPECT_EQ(records[1].item.mimeType, "application/octet-stream");
    EXPECT_EQ(*records[0].bytes, (std::vector<std::uint8_t>{'L', 'F', 'S', 'V'}));
}

TEST_F(ShareHelperSharingTest, ZipAndSharePacksTheTraceLogsAndSharesTheArchive) {
    Files::WriteAllText(data / "execution_1.log", "first run");
    Files::WriteAllText(data / "execution_2.log", "second run");
    // Planted under the name the new archive will get: it must be replaced, which the entry count
    // of two confirms.
    Files::WriteAllText(data / "traces.zip", "an older archive");
    std::vector<fs::path> logs{data / "execution_1.log", data / "execution_2.log"};
    fs::path archive = ShareHelper::ZipAndShare(logs, "traces");

    EXPECT_EQ(archive, data / "traces.zip");
    ASSERT_TRUE(shared->Last());
    EXPECT_EQ(shared->Last()->item, (Platform::SharedItem{data / "traces.zip", "application/zip"}));
    TestSupport::ZipEntries entries = TestSupport::ReadZip(archive);
    EXPECT_EQ(entries.contents.size(), 2u);
    EXPECT_EQ(entries.contents["execution_1.log"], "first run");
    EXPECT_EQ(entries.contents["execution_2.log"], "second run");
    // The packed log is gone from its place, and no working folder named after the archive stays
    // behind.
    EXPECT_FALSE(fs::exists(data / "execution_1.log"));
    EXPECT_FALSE(fs::exists(data / "traces"));
}

TEST_F(ShareHelperSharingTest, OpenSaverProposesTheNameWithItsExtensionAsTheOnlyFilter) {
    std::vector<fs::path> chosen;
    int cancelled = 0;
    auto onSuccess = [&](const fs::path& path) { chosen.push_back(path); };
    auto onCancel = [&] { ++cancelled; };

    // One answer for each of the three OpenSaver calls, used in this order. The cancel and the
    // unavailable dialog both end in onCancel, which gives the count of 2.
    dialog->AnswerPath("/home/user/My room.zip");
    dialog->AnswerCancel();
    dialog->AnswerUnavailable();
    ShareHelper::OpenSaver("Calibration result.zip", onSuccess, onCancel);
    EXPECT_TRUE(chosen.empty()) << "answers come on a later frame";
    dialog->Poll();
    ShareHelper::OpenSaver("traces", onSuccess, onCancel);
    dialog->Poll();
    ShareHelper::OpenSaver("x.lfm", onSuccess, onCancel);
    dialog->Poll();

    EXPECT_EQ(chosen, (std::vector<fs::path>{"/home/user/My room.zip"}));
    EXPECT_EQ(cancelled, 2) << "a dialog that cannot be shown leaves the user where they were";
    std::vector<Platform::SaveFileRequest> requests = dialog->SaveRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].proposedName, "Calibration result.zip");
    EXPECT_EQ(requests[0].title, "Save");
    EXPECT_EQ(requests[0].acceptLabel, "Save");
    EXPECT_EQ(requests[0].filter.extensions, (std::vector<std::string>{"zip"}));
    EXPECT_FALSE(requests[0].folder);
    // "traces" has no extension, so the request carries an empty filter, while "x.lfm" gives "lfm"
    // without the dot.
    EXPECT_TRUE(requests[1].filter.Empty());
    EXPECT_EQ(requests[2].filter.extensions, (std::vector<std::string>{"lfm"}));
}

TEST_F(ShareHelperSharingTest, TheCurvePictureIsNamedAfterTheMeasurementAndSharedAsPng) {
    // A missing and an empty name both fall back to the default. A real name only swaps its
    // extension, without adding "curve".
    EXPECT_EQ(ShareHelper::CurveImageName(std::nullopt), "My room curve.png");
    EXPECT_EQ(ShareHelper::CurveImageName(std::string("")), "My room curve.png");
    EXPECT_EQ(ShareHelper::CurveImageName(std::string("living room.lfm")), "living room.png");

    // The CR LF pair would expose a write that converts line ends.
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    fs::path image = ShareHelper::ShareCurveImage(png, std::nullopt);
    EXPECT_EQ(image, data / "My room curve.png");
    EXPECT_EQ(Files::ReadAllBytes(image), png);
    ASSERT_TRUE(shared->Last());
    EXPECT_EQ(shared->Last()->item, (Platform::SharedItem{image, "image/png"}));

    // A second picture of the same measurement replaces the first.
    const std::vector<std::uint8_t> second{0x89, 'P', 'N', 'G', 1, 2, 3};
    ShareHelper::ShareCurveImage(second, std::nullopt);
    EXPECT_EQ(Files::ReadAllBytes(image), second);
    EXPECT_EQ(shared->Records().size(), 2u);
}

} // namespace
