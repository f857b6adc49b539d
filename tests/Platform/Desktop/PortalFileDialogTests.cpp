/*
 * Checks what a file request comes to when the portal is missing, silent, or answering as
 * scripted. Each test names the session it needs: one without a bus, or a bare bus on which a
 * FakePortal may take the portal's name. Requests go in through a callback and the test then polls
 * like a frame loop, since an answer is delivered only by Poll(). The outcome is checked on the
 * application's side, and for the scripted portal also in the fake's log of what was sent over the
 * bus.
 */
#include "Platform/Desktop/DesktopBackends.h"
#include "Platform/Desktop/PortalFileDialog.h"
#include "Platform/FileDialogWithFallback.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/Services.h"

#include "FakePortal.h"
#include "SessionEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Platform::FileDialogOutcome;
using Platform::FileDialogResult;
using Platform::OpenFileRequest;
using Platform::SaveFileRequest;
using Platform::Desktop::PortalFileDialog;

// Two MIME types and an empty last list, so the file name patterns the portal test expects can
// only have been derived from the types.
OpenFileRequest CalibrationRequest() {
    OpenFileRequest request;
    request.title = "Load a calibration file";
    request.filter = {"Calibration files", {"text/plain", "text/frd"}, {}};
    return request;
}

// Polls as the frame loop would until the answer comes, at most `limit`; how long it took.
template <typename Start>
std::optional<FileDialogResult> RunDialog(Platform::IFileDialog& dialog, Start start, std::chrono::milliseconds limit,
                                    std::chrono::milliseconds* took = nullptr) {
    // Stays empty when the limit passes without an answer, so callers assert on it before they
    // look inside.
    std::optional<FileDialogResult> result;
    auto begin = std::chrono::steady_clock::now();
    start([&](const FileDialogResult& r) { result = r; });
    EXPECT_FALSE(result) << "answers come from Poll(), never inside the request";
    while (!result && std::chrono::steady_clock::now() - begin < limit) {
        dialog.Poll();
        std::this_thread::sleep_for(1ms);
    }
    if (took) {
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    }
    return result;
}

std::optional<FileDialogResult> Pick(Platform::IFileDialog& dialog, std::chrono::milliseconds limit = 5s,
                                     std::chrono::milliseconds* took = nullptr) {
    // The title and filter are the same in every call, so tests can compare them with what the
    // portal or the browser received.
    return RunDialog(dialog, [&](Platform::IFileDialog::Callback done) { dialog.PickFile(CalibrationRequest(), done); }, limit, took);
}

// Without a portal: Unavailable within a frame or two, and the in-app browser takes over.
void ExpectNoPortal() {
    PortalFileDialog portal;
    std::chrono::milliseconds took{};
    std::optional<FileDialogResult> result = Pick(portal, 5s, &took);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, FileDialogOutcome::Unavailable);
    EXPECT_FALSE(result->problem.empty());
    // Far below the five seconds allowed: a missing portal has to be noticed, not waited out.
    EXPECT_LT(took, 500ms);
    EXPECT_EQ(portal.PortalState(), PortalFileDialog::State::Unavailable);
    EXPECT_FALSE(portal.Busy());

    // Asked again: the answer is known.
    result = RunDialog(portal, [&](Platform::IFileDialog::Callback done) { portal.SaveFile(SaveFileRequest{}, done); }, 1s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, FileDialogOutcome::Unavailable);

    // The fallback gets a new portal dialog that has not probed yet, so this covers the handover
    // after a first failed probe and not just a known absence.
    auto browser = std::make_shared<Platform::ScriptedFileDialog>();
    browser->AnswerPath("/home/user/cal.txt");
    Platform::FileDialogWithFallback dialog(std::make_shared<PortalFileDialog>(), browser);
    result = Pick(dialog);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, FileDialogOutcome::Chosen);
    EXPECT_EQ(result->path, "/home/user/cal.txt");
    // The browser was asked once, with the request the portal could not serve.
    ASSERT_EQ(browser->PickRequests().size(), 1u);
    EXPECT_EQ(browser->PickRequests()[0].title, "Load a calibration file");
}

TEST(NoSessionBusPortal, IsUnavailableAndTheBrowserTakesOver) {
    LANTERNFIG_REQUIRE_SESSION("no-bus");
    ExpectNoPortal();
}

