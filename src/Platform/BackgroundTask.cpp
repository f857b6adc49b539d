/*
 * Runs one callable and publishes how it ended. Execute and Cancel both go through Finish, which
 * records the outcome and wakes the threads blocked in Wait or WaitFor.
 */
#include "Platform/BackgroundTask.h"

namespace Platform {

std::exception_ptr BackgroundTask::Exception() const {
    std::lock_guard<std::mutex> lock(mutex);
    return exception;
}

void BackgroundTask::Wait() const {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return IsCompleted(); });
}

bool BackgroundTask::WaitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex);
    return done.wait_for(lock, timeout, [this] { return IsCompleted(); });
}

void BackgroundTask::Execute() {
    try {
        if (work) {
            work();
        }
        Finish(TaskStatus::RanToCompletion, nullptr);
    } catch (...) {
        Finish(TaskStatus::Faulted, std::current_exception());
    }
    work = nullptr;
}

void BackgroundTask::Cancel() {
    Finish(TaskStatus::Canceled, nullptr);
    work = nullptr;
}

void BackgroundTask::Finish(TaskStatus final, std::exception_ptr error) {
    {
        // Storing the status under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep. The exception goes first, so whoever sees Faulted can fetch it.
        std::lock_guard<std::mutex> lock(mutex);
        exception = std::move(error);
        status.store(final, std::memory_order_release);
    }
    done.notify_all();
}

} // namespace Platform
