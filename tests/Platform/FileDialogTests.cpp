/*
 * Checks how file dialogs deliver their answers, using scripted dialogs that hand out queued
 * results instead of showing a window. A request only starts a dialog; its callback gets the
 * result from a later Poll, so the tests alternate requests and polls and then look at the
 * collected results. The same scripted dialogs stand in for both sides of the fallback wrapper,
 * where the requests they recorded show which side was asked. The last test covers the dialog
 * shared through Services.
 */
#include "Platform/FileDialogWithFallback.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Platform::FileDialogOutcome;
using Platform::FileDialogResult;
using Platform::FileDialogWithFallback;
using Platform::OpenFileRequest;
using Platform::SaveFileRequest;
using Platform::ScriptedFileDialog;

// Keeps the results in order of arrival, so one collector can serve several requests and also show
// that a callback ran once.
struct Answers {
    std::vector<FileDialogResult> results;
    // The callback holds a pointer to this object, which must therefore stay in place until the
    // callback has run.
    Platform::IFileDialog::Callback Collect() {
        return [this](const FileDialogResult& r) { results.push_back(r); };
    }
};

// The title and filter are distinctive values, which later show that a request reached a dialog
// unchanged.
OpenFileRequest CalibrationRequest() {
    OpenFileRequest request;
    request.title = "Load a calibration";
    request.filter = {"Calibration", {"text/plain", "text/frd"}, {}};
    return request;
}

TEST(ScriptedFileDialogTests, AnswersInOrderOnTheNextPollOnly) {
    ScriptedFileDialog dialog;
    dialog.AnswerPath("/tmp/cal.txt");
    dialog.AnswerCancel();
    Answers answers;

    dialog.PickFile(CalibrationRequest(), answers.Collect());
    EXPECT_TRUE(answers.results.empty()) << "never inside the request call";
    EXPECT_TRUE(dialog.Busy());
    dialog.Poll();
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_EQ(answers.results[0].outcome, FileDialogOutcome::Chosen);
    EXPECT_EQ(answers.results[0].path, "/tmp/cal.txt");
    EXPECT_FALSE(dialog.Busy());

    SaveFileRequest save;
    save.proposedName = "x.zip";
    // Picking and saving draw on the same queue, so this request gets the queued cancel.
    dialog.SaveFile(save, answers.Collect());
    dialog.Poll();
    // Nothing queued any more: no dialog.
    dialog.PickFile(CalibrationRequest(), answers.Collect());
    dialog.Poll();
    ASSERT_EQ(answers.results.size(), 3u);
    EXPECT_EQ(answers.results[1].outcome, FileDialogOutcome::Cancelled);
    EXPECT_EQ(answers.results[2].outcome, FileDialogOutcome::Unavailable);

    // Requests are recorded even when no answer was left for them, so both picks are here.
    ASSERT_EQ(dialog.PickRequests().size(), 2u);
    EXPECT_EQ(dialog.PickRequests()[0].title, "Load a calibration");
    EXPECT_EQ(dialog.PickRequests()[0].filter.mimeTypes, (std::vector<std::string>{"text/plain", "text/frd"}));
    ASSERT_EQ(dialog.SaveRequests().size(), 1u);
    EXPECT_EQ(dialog.SaveRequests()[0].proposedName, "x.zip");
}

TEST(ScriptedFileDialogTests, ASecondRequestWhileOneIsOpenFailsAndLeavesTheFirst) {
    ScriptedFileDialog dialog;
    dialog.AnswerPath("/first");
    dialog.AnswerPath("/second");
    Answers first;
    Answers second;
    dialog.PickFile(CalibrationRequest(), first.Collect());
    // The dialog is still busy with the first request. The second caller is told Failed through
    // its own callback, and "/second" stays in the queue.
    dialog.PickFile(CalibrationRequest(), second.Collect());
    dialog.Poll();
    ASSERT_EQ(first.results.size(), 1u);
    EXPECT_EQ(first.results[0].path, "/first");
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_EQ(second.results[0].outcome, FileDialogOutcome::Failed);
    EXPECT_EQ(dialog.PendingAnswers(), 1u) << "the refused request used no answer";
}

TEST(ScriptedFileDialogTests, ACallbackMayStartTheNextRequest) {
    ScriptedFileDialog dialog;
    dialog.AnswerCancel();
    dialog.AnswerPath("/again");
    Answers answers;
    // The first request has to be closed before its callback runs; otherwise the request made
    // inside it would be refused as a second one. The new request is answered by the second Poll.
    dialog.PickFile(CalibrationRequest(), [&](const FileDialogResult& r) {
        answers.results.push_back(r);
        dialog.PickFile(CalibrationRequest(), answers.Collect());
    });
    dialog.Poll();
    dialog.Poll();
    ASSERT_EQ(answers.results.size(), 2u);
    EXPECT_EQ(answers.results[1].path, "/again");
}

