/*
 * Keeps the mean of recent frames over a sliding time window. Each frame added is stamped by the
 * clock, summed value by value into a running total and copied to a queue; frames that have left
 * the window are subtracted again. The mean is the total scaled by the queue length.
 */
#include "Vorlen/Utilities/TimeWindowedAverage.h"

namespace Vorlen::Utilities {

TimeWindowedAverage::TimeWindowedAverage(Duration timeSpan, Clock clock)
    : timeSpan(timeSpan), clock(clock ? std::move(clock) : Clock(SteadyNow)) {}

void TimeWindowedAverage::AddFrame(std::span<const float> frame) {
    if (!cache || cache->size() != frame.size()) {
        cache.emplace(frame.size(), 0.0f);
        average.emplace(frame.size(), 0.0f);
        frames.clear();
        spare.clear();
    }
    const TimePoint now = clock();
    std::vector<float>& sum = *cache;
    // The front holds the oldest stamp, so the scan can stop at the first frame still inside the
    // window. One exactly timeSpan old stays.
    while (!frames.empty() && frames.front().time + timeSpan < now) {
        const std::vector<float>& old = frames.front().frame;
        for (std::size_t k = 0; k < sum.size(); ++k) {
            sum[k] -= old[k];
        }
        spare.push_back(std::move(frames.front().frame));
        frames.pop_front();
    }
    for (std::size_t k = 0; k < sum.size(); ++k) {
        sum[k] += frame[k];
    }
    std::vector<float> copy;
    if (!spare.empty()) {
        copy = std::move(spare.back());
        spare.pop_back();
    }
    copy.assign(frame.begin(), frame.end());
    frames.push_back(Entry{now, std::move(copy)});

    // The average may have been replaced or dropped from outside; it always mirrors the sum.
    if (!average || average->size() != sum.size()) {
        average.emplace(sum.size(), 0.0f);
    }
    // The frame just queued makes the count at least one.
    const float scale = 1.0f / static_cast<float>(frames.size());
    std::vector<float>& mean = *average;
    for (std::size_t k = 0; k < sum.size(); ++k) {
        mean[k] = sum[k] * scale;
    }
}

void TimeWindowedAverage::Reset() {
    average.reset();
    cache.reset();
    frames.clear();
    spare.clear();
}

} // namespace Vorlen::Utilities
