/*
 * Settles a request's result when the request is made and hands it over later: PickFile() and
 * SaveFile() log the request and call Begin(), which parks the callback with its result until
 * Poll() runs it. One request can be open at a time; those made meanwhile are parked as failures.
 * A single mutex guards the answers, the logs and the parked callbacks.
 */
#include "Platform/ScriptedFileDialog.h"

namespace Platform {

void ScriptedFileDialog::Answer(FileDialogResult result) {
    std::lock_guard lock(mutex);
    answers.push_back(std::move(result));
}

void ScriptedFileDialog::AnswerPath(const std::filesystem::path& path) {
    Answer({FileDialogOutcome::Chosen, path, {}});
}

void ScriptedFileDialog::AnswerCancel() {
    Answer({FileDialogOutcome::Cancelled, {}, {}});
}

void ScriptedFileDialog::AnswerUnavailable() {
    Answer({FileDialogOutcome::Unavailable, {}, "no file dialog in this test"});
}

// The caller must hold the mutex, which is not recursive, so Begin() does not lock it again. A
// refused request uses no answer: with two answers queued, two PickFile() calls before a Poll()
// get the first answer and a failure, and PendingAnswers() gives 1.
void ScriptedFileDialog::Begin(Callback done) {
    if (open) {
        refused.emplace_back(std::move(done), FileDialogResult{FileDialogOutcome::Failed, {}, "another file dialog is open"});
        return;
    }
    FileDialogResult result{FileDialogOutcome::Unavailable, {}, "no file dialog in this test"};
    if (!answers.empty()) {
        result = std::move(answers.front());
        answers.pop_front();
    }
    open.emplace(std::move(done), std::move(result));
}

void ScriptedFileDialog::PickFile(const OpenFileRequest& request, Callback done) {
    std::lock_guard lock(mutex);
    pickRequests.push_back(request);
    Begin(std::move(done));
}

void ScriptedFileDialog::SaveFile(const SaveFileRequest& request, Callback done) {
    std::lock_guard lock(mutex);
    saveRequests.push_back(request);
    Begin(std::move(done));
}

void ScriptedFileDialog::Poll() {
    std::optional<std::pair<Callback, FileDialogResult>> finished;
    std::vector<std::pair<Callback, FileDialogResult>> failed;
    {
        std::lock_guard lock(mutex);
        // With open emptied first, a request made inside a callback is accepted and answered by
        // the next Poll().
        finished.swap(open);
        failed.swap(refused);
    }
    // Outside the lock: a callback may start the next request.
    for (auto& [done, result] : failed) {
        if (done) {
            done(result);
        }
    }
    if (finished && finished->first) {
        finished->first(finished->second);
    }
}

bool ScriptedFileDialog::Busy() const {
    std::lock_guard lock(mutex);
    return open.has_value();
}

std::vector<OpenFileRequest> ScriptedFileDialog::PickRequests() const {
    std::lock_guard lock(mutex);
    return pickRequests;
}

std::vector<SaveFileRequest> ScriptedFileDialog::SaveRequests() const {
    std::lock_guard lock(mutex);
    return saveRequests;
}

std::size_t ScriptedFileDialog::PendingAnswers() const {
    std::lock_guard lock(mutex);
    return answers.size();
}

} // namespace Platform
