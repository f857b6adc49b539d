#pragma once
// One piece of work on the thread pool, as the frame loop sees it: its status and, when it
// threw, the exception. Status and exception are safe to read from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace Platform {

enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };

class BackgroundTask {
public:
    explicit BackgroundTask(std::function<void()> work) : work(std::move(work)) {}

    TaskStatus Status() const { return status.load(std::memory_order_acquire); }
    // Ran to completion, faulted or was cancelled.
    bool IsCompleted() const { return Status() != TaskStatus::Running; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    // The exception the work threw (null unless faulted).
    std::exception_ptr Exception() const;

    // Blocks until the task has completed (tests, shutting down).
    void Wait() const;
    bool WaitFor(std::chrono::milliseconds timeout) const;

    // Runs the work on the calling thread (the pool's workers call it once).
    void Execute();
    // Marks a task that never ran as cancelled (the pool shutting down).
    void Cancel();

private:
    void Finish(TaskStatus final, std::exception_ptr error);

    std::function<void()> work;
    std::atomic<TaskStatus> status{TaskStatus::Running};
    mutable std::mutex mutex;
    mutable std::condition_variable done;
    std::exception_ptr exception;
};

} // namespace Platform
