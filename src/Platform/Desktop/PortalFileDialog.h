#pragma once
// The desktop's own file chooser through the XDG desktop portal (libportal), the dialog of GNOME,
// KDE and most other desktops, sandboxed or not.
//
// Whether a portal answers is asked once, without a dialog and without blocking: the first request
// sends the question on the session bus and Poll() picks up the answer (a missing bus or portal
// answers within milliseconds; a portal that does not answer at all counts as absent after
// `probeTimeout`). Without a portal every request is answered Unavailable, which the caller (see
// FileDialogWithFallback) turns into the in-app browser.
//
// All GLib work runs on a main context of this object's own, iterated by Poll() on the frame loop,
// so nothing runs on another thread and nothing depends on anyone else iterating GLib's default
// context. The dialog is not tied to the application's window (the portal would need a toolkit's
// window handle for that); the desktop places it on top.
#include "Platform/IFileDialog.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace Platform::Desktop {

class PortalFileDialog : public IFileDialog {
public:
    explicit PortalFileDialog(std::chrono::milliseconds probeTimeout = std::chrono::seconds(3));
    // Closes an open dialog (the portal cancels it) and waits briefly for its answer, which is
    // dropped.
    ~PortalFileDialog() override;
    PortalFileDialog(const PortalFileDialog&) = delete;
    PortalFileDialog& operator=(const PortalFileDialog&) = delete;

    void PickFile(const OpenFileRequest& request, Callback done) override;
    void SaveFile(const SaveFileRequest& request, Callback done) override;
    void Poll() override;
    bool Busy() const override;

    enum class State { Unknown, Probing, Available, Unavailable };
    State PortalState() const;
    // Why the portal is unavailable, or why the last request failed.
    std::optional<std::string> Problem() const;

    // The portal's filter list for a filter: one entry named after it, with its MIME types and a
    // case-insensitive name pattern per extension ("*.[tT][xX][tT]"). For tests and diagnostics.
    static std::string FilterPatternOf(const std::string& extension);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace Platform::Desktop