TEST(FileDialogWithFallbackTests, TheFallbackGetsTheSameRequestOnceThePrimaryIsUnavailable) {
    auto portal = std::make_shared<ScriptedFileDialog>();
    auto browser = std::make_shared<ScriptedFileDialog>();
    // Only the portal is scripted to be unavailable. The browser has two answers, one for the
    // request handed over and one for the request that goes to it directly.
    portal->AnswerUnavailable();
    browser->AnswerPath("/home/u/cal.txt");
    browser->AnswerPath("/home/u/second.txt");
    FileDialogWithFallback dialog(portal, browser);
    Answers answers;

    dialog.PickFile(CalibrationRequest(), answers.Collect());
    EXPECT_TRUE(dialog.Busy());
    // One Poll is enough for the portal to give up and the browser to answer. The caller gets a
    // single result and does not see the Unavailable in between.
    dialog.Poll();
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_EQ(answers.results[0].outcome, FileDialogOutcome::Chosen);
    EXPECT_EQ(answers.results[0].path, "/home/u/cal.txt");
    EXPECT_TRUE(dialog.PrimaryUnavailable());
    ASSERT_EQ(browser->PickRequests().size(), 1u);
    EXPECT_EQ(browser->PickRequests()[0].title, "Load a calibration");
    EXPECT_EQ(browser->PickRequests()[0].filter.mimeTypes, (std::vector<std::string>{"text/plain", "text/frd"}));

    // Later requests go to the in-app browser directly.
    dialog.PickFile(CalibrationRequest(), answers.Collect());
    dialog.Poll();
    // Still one: after its first Unavailable the portal is not asked again.
    EXPECT_EQ(portal->PickRequests().size(), 1u);
    ASSERT_EQ(answers.results.size(), 2u);
    EXPECT_EQ(answers.results[1].path, "/home/u/second.txt");
}

TEST(FileDialogWithFallbackTests, ThePrimaryAnswersWhenItCanAndUnavailableStandsWithoutAFallback) {
    auto portal = std::make_shared<ScriptedFileDialog>();
    auto browser = std::make_shared<ScriptedFileDialog>();
    portal->AnswerCancel();
    portal->AnswerUnavailable();
    // No fallback yet; the browser made above is attached further down.
    FileDialogWithFallback dialog(portal);
    Answers answers;

    dialog.SaveFile(SaveFileRequest{}, answers.Collect());
    dialog.Poll();
    dialog.SaveFile(SaveFileRequest{}, answers.Collect());
    dialog.Poll();
    ASSERT_EQ(answers.results.size(), 2u);
    // A cancel is a real answer from the user, so it is passed on and does not mark the primary as
    // unavailable. Only the second answer does that.
    EXPECT_EQ(answers.results[0].outcome, FileDialogOutcome::Cancelled);
    EXPECT_EQ(answers.results[1].outcome, FileDialogOutcome::Unavailable);
    EXPECT_TRUE(dialog.PrimaryUnavailable());

    // The browser screen registers itself later.
    browser->AnswerPath("/late.zip");
    // A fallback set after the primary was found unavailable serves the next request at once. The
    // portal's count stays at the two earlier saves.
    dialog.SetFallback(browser);
    dialog.SaveFile(SaveFileRequest{}, answers.Collect());
    dialog.Poll();
    ASSERT_EQ(answers.results.size(), 3u);
    EXPECT_EQ(answers.results[2].path, "/late.zip");
    EXPECT_EQ(portal->SaveRequests().size(), 2u);
}

TEST(FileDialogServicesTests, TheDialogInForceAnswersUnavailableUntilOneIsInstalled) {
    Platform::Services::SetFileDialog(nullptr);
    Answers answers;
    // The request and the poll each fetch the dialog anew, so both calls must reach the same
    // object for the answer to arrive.
    Platform::Services::FileDialog()->PickFile(CalibrationRequest(), answers.Collect());
    Platform::Services::FileDialog()->Poll();
    ASSERT_EQ(answers.results.size(), 1u);
    EXPECT_EQ(answers.results[0].outcome, FileDialogOutcome::Unavailable);

    auto mine = std::make_shared<ScriptedFileDialog>();
    Platform::Services::SetFileDialog(mine);
    EXPECT_EQ(Platform::Services::FileDialog(), mine);
    Platform::Services::SetFileDialog(nullptr);
    EXPECT_NE(Platform::Services::FileDialog(), mine);
}

} // namespace
