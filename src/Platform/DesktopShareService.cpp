/*
 * Keeps the last shared item for a panel to show and carries out what the user picks there: saving
 * a copy or opening the folder. Share records the item and raises Requested; SaveAs and
 * OpenContainingFolder start a request on the dialog or the opener and translate its result into
 * an Outcome for the caller's callback. Poll passes the frame tick on to both. The mutex guards
 * only the pending item.
 */
#include "Platform/DesktopShareService.h"

#include "Vorlen/Utilities/Files.h"

#include <stdexcept>
#include <system_error>

namespace Platform {

namespace fs = std::filesystem;

DesktopShareService::DesktopShareService(std::shared_ptr<IFileDialog> dialog_, std::shared_ptr<IDesktopOpener> opener_)
    : dialog(std::move(dialog_)), opener(std::move(opener_)) {
    if (!dialog || !opener) {
        throw std::invalid_argument("dialog, opener: both are required");
    }
}

void DesktopShareService::Share(const SharedItem& item) {
    {
        // The lock ends with this block, before the event is raised, so a listener can call
        // Pending() or Dismiss() without deadlocking.
        std::lock_guard lock(mutex);
        pending = item;
    }
    Requested.Raise(item);
}

std::optional<SharedItem> DesktopShareService::Pending() const {
    std::lock_guard lock(mutex);
    return pending;
}

void DesktopShareService::Dismiss() {
    std::lock_guard lock(mutex);
    pending.reset();
}

// Works on the path text alone, so links are not resolved and the file need not exist. In /home/u,
// "out/../a.zip" becomes "/home/u/a.zip"; if the current folder cannot be determined, the path is
// only tidied.
std::string DesktopShareService::FullPath(const SharedItem& item) {
    std::error_code error;
    fs::path absolute = fs::absolute(item.file, error);
    return (error ? item.file : absolute).lexically_normal().string();
}

void DesktopShareService::SaveAs(const SharedItem& item, Callback done) {
    SaveFileRequest request;
    request.proposedName = item.file.filename().string();
    request.filter = FileFilter::ForFileName(request.proposedName);
    // application/octet-stream means just "some bytes", so it would add nothing useful to the
    // filter.
    if (!item.mimeType.empty() && item.mimeType != "application/octet-stream") {
        request.filter.mimeTypes.push_back(item.mimeType);
    }
    fs::path source = item.file;
    // The callback captures its own copies and neither `item` nor `this`, so it does not depend on
    // either still existing when the answer comes.
    dialog->SaveFile(request, [source, done = std::move(done)](const FileDialogResult& result) {
        // An Outcome starts as Failed, which is why the unavailable and failed cases set only a
        // message.
        Outcome outcome;
        switch (result.outcome) {
        case FileDialogOutcome::Cancelled:
            outcome.kind = Outcome::Kind::Cancelled;
            break;
        case FileDialogOutcome::Unavailable:
            outcome.message = "No file dialog is available to choose where to save.";
            break;
        case FileDialogOutcome::Failed:
            outcome.message = "The file dialog failed: " + result.problem;
            break;
        case FileDialogOutcome::Chosen: {
            outcome.path = result.path;
            std::error_code error;
            // Compares the files themselves, so another spelling of the path or a link to the
            // source is recognised too. A destination that does not exist yet gives false and goes
            // on to the copy.
            if (fs::equivalent(source, result.path, error)) {
                // Saved onto itself: it is there already, and a copy would read what it replaces.
                outcome.kind = Outcome::Kind::Done;
                break;
            }
            try {
                Vorlen::Utilities::Files::CopyFile(source, result.path);
                outcome.kind = Outcome::Kind::Done;
            } catch (const std::exception& e) {
                // Copy errors become a message here, so they do not escape into the dialog's code
                // that invoked the callback.
                outcome.message = std::string("The file could not be saved: ") + e.what();
            }
            break;
        }
        }
        if (done) {
            done(outcome);
        }
    });
}

void DesktopShareService::OpenContainingFolder(const SharedItem& item, Callback done) {
    // The path is made absolute first because a bare "a.zip" has an empty parent path.
    fs::path folder = fs::path(FullPath(item)).parent_path();
    opener->Open(folder, [folder, done = std::move(done)](const OpenResult& result) {
        Outcome outcome;
        outcome.path = folder;
        outcome.kind = result.opened ? Outcome::Kind::Done : Outcome::Kind::Failed;
        outcome.message = result.problem;
        if (done) {
            done(outcome);
        }
    });
}

void DesktopShareService::Poll() {
    dialog->Poll();
    opener->Poll();
}

} // namespace Platform
