/*
 * Carries one request at a time between callers and the screen: Begin stores the callback in open
 * and posts the screen's opening, Finished or Detach records an answer, and Poll hands it over. A
 * request that cannot be taken goes into immediate and is also answered at Poll, so no callback
 * runs inside PickFile or SaveFile. The mutex guards the data members and is released before the
 * screen's Open or a callback is called.
 */
#include "Lanternfig/UI/Subscreens/FileBrowserDialog.h"

#include "Lanternfig/UI/Subscreens/FileBrowserScreen.h"
#include "Platform/Runtime.h"

#include <type_traits>

namespace Lanternfig::UI::Subscreens {

FileBrowserDialog::FileBrowserDialog(FileBrowserScreen& screen) : screen(&screen) {}

template <typename Request>
void FileBrowserDialog::Begin(const Request& request, bool saving, Callback done) {
    std::lock_guard lock(mutex);
    if (open) {
        immediate.emplace_back(
            std::move(done),
            Platform::FileDialogResult{Platform::FileDialogOutcome::Failed, {}, "another file dialog is open"});
        return;
    }
    if (!screen) {
        immediate.emplace_back(
            std::move(done),
            Platform::FileDialogResult{Platform::FileDialogOutcome::Unavailable, {}, "the file browser is gone"});
        return;
    }
    open = std::move(done);
    answer.reset();
    std::string acceptLabel = "Open";
    std::string proposedName;
    std::optional<std::filesystem::path> folder;
    // Only a save request is read for these fields; for the other type this branch is not
    // compiled.
    if constexpr (std::is_same_v<Request, Platform::SaveFileRequest>) {
        acceptLabel = request.acceptLabel;
        proposedName = request.proposedName;
        folder = request.folder;
    }
    std::weak_ptr<FileBrowserDialog> self = weak_from_this();
    // The screen opens on the frame loop, at the start of the next frame: a request may come from
    // inside another dialog's Poll or a handler in the middle of a navigation.
    screen->GetRuntime().Post(
        [self, saving, title = request.title, acceptLabel, filter = request.filter, proposedName, folder] {
            std::shared_ptr<FileBrowserDialog> dialog = self.lock();
            if (!dialog) {
                return;
            }
            FileBrowserScreen* target;
            {
                // Copied under the lock but used after it: Open may answer at once, which leads to
                // Finished, and locking the same mutex again there would deadlock.
                std::lock_guard lock(dialog->mutex);
                target = dialog->screen;
            }
            if (!target) {
                return;
            }
            target->Open(saving ? FileBrowserScreen::Mode::Save : FileBrowserScreen::Mode::Open, title, acceptLabel,
                         filter, proposedName, folder, [self](const Platform::FileDialogResult& result) {
                             if (std::shared_ptr<FileBrowserDialog> d = self.lock()) {
                                 d->Finished(result);
                             }
                         });
        });
}

void FileBrowserDialog::PickFile(const Platform::OpenFileRequest& request, Callback done) {
    Begin(request, false, std::move(done));
}

void FileBrowserDialog::SaveFile(const Platform::SaveFileRequest& request, Callback done) {
    Begin(request, true, std::move(done));
}

void FileBrowserDialog::Finished(const Platform::FileDialogResult& result) {
    std::lock_guard lock(mutex);
    // Only recorded here; the caller hears of it at Poll. With no request open the result is
    // dropped.
    if (open) {
        answer = result;
    }
}

void FileBrowserDialog::Detach() {
    std::lock_guard lock(mutex);
    screen = nullptr;
    // An answer the screen has already given stands, even if Poll has not delivered it yet.
    if (open && !answer) {
        answer = Platform::FileDialogResult{Platform::FileDialogOutcome::Unavailable, {}, "the file browser is gone"};
    }
}

void FileBrowserDialog::Poll() {
    std::vector<std::pair<Callback, Platform::FileDialogResult>> due;
    {
        std::lock_guard lock(mutex);
        due.swap(immediate);
        if (open && answer) {
            due.emplace_back(std::move(*open), std::move(*answer));
            // Cleared before the callbacks run, so one of them can start a request without being
            // refused.
            open.reset();
            answer.reset();
        }
    }
    // Outside the lock: a callback may start the next request.
    for (auto& [callback, result] : due) {
        if (callback) {
            callback(result);
        }
    }
}

bool FileBrowserDialog::Busy() const {
    // Stays true after the screen has answered, until Poll takes the answer out.
    std::lock_guard lock(mutex);
    return open.has_value();
}

} // namespace Lanternfig::UI::Subscreens
