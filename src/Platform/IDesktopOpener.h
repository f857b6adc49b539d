#pragma once
// Opens a folder (or a file) in the desktop's own program for it: the file manager for a folder.
// Asynchronous like the file dialog: the callback runs from Poll() on the frame loop.
#include <filesystem>
#include <functional>
#include <string>

namespace Platform {

struct OpenResult {
    bool opened = false;
    // Why not, in a sentence for the user.
    std::string problem;
};

class IDesktopOpener {
public:
    using Callback = std::function<void(const OpenResult&)>;

    virtual ~IDesktopOpener() = default;
    virtual void Open(const std::filesystem::path& target, Callback done) = 0;
    // Delivers finished requests; call it every frame.
    virtual void Poll() = 0;
};

} // namespace Platform
