#pragma once
// The share sheet: where the application hands a finished file (an export archive, a backup, the
// trace logs, the picture of a graph) to the user. On a phone that is the system's share sheet; on
// a desktop it is the share panel of DesktopShareService; in tests a RecordingShareService.
#include <filesystem>
#include <string>

namespace Platform {

struct SharedItem {
    std::filesystem::path file;
    // "application/zip", "image/png", ...
    std::string mimeType;

    bool operator==(const SharedItem&) const = default;
};

class IShareService {
public:
    virtual ~IShareService() = default;
    // Offers the file; returns at once (the user acts on it later, or never). Called on the frame
    // loop.
    virtual void Share(const SharedItem& item) = 0;
};

} // namespace Platform
