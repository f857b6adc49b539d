#pragma once
// A text that background work replaces and the frame loop reads: each assignment replaces the
// whole text, each read sees one whole text, from any thread.
#include <mutex>
#include <string>

namespace Lanternfig::UI {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : text(std::move(text)) {}
    SharedText& operator=(std::string value) {
        std::lock_guard<std::mutex> lock(mutex);
        text = std::move(value);
        return *this;
    }
    std::string Get() const {
        std::lock_guard<std::mutex> lock(mutex);
        return text;
    }
    operator std::string() const { return Get(); }

private:
    mutable std::mutex mutex;
    std::string text;
};

} // namespace Lanternfig::UI
