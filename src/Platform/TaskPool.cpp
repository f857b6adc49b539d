/*
 * Runs queued work on a fixed set of threads that share one queue and one stop flag under the
 * mutex. Run appends a task and wakes a worker, which takes the front task and executes it with
 * the mutex released. The destructor sets the flag, takes over the queue, cancels what was in it
 * and joins the threads.
 */
#include "Platform/TaskPool.h"

#include <algorithm>

namespace Platform {

TaskPool::TaskPool(unsigned threads) {
    if (threads == 0) {
        // hardware_concurrency may return 0, which the lower bound turns into 2; 16 cores give 8.
        // A count passed by the caller is not capped.
        threads = std::max(2u, std::thread::hardware_concurrency());
        // Background work here is a handful of long operations, not a parallel computation.
        threads = std::min(threads, 8u);
    }
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([this] { Worker(); });
    }
}

TaskPool::~TaskPool() {
    std::deque<std::shared_ptr<BackgroundTask>> never;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        never.swap(queue);
    }
    for (auto& task : never) {
        task->Cancel();
    }
    wake.notify_all();
    for (auto& w : workers) {
        w.join();
    }
}

std::shared_ptr<BackgroundTask> TaskPool::Run(std::function<void()> work) {
    auto task = std::make_shared<BackgroundTask>(std::move(work));
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping) {
            task->Cancel();
            return task;
        }
        queue.push_back(task);
    }
    wake.notify_one();
    return task;
}

void TaskPool::Worker() {
    while (true) {
        std::shared_ptr<BackgroundTask> task;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            // Awake with nothing queued means that the pool is stopping.
            if (queue.empty()) {
                return;
            }
            task = std::move(queue.front());
            queue.pop_front();
        }
        task->Execute();
    }
}

} // namespace Platform