TEST(NoSessionBusPortal, TheDesktopBackendsStartWithoutABus) {
    LANTERNFIG_REQUIRE_SESSION("no-bus");
    Platform::Desktop::DesktopBackends desktop = Platform::Desktop::DesktopBackends::Open();
    desktop.Install();
    // Without a bus there is still a store to call, but one that says it does not keep secrets.
    EXPECT_FALSE(Platform::Services::SecureStore()->Remembers());
    std::optional<FileDialogResult> result;
    Platform::Services::FileDialog()->PickFile(CalibrationRequest(), [&](const FileDialogResult& r) { result = r; });
    // The dialog is polled through the backends here, as the application does it, for at most 100
    // turns.
    for (int frame = 0; frame < 100 && !result; ++frame) {
        desktop.Poll();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(result);
    // No browser stands behind the installed dialog in this test, so the portal's own outcome
    // comes through.
    EXPECT_EQ(result->outcome, FileDialogOutcome::Unavailable);
    // The services are reached through static calls and outlast this test, while desktop is local
    // to it. Clearing them keeps a later test in the same process from picking up these backends.
    Platform::Services::SetSecureStore(nullptr);
    Platform::Services::SetFileDialog(nullptr);
    Platform::Services::SetShareService(nullptr);
}

TEST(BareSessionBusPortal, IsUnavailableAndTheBrowserTakesOver) {
    LANTERNFIG_REQUIRE_SESSION("bare-bus");
    ExpectNoPortal();
}

TEST(BareSessionBusPortal, APortalThatNeverAnswersCountsAsAbsentAfterTheProbeTime) {
    LANTERNFIG_REQUIRE_SESSION("bare-bus");
    // The name has an owner here, so finding the name on the bus is not enough to call the portal
    // available.
    DesktopTests::FakePortal hung(true);
    PortalFileDialog portal(300ms);
    std::chrono::milliseconds took{};
    std::optional<FileDialogResult> result = Pick(portal, 5s, &took);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, FileDialogOutcome::Unavailable);
    // The lower bound shows that the dialog did wait for its probe time of 300 ms, with 50 ms of
    // slack for timing. The upper one leaves room for a slow machine but stays well under the
    // limit of 5 s, so a wait that ignored the probe time would fail.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2s);
    EXPECT_NE(portal.Problem()->find("did not answer"), std::string::npos) << *portal.Problem();
}

// Gives each test a fresh fake, with an empty log and no scripted answers.
class FakePortalDialog : public ::testing::Test {
protected:
    void SetUp() override {
        LANTERNFIG_REQUIRE_SESSION("bare-bus");
        // Made here and not in a member initializer, because its constructor needs the bus that
        // the line above asks for.
        fake = std::make_unique<DesktopTests::FakePortal>();
    }
    // Outlives the dialogs, which are locals of the test bodies, so the portal is still there
    // while they shut down.
    std::unique_ptr<DesktopTests::FakePortal> fake;
};

TEST_F(FakePortalDialog, PickingSendsTheFilterAndGivesThePathOfTheChosenUri) {
    // Covers three cases of decoding: %20 is a space, %C2%B0 is the two UTF-8 bytes of the degree
    // sign, and the parentheses stand unescaped.
    fake->Script({0, {"file:///home/user/My%20mic%20(90%C2%B0).txt"}, false});
    PortalFileDialog portal;
    std::optional<FileDialogResult> result = Pick(portal);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, FileDialogOutcome::Chosen) << result->problem;
    EXPECT_EQ(result->path, "/home/user/My mic (90\xC2\xB0).txt");
    EXPECT_EQ(portal.PortalState(), PortalFileDialog::State::Available);

    std::vector<DesktopTests::FakePortal::Call> calls = fake->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "OpenFile");
    EXPECT_EQ(calls[0].title, "Load a calibration file");
    // In the portal's format 1 marks a MIME type and 0 a glob. Globs match by case, so each letter
    // becomes a pair: txt turns into *.[tT][xX][tT], which also finds CAL.TXT.
    EXPECT_EQ(calls[0].filters,
              "[('Calibration files', [(1, 'text/plain'), (1, 'text/frd'), (0, '*.[tT][xX][tT]'), (0, '*.[fF][rR][dD]')])]");
}

TEST_F(FakePortalDialog, SavingProposesTheNameAndFolder) {
    fake->Script({0, {"file:///tmp/chosen/Calibration%20result.zip"}, false});
    PortalFileDialog portal;
    SaveFileRequest request;
    request.title = "Save";
    request.proposedName = "Calibration result.zip";
    request.folder = "/tmp/chosen";
    // The filter is made from the proposed name alone, so the .zip ending is all it has to go on.
    request.filter = Platform::FileFilter::ForFileName(request.proposedName);
    std::optional<FileDialogResult> result =
        RunDialog(portal, [&](Platform::IFileDialog::Callback done) { portal.SaveFile(request, done); }, 5s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, FileDialogOutcome::Chosen) << result->problem;
    EXPECT_EQ(result->path, "/tmp/chosen/Calibration result.zip");

    std::vector<DesktopTests::FakePortal::Call> calls = fake->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, "SaveFile");
    EXPECT_EQ(calls[0].title, "Save");
    EXPECT_EQ(calls[0].currentName, "'Calibration result.zip'");
    // The folder travels as bytes, not as a string. GLib prints a byte array in the b'' form only
    // when it ends in a zero byte, so this also checks the terminator; without it a list of
    // numbers would appear.
    EXPECT_EQ(calls[0].currentFolder, "b'/tmp/chosen'");
    // A glob without a MIME entry, labelled with the plain pattern.
    EXPECT_EQ(calls[0].filters, "[('*.zip', [(0, '*.[zZ][iI][pP]')])]");
}

