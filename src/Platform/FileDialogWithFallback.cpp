/*
 * Both kinds of request run through one template, Start, which picks the backend and reaches the
 * right method through the Issue overloads. The primary's answer comes back through a lambda that
 * forwards it or, on Unavailable, records that and issues the same request again to the fallback.
 * The mutex guards the fallback pointer and the flag; primary is not reassigned after
 * construction, so it is read without the lock.
 */
#include "Platform/FileDialogWithFallback.h"

#include <stdexcept>

namespace Platform {

namespace {

void Issue(IFileDialog& dialog, const OpenFileRequest& request, IFileDialog::Callback done) {
    dialog.PickFile(request, std::move(done));
}

void Issue(IFileDialog& dialog, const SaveFileRequest& request, IFileDialog::Callback done) {
    dialog.SaveFile(request, std::move(done));
}

} // namespace

FileDialogWithFallback::FileDialogWithFallback(std::shared_ptr<IFileDialog> primary_, std::shared_ptr<IFileDialog> fallback_)
    : primary(std::move(primary_)), fallback(std::move(fallback_)) {
    if (!primary) {
        throw std::invalid_argument("primary: a file dialog is required");
    }
}

void FileDialogWithFallback::SetFallback(std::shared_ptr<IFileDialog> replacement) {
    std::lock_guard lock(mutex);
    fallback = std::move(replacement);
}

std::shared_ptr<IFileDialog> FileDialogWithFallback::Fallback() const {
    std::lock_guard lock(mutex);
    // Returns a copy of the pointer, so a dialog in use outside the lock stays alive even if
    // SetFallback replaces it meanwhile.
    return fallback;
}

bool FileDialogWithFallback::PrimaryUnavailable() const {
    std::lock_guard lock(mutex);
    return primaryUnavailable;
}

template <typename Request>
void FileDialogWithFallback::Start(const Request& request, Callback done) {
    if (PrimaryUnavailable()) {
        // With no fallback installed, control drops through to the primary again, so the caller
        // still gets its answer from a backend.
        if (auto second = Fallback()) {
            Issue(*second, request, std::move(done));
            return;
        }
    }
    // The request is copied into the callback: the fallback gets it as the caller made it.
    Issue(*primary, request, [this, request, done = std::move(done)](const FileDialogResult& result) {
        if (result.outcome != FileDialogOutcome::Unavailable) {
            if (done) {
                done(result);
            }
            return;
        }
        {
            // The lock must end with this block: Fallback() takes the same non-recursive mutex and
            // would deadlock.
            std::lock_guard lock(mutex);
            primaryUnavailable = true;
        }
        if (auto second = Fallback()) {
            Issue(*second, request, done);
        } else if (done) {
            done(result);
        }
    });
}

void FileDialogWithFallback::PickFile(const OpenFileRequest& request, Callback done) {
    Start(request, std::move(done));
}

void FileDialogWithFallback::SaveFile(const SaveFileRequest& request, Callback done) {
    Start(request, std::move(done));
}

void FileDialogWithFallback::Poll() {
    primary->Poll();
    // Polled after the primary, so a request handed over in this frame is on its way at once.
    if (auto second = Fallback()) {
        second->Poll();
    }
}

bool FileDialogWithFallback::Busy() const {
    if (primary->Busy()) {
        return true;
    }
    auto second = Fallback();
    return second && second->Busy();
}

} // namespace Platform
