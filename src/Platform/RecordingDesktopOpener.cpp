/*
 * Records each target and holds its callback until Poll() delivers the answer.
 */
#include "Platform/RecordingDesktopOpener.h"

namespace Platform {

void RecordingDesktopOpener::Open(const std::filesystem::path& target, Callback done) {
    std::lock_guard lock(mutex);
    opened.push_back(target);
    // The answer is fixed here, at request time: a later SetResult() does not alter requests
    // already waiting.
    waiting.emplace_back(std::move(done), result);
}

void RecordingDesktopOpener::Poll() {
    // Callbacks run after the lock is released, so one may call Open() again; that request waits
    // for the next Poll().
    std::vector<std::pair<Callback, OpenResult>> finished;
    {
        std::lock_guard lock(mutex);
        finished.swap(waiting);
    }
    for (auto& [done, answer] : finished) {
        if (done) {
            done(answer);
        }
    }
}

void RecordingDesktopOpener::SetResult(OpenResult answer) {
    std::lock_guard lock(mutex);
    result = std::move(answer);
}

std::vector<std::filesystem::path> RecordingDesktopOpener::Opened() const {
    std::lock_guard lock(mutex);
    return opened;
}

} // namespace Platform
