/*
 * Runs queued connection jobs on threads that are started on demand and then reused. enqueue and
 * Work share the queue and the idle count under one mutex, while the jobs themselves run outside
 * it. shutdown lets the workers empty the queue before it joins them.
 */
#include "lanternfig-service/ConnectionThreads.h"

namespace Lanternfig::Service {

ConnectionThreads::~ConnectionThreads() {
    shutdown();
}

void ConnectionThreads::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
        // With one idle thread and one job still queued, a second job makes 1 < 2 and starts
        // another thread.
        if (idle < jobs.size() && threads.size() < maximum) {
            threads.emplace_back([this] { Work(); });
            ++idle; // counted idle until it takes its first job
        }
    }
    available.notify_one();
}

void ConnectionThreads::shutdown() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    available.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void ConnectionThreads::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex);
            available.wait(lock, [&] { return stopping || !jobs.empty(); });
            if (jobs.empty()) {
                --idle;
                return; // stopping, and every accepted connection was served
            }
            job = std::move(jobs.front());
            jobs.pop_front();
            --idle;
        }
        job();
        std::lock_guard lock(mutex);
        ++idle;
    }
}

} // namespace Lanternfig::Service
