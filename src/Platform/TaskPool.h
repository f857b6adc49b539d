#pragma once
// The thread pool for background work: a few worker threads that run tasks in the order they were
// started. Destroying the pool waits for running tasks and cancels those that never started.
#include "Platform/BackgroundTask.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

class TaskPool {
public:
    // 0 threads: as many as the machine has cores, at least two.
    explicit TaskPool(unsigned threads = 0);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    std::shared_ptr<BackgroundTask> Run(std::function<void()> work);

private:
    void Worker();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<BackgroundTask>> queue;
    std::vector<std::thread> workers;
    bool stopping = false;
};

} // namespace Platform
