#pragma once
// The microphones of a scripted session: the simulated room ("Simulated room") on a clock that
// moves only when the session advances it with each frame, so a capture takes as many frames as
// the session chooses and little real time; optionally the machine's own microphones beside it.
// While the object lives it is the process's capture (Vorlen::Input::MultiplatformMicrophone's
// platform back end) and its simulated room (Platform::SimulatedCapture); it puts back what was
// installed before when it goes. Make it before the scene, and give the scene MicrophoneInput().
//
//     Lanternfig::Session::SessionMicrophones microphones;
//     Lanternfig::UI::SceneSettings settings;
//     settings.microphoneInput = microphones.MicrophoneInput();
//     Lanternfig::UI::Scene scene(runtime, settings);
//
// Frame loop only.
#include "Lanternfig/Simulation/RoomSimulator.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace Platform {
class ISimulatedCapture;
}
namespace Platform::Audio {
class ManualAudioClock;
class MicrophoneRouter;
class SimulatedRoomMicrophone;
} // namespace Platform::Audio
namespace Vorlen::Input {
class IMicrophone;
}

namespace Lanternfig::UI {
class IMicrophoneInput;
}

namespace Lanternfig::Session {

class SessionMicrophones {
public:
    // The room of `seed`; its simulated scatter is off (the noise of a capture brings its own).
    // `system`: the machine's microphones listed before the simulated room (null: none).
    explicit SessionMicrophones(std::uint64_t seed = Simulation::RoomSimulator::DefaultSeed,
                                std::shared_ptr<Vorlen::Input::IMicrophone> system = nullptr);
    ~SessionMicrophones();
    SessionMicrophones(const SessionMicrophones&) = delete;
    SessionMicrophones& operator=(const SessionMicrophones&) = delete;

    // The microphone screen's device list and level meter over these microphones.
    std::shared_ptr<UI::IMicrophoneInput> MicrophoneInput() const { return input; }

    // The audio clock moves on by one frame.
    void Advance(double seconds);
    // Blocks until the simulated room plays what the measurement asked for (its sound is made on a
    // worker whenever the loudspeaker or position changes), as a user waits a moment after moving
    // the microphone; returns at once while no capture runs.
    void WaitUntilReady();

    Platform::Audio::SimulatedRoomMicrophone& Room() const { return *room; }
    std::chrono::nanoseconds Now() const;

private:
    std::shared_ptr<Platform::Audio::ManualAudioClock> clock;
    std::shared_ptr<Platform::Audio::SimulatedRoomMicrophone> room;
    std::shared_ptr<Platform::Audio::MicrophoneRouter> router;
    std::shared_ptr<UI::IMicrophoneInput> input;
    std::shared_ptr<Vorlen::Input::IMicrophone> previousPlatform;
    std::shared_ptr<Platform::ISimulatedCapture> previousCapture;
};

} // namespace Lanternfig::Session
