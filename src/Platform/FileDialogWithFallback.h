#pragma once
// The dialog the application uses: the desktop's chooser first, and where it reports Unavailable
// (no portal on this desktop) the same request goes to the fallback, the application's in-app
// file browser screen, which implements IFileDialog too. Without a fallback the caller gets
// Unavailable. Once the primary has said Unavailable, later requests go straight to the fallback:
// the desktop does not grow a portal while the application runs, and asking again costs a frame.
// The primary's callbacks refer to this object: it lives as long as the backends it joins (the
// application's whole run).
#include "Platform/IFileDialog.h"

#include <memory>
#include <mutex>

namespace Platform {

class FileDialogWithFallback : public IFileDialog {
public:
    explicit FileDialogWithFallback(std::shared_ptr<IFileDialog> primary, std::shared_ptr<IFileDialog> fallback = nullptr);

    // The in-app browser, installed once its screen exists; null removes it.
    void SetFallback(std::shared_ptr<IFileDialog> fallback);
    // Whether the primary has reported Unavailable.
    bool PrimaryUnavailable() const;

    void PickFile(const OpenFileRequest& request, Callback done) override;
    void SaveFile(const SaveFileRequest& request, Callback done) override;
    void Poll() override;
    bool Busy() const override;

private:
    template <typename Request>
    void Start(const Request& request, Callback done);
    std::shared_ptr<IFileDialog> Fallback() const;

    std::shared_ptr<IFileDialog> primary;
    mutable std::mutex mutex;
    std::shared_ptr<IFileDialog> fallback;
    bool primaryUnavailable = false;
};

} // namespace Platform
