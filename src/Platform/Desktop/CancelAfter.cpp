/*
 * A watcher thread sleeps until the limit passes, when it cancels the GCancellable, or until the
 * destructor sets `done`, wakes it and joins it. The object holds its own reference to the
 * cancellable throughout.
 */
#include "Platform/Desktop/CancelAfter.h"

namespace Platform::Desktop {

CancelAfter::CancelAfter(GCancellable* cancellable_, std::chrono::milliseconds limit) : cancellable(cancellable_) {
    g_object_ref(cancellable);
    watcher = std::thread([this, limit] {
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, limit, [this] { return done; })) {
            // Set under the mutex before cancelling, so a caller released by the cancel finds
            // Fired() true.
            fired = true;
            g_cancellable_cancel(cancellable);
        }
    });
}

CancelAfter::~CancelAfter() {
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    wake.notify_all();
    watcher.join();
    g_object_unref(cancellable);
}

bool CancelAfter::Fired() const {
    std::lock_guard lock(mutex);
    return fired;
}

} // namespace Platform::Desktop
