#pragma once
// The machine's microphones through SDL2 (PipeWire, PulseAudio or ALSA, whatever SDL finds): the
// device list, a rate range, and capture into the ring buffer. Devices are opened for 32-bit float
// mono at the requested rate (SDL converts from what the hardware gives) and read without a
// callback: every GetPosition takes what SDL has queued since the last call and writes it into the
// ring, so the write position advances as audio arrives.
//
// Failures never hang or crash: with no sound system, no device, or an unknown name, capture does
// not start (StartDevice gives none, LastError says why) and the block reader tries again on later
// frames. A device that goes away while capturing, or that stops delivering audio for longer than
// the stall time-out, no longer counts as recording, so the reader ends it and starts again.
// Devices are closed on SDL's closer thread (SdlAudioSystem), never on the frame loop.
//
// Frame loop only.
#include "Platform/Audio/SdlAudioSystem.h"
#include "Vorlen/Input/IMicrophone.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Audio {

class SdlMicrophone : public Vorlen::Input::IMicrophone {
public:
    // SDL converts any rate; the range offered is the one that makes sense for a measurement.
    static constexpr int lowestRate = 8000;
    static constexpr int highestRate = 192000;
    static constexpr std::chrono::milliseconds defaultStallTimeout{2000};

    explicit SdlMicrophone(std::chrono::nanoseconds stallTimeout = defaultStallTimeout);
    // Ends every capture (closing happens on the closer thread).
    ~SdlMicrophone() override;

    std::vector<std::string> GetDevices() override;
    void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) override;
    std::shared_ptr<Vorlen::Input::CaptureBuffer> StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                              int frequency) override;
    int GetPosition(const std::string& deviceName) override;
    bool IsRecording(const std::string& deviceName) override;
    void EndDevice(const std::string& deviceName) override;

    // Why the last StartDevice failed (empty after one that succeeded).
    const std::string& LastError() const { return lastError; }
    const SdlAudioSystem& System() const { return *system; }

private:
    struct Session {
        SDL_AudioDeviceID device = 0;
        std::shared_ptr<Vorlen::Input::CaptureBuffer> ring;
        std::chrono::steady_clock::time_point lastAudio;
    };
    // Moves the audio SDL has queued into the ring.
    void Drain(Session& session);

    std::shared_ptr<SdlAudioSystem> system;
    std::chrono::nanoseconds stallTimeout;
    std::map<std::string, Session> sessions;
    std::vector<std::string> lastDevices;
    std::vector<float> scratch;
    std::string lastError;
};

} // namespace Platform::Audio
