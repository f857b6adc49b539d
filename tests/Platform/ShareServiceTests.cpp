/*
 * Drives the desktop share service with a scripted file dialog and a recording opener, so no
 * window appears. Sharing a file only makes it the pending item and announces it; saving a copy or
 * opening its folder is a separate request whose outcome reaches the callback during Poll. The
 * last tests cover the recording service, which keeps the bytes of what was shared, and its role
 * as the fallback when no service is installed.
 */
#include "Platform/DesktopShareService.h"
#include "Platform/RecordingDesktopOpener.h"
#include "Platform/RecordingShareService.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/Services.h"

#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Platform::DesktopShareService;
using Platform::SharedItem;
using Kind = DesktopShareService::Outcome::Kind;
namespace Files = Vorlen::Utilities::Files;

class DesktopShareServiceTests : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "chosen");
        Files::WriteAllText(archive, "PK archive bytes");
    }

    // Requests a save and polls once. An empty result means that no outcome arrived in that poll.
    // The callback writes to a local variable, so it must run before this method returns.
    std::optional<DesktopShareService::Outcome> SaveAs(const SharedItem& item) {
        std::optional<DesktopShareService::Outcome> outcome;
        service.SaveAs(item, [&](const DesktopShareService::Outcome& o) { outcome = o; });
        service.Poll();
        return outcome;
    }

    // Members are built in this order and depend on it: archive needs dir, item needs archive, and
    // service takes the dialog and the opener. The files themselves are written later, in SetUp.
    TestSupport::TempDir dir;
    fs::path archive = dir / "data" / "Calibration result.zip";
    SharedItem item{archive, "application/zip"};
    std::shared_ptr<Platform::ScriptedFileDialog> dialog = std::make_shared<Platform::ScriptedFileDialog>();
    std::shared_ptr<Platform::RecordingDesktopOpener> opener = std::make_shared<Platform::RecordingDesktopOpener>();
    DesktopShareService service{dialog, opener};
};

TEST_F(DesktopShareServiceTests, ASharedFileBecomesThePanelsPendingItem) {
    std::vector<SharedItem> requested;
    service.Requested.Add([&](const SharedItem& shared) { requested.push_back(shared); });
    EXPECT_FALSE(service.Pending());
    service.Share(item);
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], item);
    EXPECT_EQ(service.Pending(), item);

    SharedItem image{dir / "data" / "My room curve.png", "image/png"};
    // Only one item is pending at a time: the new one replaces the archive, which was never
    // dismissed.
    service.Share(image);
    EXPECT_EQ(service.Pending(), image);
    service.Dismiss();
    EXPECT_FALSE(service.Pending());
}

TEST_F(DesktopShareServiceTests, SaveAsProposesTheFileNameAndCopiesTheBytes) {
    // The scripted answer has to be set before the request, since the dialog gives it without
    // waiting for a user.
    dialog->AnswerPath(dir / "chosen" / "room export.zip");
    std::optional<DesktopShareService::Outcome> outcome = SaveAs(item);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::Done) << outcome->message;
    EXPECT_EQ(outcome->path, dir / "chosen" / "room export.zip");
    EXPECT_EQ(Files::ReadAllText(dir / "chosen" / "room export.zip"), "PK archive bytes");
    EXPECT_EQ(Files::ReadAllText(archive), "PK archive bytes") << "the shared file stays";

    ASSERT_EQ(dialog->SaveRequests().size(), 1u);
    const Platform::SaveFileRequest request = dialog->SaveRequests()[0];
    // The proposed name and the zip extension come from the shared file's name, and the MIME type
    // from the item.
    EXPECT_EQ(request.proposedName, "Calibration result.zip");
    EXPECT_EQ(request.title, "Save");
    EXPECT_EQ(request.filter.extensions, (std::vector<std::string>{"zip"}));
    EXPECT_EQ(request.filter.mimeTypes, (std::vector<std::string>{"application/zip"}));
    // No start folder is proposed, which leaves the choice to the dialog.
    EXPECT_FALSE(request.folder);
}

TEST_F(DesktopShareServiceTests, SaveAsReplacesAnExistingFileWhole) {
    fs::path target = dir / "chosen" / "old.zip";
    // The old file is far longer than the 16 new bytes, so writing over it in place without
    // cutting it would leave a tail of "o" behind.
    Files::WriteAllText(target, std::string(100000, 'o'));
    dialog->AnswerPath(target);
    ASSERT_EQ(SaveAs(item)->kind, Kind::Done);
    EXPECT_EQ(Files::ReadAllText(target), "PK archive bytes");
}

