/*
 * Puts a simulated room, driven by a hand-advanced clock, behind the process-wide capture hooks
 * for as long as one object lives. The constructor hands the same room to the router and to the
 * simulated capture, so both act on one clock and one sound source.
 */
#include "Lanternfig/Session/SessionMicrophones.h"

#include "Lanternfig/UI/BlockReaderInput.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/MicrophoneRouter.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Platform/SimulatedCapture.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

namespace Lanternfig::Session {

SessionMicrophones::SessionMicrophones(std::uint64_t seed, std::shared_ptr<Vorlen::Input::IMicrophone> system)
    : clock(std::make_shared<Platform::Audio::ManualAudioClock>()) {
    Simulation::RoomSimulatorOptions options;
    options.MeasurementNoise = 0;
    room = std::make_shared<Platform::Audio::SimulatedRoomMicrophone>(seed, options, clock);
    router = std::make_shared<Platform::Audio::MicrophoneRouter>(std::move(system));
    router->Add(room);
    input = std::make_shared<UI::BlockReaderInput>();
    // Both old values must be read before the Set calls below, or the destructor would reinstall
    // this object's own router and room.
    previousPlatform = Vorlen::Input::MultiplatformMicrophone::Platform();
    previousCapture = Platform::SimulatedCapture::Current();
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(router);
    Platform::SimulatedCapture::SetCurrent(room);
}

// Restores unconditionally, so overlapping instances must end in reverse order of creation.
SessionMicrophones::~SessionMicrophones() {
    Platform::SimulatedCapture::SetCurrent(previousCapture);
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(previousPlatform);
}

void SessionMicrophones::Advance(double seconds) {
    // The cast truncates to whole nanoseconds: 1.0 / 60 advances the clock by 16,666,666 ns,
    // losing under 1 ns per call.
    clock->Advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
}

void SessionMicrophones::WaitUntilReady() {
    room->WaitUntilReady();
}

std::chrono::nanoseconds SessionMicrophones::Now() const {
    return clock->Now();
}

} // namespace Lanternfig::Session
