#pragma once
// The threads connections are served on: one per open connection, up to a maximum, started when
// needed and kept for reuse. A connection that waits for a slow client then holds only a thread of
// its own, never one of the few slots that do the requests' work (see Service), so slow or idle
// clients cannot starve the others. Connections beyond the maximum wait in order.
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Lanternfig::Service {

class ConnectionThreads : public httplib::TaskQueue {
public:
    explicit ConnectionThreads(std::size_t maximum) : maximum(maximum) {}
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void Work();

    std::size_t maximum;
    std::mutex mutex;
    std::condition_variable available;
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    std::size_t idle = 0;
    bool stopping = false;
};

} // namespace Lanternfig::Service
