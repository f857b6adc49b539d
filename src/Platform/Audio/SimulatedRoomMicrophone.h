#pragma once
// The simulated room as a capture device, "Simulated room": pink noise on one loudspeaker of the
// simulated room (Lanternfig::Simulation::RoomSimulator), heard by an ideal microphone close to it
// or at the main listening position, in real time. The measurement screen says which loudspeaker
// and position through ISimulatedCapture before each capture; until it does, and after
// ClearCapture, the room plays the front left loudspeaker of a stereo pair at the listening
// position, for the analyser.
//
// A capture of it through the averager and the spectrum-to-curve conversion reproduces the
// simulator's curve of that loudspeaker and position (without its simulated scatter, which the
// noise brings by itself). The sound is a loop of about 20 seconds (SimulatedRoomAudio), made on a
// worker thread whenever the loudspeaker, the position or the rate changes, so a frame never waits
// for it; until it is ready the device delivers what it played before (silence at first).
//
// Frame loop only, apart from the worker, which shares nothing but its result.
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Platform/Audio/ClockedMicrophone.h"
#include "Platform/SimulatedCapture.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace Platform::Audio {

class SimulatedRoomMicrophone : public ClockedMicrophone, public ISimulatedCapture {
public:
    static constexpr const char* deviceName = "Simulated room";

    // The room of `seed` with the simulator's options; `noiseSeed` chooses the pink noise.
    explicit SimulatedRoomMicrophone(std::uint64_t seed = Lanternfig::Simulation::RoomSimulator::DefaultSeed,
                                     Lanternfig::Simulation::RoomSimulatorOptions options = {},
                                     std::shared_ptr<const IAudioClock> clock = nullptr, std::uint64_t noiseSeed = 1);
    ~SimulatedRoomMicrophone() override;

    const std::string& DeviceName() const override { return name; }
    // Any rate from 8000 Hz on.
    void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) override;

    void SetCapture(std::span<const Vorlen::Channels::ReferenceChannel> channels, int position, bool nearField) override;
    void ClearCapture() override;

    // Whether the device plays the loudspeaker and position asked for (its loop is ready).
    bool Ready();
    // Blocks until the loop for the current request is ready; false when there is nothing to make
    // (no capture running). For tests and tools, never for a frame.
    bool WaitUntilReady();

    const Lanternfig::Simulation::RoomSimulator& Simulator() const { return *simulator; }

protected:
    bool Begin(int frequency) override;
    void Produce(std::span<float> samples) override;
    void Discard(long long count) override;
    void Finish() override;

private:
    struct Subject {
        std::vector<Vorlen::Channels::ReferenceChannel> Channels;
        int Position = 0;
        bool NearField = false;
        int SampleRate = 0;
        bool operator==(const Subject&) const = default;
    };
    // Takes a finished loop and starts the one that is wanted, if any.
    void Poll();

    std::string name = deviceName;
    std::shared_ptr<const Lanternfig::Simulation::RoomSimulator> simulator;
    std::uint64_t noiseSeed;
    Subject wanted;
    std::optional<Subject> playing;
    std::shared_ptr<const std::vector<float>> loop;
    std::size_t next = 0;
    std::optional<Subject> building;
    std::future<std::shared_ptr<const std::vector<float>>> result;
};

} // namespace Platform::Audio
