#pragma once
// The file dialog of tests: it shows nothing and answers each request with the next answer the
// test has queued (a path, a cancel, "unavailable"), at the next Poll(), as a real dialog would
// answer on a later frame. With nothing queued it answers Unavailable, so it is also the dialog in
// force before the application installs one. Every request is kept for the test to read.
#include "Platform/IFileDialog.h"

#include <deque>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace Platform {

class ScriptedFileDialog : public IFileDialog {
public:
    // Queue the answer of a later request.
    void Answer(FileDialogResult result);
    void AnswerPath(const std::filesystem::path& path);
    void AnswerCancel();
    void AnswerUnavailable();

    void PickFile(const OpenFileRequest& request, Callback done) override;
    void SaveFile(const SaveFileRequest& request, Callback done) override;
    void Poll() override;
    bool Busy() const override;

    std::vector<OpenFileRequest> PickRequests() const;
    std::vector<SaveFileRequest> SaveRequests() const;
    // Answers queued but not yet used.
    std::size_t PendingAnswers() const;

private:
    void Begin(Callback done);

    mutable std::mutex mutex;
    std::deque<FileDialogResult> answers;
    std::vector<OpenFileRequest> pickRequests;
    std::vector<SaveFileRequest> saveRequests;
    // The request waiting for the next Poll(), and requests refused because one was open.
    std::optional<std::pair<Callback, FileDialogResult>> open;
    std::vector<std::pair<Callback, FileDialogResult>> refused;
};

} // namespace Platform
