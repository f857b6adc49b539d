#pragma once
// What the microphone screen needs of the capture layer: the names of the capture devices of
// every back end, and one reader that captures from a chosen device and hands out its newest
// samples for the level meter. The scene installs the capture layer's implementation; without one
// the screen lists only the system default and the meter shows that nothing is captured.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace Lanternfig::UI {

class IMicrophoneInput {
public:
    virtual ~IMicrophoneInput() = default;

    // The capture devices, without the system default (the empty name). Throws when they cannot
    // be listed (typically: no microphone permission).
    virtual std::vector<std::string> Devices() = 0;

    // The reader: the device it captures from ("" for the system default; a change restarts the
    // capture), started by Enable and stopped by Disable.
    virtual std::string DeviceName() const = 0;
    virtual void SetDeviceName(const std::string& name) = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool Enabled() const = 0;
    // Capture is running.
    virtual bool Active() const = 0;
    // The newest block of samples (zeros while nothing is captured).
    virtual std::vector<float> ForceRead() = 0;
    // The per-frame work of the reader while it is enabled.
    virtual void Process() = 0;

    // Whether a recording (a WAV file) can be made a capture device, and making it one: the new
    // device's name. Throws with a sentence naming the file when it cannot be used.
    virtual bool CanAddRecording() const { return false; }
    virtual std::string AddRecording(const std::filesystem::path& file) {
        throw std::logic_error("recordings cannot be used as microphones here: " + file.string());
    }
};

} // namespace Lanternfig::UI