TEST_F(FakePortalDialog, EveryFileWhenTheFilterAllowsAnyAndNoFilterWhenThereIsNone) {
    // One dialog serves both requests in turn, so the first path belongs to the request for any
    // type and the second to the one without a filter.
    fake->Script({0, {"file:///a.lfm"}, false});
    fake->Script({0, {"file:///b"}, false});
    PortalFileDialog portal;
    OpenFileRequest any;
    any.filter = {"", {"application/octet-stream"}, {}};
    ASSERT_EQ(RunDialog(portal, [&](Platform::IFileDialog::Callback done) { portal.PickFile(any, done); }, 5s)->path, "/a.lfm");
    ASSERT_EQ(RunDialog(portal, [&](Platform::IFileDialog::Callback done) { portal.PickFile(OpenFileRequest{}, done); }, 5s)->path, "/b");
    std::vector<DesktopTests::FakePortal::Call> calls = fake->Calls();
    ASSERT_EQ(calls.size(), 2u);
    // The fake logs an empty text only for a missing key, so the option was left out and not sent
    // as an empty list.
    EXPECT_EQ(calls[0].filters, "");
    EXPECT_EQ(calls[1].filters, "");
}

TEST_F(FakePortalDialog, CancelsFailuresAndForeignUrisAreNoFile) {
    // Taken in this order by the four picks below: cancelled, ended otherwise, a success with a
    // URI that is no local file, and a success with no URI.
    fake->Script({1, {}, false});
    fake->Script({2, {}, false});
    fake->Script({0, {"https://example.org/cal.txt"}, false});
    fake->Script({0, {}, false});
    PortalFileDialog portal;
    std::optional<FileDialogResult> cancelled = Pick(portal);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->outcome, FileDialogOutcome::Cancelled);
    // The GTK chooser reports Escape as a plain failure: no file either.
    std::optional<FileDialogResult> escaped = Pick(portal);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->outcome, FileDialogOutcome::Cancelled);
    std::optional<FileDialogResult> remote = Pick(portal);
    ASSERT_TRUE(remote);
    // Something was chosen but it has no local path, so this is a failure that names the URI,
    // unlike the empty success below, which counts as a cancel.
    EXPECT_EQ(remote->outcome, FileDialogOutcome::Failed);
    EXPECT_NE(remote->problem.find("https://example.org/cal.txt"), std::string::npos) << remote->problem;
    std::optional<FileDialogResult> empty = Pick(portal);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->outcome, FileDialogOutcome::Cancelled);
}

TEST_F(FakePortalDialog, OneDialogAtATimeAndAnOpenOneDoesNotHoldUpTheEnd) {
    // This answer returns a request handle but no Response, so the first dialog stays open for the
    // rest of the test.
    fake->Script({0, {}, true});
    auto portal = std::make_unique<PortalFileDialog>();
    std::optional<FileDialogResult> first;
    std::optional<FileDialogResult> second;
    portal->PickFile(CalibrationRequest(), [&](const FileDialogResult& r) { first = r; });
    // Asked before the first has an answer, and before any poll.
    portal->PickFile(CalibrationRequest(), [&](const FileDialogResult& r) { second = r; });
    // Runs until the first request has reached the fake, which happens on another thread, for at
    // most 200 turns.
    for (int frame = 0; frame < 200 && fake->Calls().empty(); ++frame) {
        portal->Poll();
        std::this_thread::sleep_for(1ms);
    }
    // One more turn, so that the refusal of the second request is delivered even if the loop ended
    // without polling since.
    portal->Poll();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->outcome, FileDialogOutcome::Failed);
    EXPECT_FALSE(first);
    EXPECT_TRUE(portal->Busy());
    // The second request was turned down inside the dialog and never went to the portal.
    EXPECT_EQ(fake->Calls().size(), 1u);

    // The user never closes the dialog; the application quits.
    auto start = std::chrono::steady_clock::now();
    // Destroys the dialog with its request still open. It must neither wait for the Response,
    // which never comes, nor call the first callback on the way out.
    portal.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(first) << "an answer after the end is dropped";
}

} // namespace
