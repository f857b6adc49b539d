#pragma once
// The opener of tests: starts nothing, keeps every target, and answers at the next Poll() with the
// result the test set (opened, by default).
#include "Platform/IDesktopOpener.h"

#include <mutex>
#include <utility>
#include <vector>

namespace Platform {

class RecordingDesktopOpener : public IDesktopOpener {
public:
    void Open(const std::filesystem::path& target, Callback done) override;
    void Poll() override;

    // The answer of every later request.
    void SetResult(OpenResult result);
    std::vector<std::filesystem::path> Opened() const;

private:
    mutable std::mutex mutex;
    OpenResult result{true, {}};
    std::vector<std::filesystem::path> opened;
    std::vector<std::pair<Callback, OpenResult>> waiting;
};

} // namespace Platform
