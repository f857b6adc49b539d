#pragma once
// A text waiting to be shown: set from any thread (a progress task), taken once by the frame loop.
#include <mutex>
#include <optional>
#include <string>

namespace Lanternfig::UI {

class PendingText {
public:
    PendingText& operator=(std::string text) {
        std::lock_guard<std::mutex> lock(mutex);
        pending = std::move(text);
        return *this;
    }
    // The waiting text, which is then no longer waiting.
    std::optional<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::optional<std::string> text = std::move(pending);
        pending.reset();
        return text;
    }
    bool HasValue() const {
        std::lock_guard<std::mutex> lock(mutex);
        return pending.has_value();
    }

private:
    mutable std::mutex mutex;
    std::optional<std::string> pending;
};

} // namespace Lanternfig::UI
