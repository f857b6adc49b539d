#pragma once
// The file picker and the save dialog: the desktop's own file chooser where one answers, else the
// application's in-app file browser. Both are asynchronous: a request returns at once and its
// callback runs later, always from Poll() on the frame loop (never inside the request call), so a
// screen handles a picked path the same way whichever backend answered.
#include "Platform/FileFilter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Platform {

struct OpenFileRequest {
    std::string title = "Open";
    FileFilter filter;
};

struct SaveFileRequest {
    std::string title = "Save";
    std::string acceptLabel = "Save";
    // The proposed file name, which the user may change.
    std::string proposedName;
    // The folder the dialog starts in; none lets the backend choose (the last one used, or home).
    std::optional<std::filesystem::path> folder;
    FileFilter filter;
};

enum class FileDialogOutcome {
    // `path` holds the chosen file: an existing file for a picker, the place to write for a save.
    Chosen,
    // The user closed the dialog without a choice.
    Cancelled,
    // This backend cannot show a dialog here (no desktop portal, no display): the caller, or the
    // next backend in line, should offer another way.
    Unavailable,
    // The dialog was shown but failed; `problem` says how.
    Failed,
};

struct FileDialogResult {
    FileDialogOutcome outcome = FileDialogOutcome::Cancelled;
    std::filesystem::path path;
    std::string problem;

    bool Chosen() const { return outcome == FileDialogOutcome::Chosen; }
};

class IFileDialog {
public:
    using Callback = std::function<void(const FileDialogResult&)>;

    virtual ~IFileDialog() = default;
    // One request at a time: a request made while another is open is answered Failed at the next
    // Poll() and leaves the open one alone.
    virtual void PickFile(const OpenFileRequest& request, Callback done) = 0;
    virtual void SaveFile(const SaveFileRequest& request, Callback done) = 0;
    // Delivers finished requests; call it every frame.
    virtual void Poll() = 0;
    virtual bool Busy() const = 0;
};

} // namespace Platform
