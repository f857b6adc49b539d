#pragma once
// The platform file dialog that the in-app file browser screen answers: requests open the screen
// on the next frame, and its answers are delivered at Poll(), as the platform's dialogs deliver
// theirs. Once the screen is gone (the scene ended), every request is answered Unavailable.
#include "Platform/IFileDialog.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Lanternfig::UI::Subscreens {

class FileBrowserScreen;

class FileBrowserDialog : public Platform::IFileDialog, public std::enable_shared_from_this<FileBrowserDialog> {
public:
    explicit FileBrowserDialog(FileBrowserScreen& screen);

    void PickFile(const Platform::OpenFileRequest& request, Callback done) override;
    void SaveFile(const Platform::SaveFileRequest& request, Callback done) override;
    void Poll() override;
    bool Busy() const override;

    // The screen is going away.
    void Detach();
    // The screen's answer to the open request.
    void Finished(const Platform::FileDialogResult& result);

private:
    template <typename Request>
    void Begin(const Request& request, bool saving, Callback done);

    mutable std::mutex mutex;
    FileBrowserScreen* screen;
    // The request the screen is showing (or about to show) and its answer once given.
    std::optional<Callback> open;
    std::optional<Platform::FileDialogResult> answer;
    // Requests answered at once (refused, or no screen).
    std::vector<std::pair<Callback, Platform::FileDialogResult>> immediate;
};

} // namespace Lanternfig::UI::Subscreens
