#pragma once
// A capture back end for tests: devices, rate range and accepted rates as the test sets them, every
// call recorded, and audio that arrives only when the test says so (Record), so a test controls
// exactly where the write position is. The samples are a function of their index since the
// capture started (by default the index itself, exact in a float up to 2^24), so any block can be
// checked against the samples it must hold.
#include "Vorlen/Input/IMicrophone.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

class FakeMicrophone : public Vorlen::Input::IMicrophone {
public:
    std::vector<std::string> devices = {"Fake"};
    int minFreq = 0;
    int maxFreq = 0;
    // Rates StartDevice accepts; empty: every rate.
    std::set<int> acceptedRates;
    // Names StartDevice refuses.
    std::set<std::string> missing;
    // The device stops recording (as if unplugged) while this is set.
    bool gone = false;
    // GetDevices throws (no permission, no sound server) while this is set.
    bool failListing = false;
    std::function<float(long long)> signal = [](long long n) { return static_cast<float>(n); };

    // What happened.
    std::vector<int> startRates;
    std::vector<std::string> started;
    std::vector<std::string> ended;
    int capsQueries = 0;

    // `count` more samples arrive before the next GetPosition.
    void Record(long long count) { pending += count; }
    long long Recorded() const { return written; }
    bool Running() const { return ring != nullptr; }
    const std::string& Device() const { return device; }
    // The samples from index `first` on, as the signal defines them.
    std::vector<float> Expected(long long first, int count) const {
        std::vector<float> samples(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            samples[static_cast<std::size_t>(i)] = signal(first + i);
        }
        return samples;
    }

    std::vector<std::string> GetDevices() override {
        if (failListing) {
            throw std::runtime_error("the devices cannot be listed");
        }
        return devices;
    }
    void GetDeviceCaps(const std::string&, int& low, int& high) override {
        ++capsQueries;
        low = minFreq;
        high = maxFreq;
    }
    std::shared_ptr<Vorlen::Input::CaptureBuffer> StartDevice(const std::string& name, bool loop, int lengthSec,
                                                              int frequency) override {
        startRates.push_back(frequency);
        if (missing.count(name) || gone || (!acceptedRates.empty() && !acceptedRates.count(frequency))) {
            return nullptr;
        }
        started.push_back(name);
        device = name;
        ring = std::make_shared<Vorlen::Input::CaptureBuffer>(lengthSec * frequency, frequency, loop);
        pending = 0;
        written = 0;
        return ring;
    }
    int GetPosition(const std::string& name) override {
        if (!ring || name != device) {
            return 0;
        }
        std::vector<float> samples(static_cast<std::size_t>(pending));
        for (auto& s : samples) {
            s = signal(written++);
        }
        pending = 0;
        ring->Write(samples);
        return ring->Position();
    }
    bool IsRecording(const std::string& name) override { return ring && name == device && !gone; }
    void EndDevice(const std::string& name) override {
        if (ring && name == device) {
            ended.push_back(name);
            ring.reset();
        }
    }

private:
    std::shared_ptr<Vorlen::Input::CaptureBuffer> ring;
    std::string device;
    long long pending = 0;
    long long written = 0;
};

} // namespace TestSupport
