#pragma once
// A capture device of one source that plays in real time: a recorded file, the simulated room.
// Once started, the device has delivered as many samples as the clock says have passed; each
// GetPosition writes those not yet written into the ring, so the write position moves exactly as it
// would for a microphone. When nobody asked for longer than the ring holds, only the newest ring's
// worth is made (the rest would be overwritten unread) and the source skips the others.
//
// The device answers to its own name and to the empty name (the default device of a program that
// uses it alone). Frame loop only.
#include "Platform/Audio/AudioClock.h"
#include "Vorlen/Input/IMicrophone.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Audio {

class ClockedMicrophone : public Vorlen::Input::IMicrophone {
public:
    // A null clock means the steady clock.
    explicit ClockedMicrophone(std::shared_ptr<const IAudioClock> clock);

    // The one device's name.
    virtual const std::string& DeviceName() const = 0;

    std::vector<std::string> GetDevices() override;
    std::shared_ptr<Vorlen::Input::CaptureBuffer> StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                              int frequency) override;
    int GetPosition(const std::string& deviceName) override;
    bool IsRecording(const std::string& deviceName) override;
    void EndDevice(const std::string& deviceName) override;

    // Samples the running capture has delivered (written or skipped) since it started; 0 when
    // none runs.
    long long Delivered() const { return session ? session->delivered : 0; }

protected:
    // Whether `deviceName` names this device.
    bool Names(const std::string& deviceName) const;
    // Prepares the source to play from its start at `frequency`; false when it cannot.
    virtual bool Begin(int frequency) = 0;
    // The next samples of the source.
    virtual void Produce(std::span<float> samples) = 0;
    // Passes over `count` samples of the source.
    virtual void Discard(long long count) = 0;
    // The capture ended.
    virtual void Finish() {}

    const IAudioClock& Clock() const { return *clock; }

private:
    struct Session {
        std::shared_ptr<Vorlen::Input::CaptureBuffer> ring;
        std::chrono::nanoseconds start{0};
        long long delivered = 0;
    };
    void CatchUp();

    std::shared_ptr<const IAudioClock> clock;
    std::optional<Session> session;
    std::vector<float> scratch;
};

} // namespace Platform::Audio
