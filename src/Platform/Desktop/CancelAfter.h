#pragma once
// Cancels a GCancellable when a time limit has passed, from a thread of its own: the blocking
// libsecret calls run their own main loop, and a keyring that waits for its unlock prompt would
// otherwise keep the frame loop waiting for as long as the prompt stays open.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Platform::Desktop {

class CancelAfter {
public:
    CancelAfter(GCancellable* cancellable, std::chrono::milliseconds limit);
    // Stops the watch; the call it guarded has returned.
    ~CancelAfter();
    CancelAfter(const CancelAfter&) = delete;
    CancelAfter& operator=(const CancelAfter&) = delete;

    // Whether the limit passed and the call was cancelled.
    bool Fired() const;

private:
    GCancellable* cancellable;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool fired = false;
    std::thread watcher;
};

} // namespace Platform::Desktop
