#pragma once
// A capture layer for the microphone screen's tests: a fixed device list (or a listing that
// fails, as without the microphone permission), a reader whose newest block is a sine of a chosen
// level, and a record of what the screen asked of it.
#include "Lanternfig/UI/IMicrophoneInput.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace UITest {

class FakeMicrophoneInput : public Lanternfig::UI::IMicrophoneInput {
public:
    std::vector<std::string> devices;
    bool listingFails = false;
    // Whether an enabled reader captures (a device that cannot start does not).
    bool captures = true;
    // The level of the newest block, dBFS (a sine's RMS level).
    double levelDb = -25;
    int listings = 0;
    int enables = 0;
    std::vector<std::string> deviceNames;

    std::vector<std::string> Devices() override {
        ++listings;
        if (listingFails) {
            throw std::runtime_error("no microphone permission");
        }
        return devices;
    }
    std::string DeviceName() const override { return name; }
    void SetDeviceName(const std::string& device) override {
        name = device;
        deviceNames.push_back(device);
    }
    void Enable() override {
        enabled = true;
        ++enables;
    }
    void Disable() override { enabled = false; }
    bool Enabled() const override { return enabled; }
    bool Active() const override { return enabled && captures; }
    std::vector<float> ForceRead() override {
        std::vector<float> block(4800, 0.0f);
        if (!Active()) {
            return block;
        }
        // A sine whose RMS is levelDb: amplitude sqrt(2) x 10^(level / 20); 100 whole periods.
        double amplitude = std::sqrt(2.0) * std::pow(10.0, levelDb / 20);
        for (std::size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 48.0));
        }
        return block;
    }
    void Process() override { ++processed; }
    int processed = 0;

private:
    std::string name;
    bool enabled = false;
};

} // namespace UITest
