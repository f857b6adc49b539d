#pragma once
// A value handed from a background task to the frame loop: set from any thread, taken once by the
// frame loop (the result field of the sign-in screens).
#include <mutex>
#include <optional>

namespace Lanternfig::UI {

template <typename T>
class PendingValue {
public:
    void Set(T value) {
        std::lock_guard<std::mutex> lock(mutex);
        pending = std::move(value);
    }
    // The waiting value, which is then no longer waiting.
    std::optional<T> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::optional<T> value = std::move(pending);
        pending.reset();
        return value;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        pending.reset();
    }
    bool HasValue() const {
        std::lock_guard<std::mutex> lock(mutex);
        return pending.has_value();
    }

private:
    mutable std::mutex mutex;
    std::optional<T> pending;
};

} // namespace Lanternfig::UI
