#include "Platform/Audio/SimulatedRoomMicrophone.h"

#include "Lanternfig/Simulation/RandomStream.h"
#include "Platform/Audio/SimulatedRoomAudio.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace Platform::Audio {

using Vorlen::Channels::ReferenceChannel;

namespace {

constexpr int lowestRate = 8000;

} // namespace

SimulatedRoomMicrophone::SimulatedRoomMicrophone(std::uint64_t seed, Lanternfig::Simulation::RoomSimulatorOptions options,
                                                 std::shared_ptr<const IAudioClock> clock, std::uint64_t noiseSeed)
    : ClockedMicrophone(std::move(clock)),
      simulator(std::make_shared<Lanternfig::Simulation::RoomSimulator>(seed, options)),
      noiseSeed(noiseSeed) {
    ClearCapture();
}

SimulatedRoomMicrophone::~SimulatedRoomMicrophone() {
    // A loop still being made is waited for: the worker holds the simulator.
    if (result.valid()) {
        result.wait();
    }
}

void SimulatedRoomMicrophone::GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) {
    if (!Names(deviceName)) {
        minFreq = 0;
        maxFreq = 0;
        return;
    }
    minFreq = lowestRate;
    maxFreq = 384000;
}

void SimulatedRoomMicrophone::SetCapture(std::span<const ReferenceChannel> channels, int position, bool nearField) {
    if (position < 0 || static_cast<std::size_t>(position) >= channels.size()) {
        throw std::out_of_range("position: the layout has no loudspeaker at that position");
    }
    wanted.Channels.assign(channels.begin(), channels.end());
    wanted.Position = position;
    wanted.NearField = nearField;
    Poll();
}

void SimulatedRoomMicrophone::ClearCapture() {
    wanted.Channels = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};
    wanted.Position = 0;
    wanted.NearField = false;
    Poll();
}

bool SimulatedRoomMicrophone::Begin(int frequency) {
    if (frequency < lowestRate) {
        return false;
    }
    wanted.SampleRate = frequency;
    next = 0;
    Poll();
    return true;
}

void SimulatedRoomMicrophone::Finish() {
    // The loop stays for the next capture at the same rate.
}

void SimulatedRoomMicrophone::Poll() {
    using namespace std::chrono_literals;
    if (result.valid() && result.wait_for(0s) == std::future_status::ready) {
        std::shared_ptr<const std::vector<float>> made = result.get();
        if (building && *building == wanted) {
            loop = std::move(made);
            playing = building;
            next = 0;
        }
        building.reset();
    }
    if (!result.valid() && wanted.SampleRate != 0 && playing != wanted) {
        building = wanted;
        auto room = simulator;
        Subject subject = wanted;
        // Each loudspeaker and position hears noise of its own, as successive captures of a real
        // measurement do.
        const auto channel = static_cast<std::uint32_t>(subject.Channels[static_cast<std::size_t>(subject.Position)]);
        const std::uint64_t key = (static_cast<std::uint64_t>(channel) << 32) |
                                  (static_cast<std::uint64_t>(subject.Position) << 1) | (subject.NearField ? 1u : 0u);
        const std::uint64_t seed = Lanternfig::Simulation::RandomStream::Derive(noiseSeed, key);
        result = std::async(std::launch::async, [room, subject, seed] {
            return std::make_shared<const std::vector<float>>(SimulatedRoomAudio::Build(
                *room, subject.Channels, subject.Position, subject.NearField, subject.SampleRate, seed));
        });
    }
}

bool SimulatedRoomMicrophone::Ready() {
    Poll();
    return playing && *playing == wanted;
}

bool SimulatedRoomMicrophone::WaitUntilReady() {
    while (!Ready()) {
        if (!result.valid()) {
            return false;
        }
        result.wait();
    }
    return true;
}

void SimulatedRoomMicrophone::Produce(std::span<float> samples) {
    Poll();
    if (!loop || playing->SampleRate != wanted.SampleRate) {
        std::fill(samples.begin(), samples.end(), 0.0f);
        return;
    }
    const std::vector<float>& source = *loop;
    std::size_t done = 0;
    while (done < samples.size()) {
        const std::size_t run = std::min(samples.size() - done, source.size() - next);
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(next), run,
                    samples.begin() + static_cast<std::ptrdiff_t>(done));
        done += run;
        next = (next + run) % source.size();
    }
}

void SimulatedRoomMicrophone::Discard(long long count) {
    if (loop) {
        const auto size = static_cast<long long>(loop->size());
        next = static_cast<std::size_t>((static_cast<long long>(next) + count % size) % size);
    }
}

} // namespace Platform::Audio
