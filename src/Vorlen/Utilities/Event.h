#pragma once
// A multicast listener list. Handlers are added and removed under a mutex and raised on a copy of
// the list, in subscription order, so a handler may unsubscribe itself (or others) while it runs.
#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace Vorlen::Utilities {

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Token = std::size_t;

    // Returns a token that removes this handler again.
    Token Add(Handler handler) {
        std::lock_guard<std::mutex> lock(mutex);
        Token token = ++lastToken;
        handlers.emplace_back(token, std::move(handler));
        return token;
    }

    void Remove(Token token) {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            if (it->first == token) {
                handlers.erase(it);
                return;
            }
        }
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(mutex);
        handlers.clear();
    }

    bool Empty() const {
        std::lock_guard<std::mutex> lock(mutex);
        return handlers.empty();
    }

    void Raise(Args... args) const {
        std::vector<std::pair<Token, Handler>> copy;
        {
            std::lock_guard<std::mutex> lock(mutex);
            copy = handlers;
        }
        for (auto& entry : copy) {
            entry.second(args...);
        }
    }

    void operator()(Args... args) const { Raise(std::forward<Args>(args)...); }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<Token, Handler>> handlers;
    Token lastToken = 0;
};

} // namespace Vorlen::Utilities