TEST_F(DesktopShareServiceTests, SaveAsReportsCancelNoDialogAndFailuresWithoutWriting) {
    dialog->AnswerCancel();
    EXPECT_EQ(SaveAs(item)->kind, Kind::Cancelled);

    dialog->AnswerUnavailable();
    std::optional<DesktopShareService::Outcome> none = SaveAs(item);
    // A missing dialog is a failure with a message to show, unlike a cancel, which is the user's
    // own choice.
    EXPECT_EQ(none->kind, Kind::Failed);
    EXPECT_FALSE(none->message.empty());

    // A folder that does not exist, and a folder in place of the file.
    dialog->AnswerPath(dir / "missing" / "x.zip");
    std::optional<DesktopShareService::Outcome> missing = SaveAs(item);
    EXPECT_EQ(missing->kind, Kind::Failed);
    EXPECT_NE(missing->message.find("missing"), std::string::npos) << missing->message;
    // Saving must not create folders on the way: a wrong path stays a visible failure.
    EXPECT_FALSE(fs::exists(dir / "missing"));

    dialog->AnswerPath(dir / "chosen");
    EXPECT_EQ(SaveAs(item)->kind, Kind::Failed);
    EXPECT_TRUE(fs::is_directory(dir / "chosen"));

    // The shared file vanished meanwhile: nothing is created at the chosen place.
    fs::remove(archive);
    dialog->AnswerPath(dir / "chosen" / "x.zip");
    EXPECT_EQ(SaveAs(item)->kind, Kind::Failed);
    // Checks the whole folder and not just x.zip, so a leftover temporary file would fail the test
    // as well.
    EXPECT_TRUE(fs::is_empty(dir / "chosen"));
}

TEST_F(DesktopShareServiceTests, SavingOntoTheSharedFileItselfKeepsIt) {
    // Source and target are the same file here. Emptying the target before reading the source
    // would destroy the only copy.
    dialog->AnswerPath(archive);
    EXPECT_EQ(SaveAs(item)->kind, Kind::Done);
    EXPECT_EQ(Files::ReadAllText(archive), "PK archive bytes");
}

TEST_F(DesktopShareServiceTests, OpenFolderOpensTheAbsoluteContainingFolder) {
    std::optional<DesktopShareService::Outcome> outcome;
    service.OpenContainingFolder(item, [&](const DesktopShareService::Outcome& o) { outcome = o; });
    // The request alone must not call back; the outcome waits for Poll, so callers get it at a
    // point they choose.
    EXPECT_FALSE(outcome);
    service.Poll();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::Done);
    EXPECT_EQ(outcome->path, dir / "data");
    EXPECT_EQ(opener->Opened(), (std::vector<fs::path>{dir / "data"}));

    opener->SetResult({false, "no file manager"});
    service.OpenContainingFolder(item, [&](const DesktopShareService::Outcome& o) { outcome = o; });
    service.Poll();
    EXPECT_EQ(outcome->kind, Kind::Failed);
    // The opener's own message is passed on unchanged.
    EXPECT_EQ(outcome->message, "no file manager");

    // A relative path is shown and opened as the absolute one.
    SharedItem relative{"data/x.zip", "application/zip"};
    // Relative paths are resolved against the working directory of the process, and no file has to
    // exist there.
    EXPECT_EQ(DesktopShareService::FullPath(relative), (fs::current_path() / "data" / "x.zip").string());
    EXPECT_EQ(DesktopShareService::FullPath(item), archive.string());
    // An empty callback is allowed: the folder is still opened and the outcome is dropped.
    service.OpenContainingFolder(relative, {});
    service.Poll();
    EXPECT_EQ(opener->Opened().back(), fs::current_path() / "data");
}

TEST(RecordingShareServiceTests, KeepsWhatWasSharedAsItWasThen) {
    TestSupport::TempDir dir;
    Files::WriteAllText(dir / "a.zip", "first");
    Platform::RecordingShareService service;
    EXPECT_FALSE(service.Last());
    service.Share({dir / "a.zip", "application/zip"});
    // Overwrites the file after it was shared. The record must still hold "first", so the bytes
    // have to be read during Share and not when the records are looked at.
    Files::WriteAllText(dir / "a.zip", "replaced by a later export");
    // This file was never written. The share is still recorded, but without bytes.
    service.Share({dir / "gone.png", "image/png"});

    std::vector<Platform::RecordingShareService::Record> records = service.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].item.mimeType, "application/zip");
    ASSERT_TRUE(records[0].bytes);
    EXPECT_EQ(std::string(records[0].bytes->begin(), records[0].bytes->end()), "first");
    EXPECT_EQ(service.Last()->item.file, dir / "gone.png");
    EXPECT_FALSE(service.Last()->bytes);
    service.Clear();
    EXPECT_TRUE(service.Records().empty());
}

TEST(ShareServicesTests, SharedFilesAreRecordedUntilAServiceIsInstalled) {
    // The installed service is shared by the whole process, so the test starts by clearing
    // whatever was set before.
    Platform::Services::SetShareService(nullptr);
    auto recorder = std::dynamic_pointer_cast<Platform::RecordingShareService>(Platform::Services::ShareService());
    ASSERT_TRUE(recorder);
    auto mine = std::make_shared<Platform::RecordingShareService>();
    Platform::Services::SetShareService(mine);
    Platform::Services::ShareService()->Share({"/x.zip", "application/zip"});
    EXPECT_EQ(mine->Records().size(), 1u);
    // The fallback stays alive through this pointer but must get nothing while another service is
    // installed.
    EXPECT_TRUE(recorder->Records().empty());
    Platform::Services::SetShareService(nullptr);
}

} // namespace
