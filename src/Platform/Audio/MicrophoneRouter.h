#pragma once
// The platform's microphone capture as the application installs it (MultiplatformMicrophone::
// SetPlatform): the machine's microphones (the system back end, normally SDL), then the extra
// devices of the program, each a back end of its own with one device: "Simulated room", and every
// recording the user pointed the application at. The device list is the system's devices followed
// by the extra ones; the empty name (the system default) and every name that is not an extra
// device go to the system back end.
//
// Frame loop only.
#include "Vorlen/Input/IMicrophone.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform::Audio {

class MicrophoneRouter : public Vorlen::Input::IMicrophone {
public:
    // `system` may be null (no machine microphones).
    explicit MicrophoneRouter(std::shared_ptr<Vorlen::Input::IMicrophone> system);

    // Adds a back end whose devices are listed after the system's; a device of the same name as
    // one added before replaces it (a capture running on the old one is ended first).
    void Add(std::shared_ptr<Vorlen::Input::IMicrophone> microphone);
    // Removes the extra device of that name (ending its capture); false when there is none.
    bool Remove(const std::string& deviceName);

    // The microphone to use while the user has chosen none: the system default ("") when the system
    // back end has a capture device, else `fallback` when it is one of the extra devices (the
    // simulated room), else "" again. A system that cannot list its devices counts as having none.
    std::string AutomaticDevice(const std::string& fallback);

    std::vector<std::string> GetDevices() override;
    void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) override;
    std::shared_ptr<Vorlen::Input::CaptureBuffer> StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                              int frequency) override;
    int GetPosition(const std::string& deviceName) override;
    bool IsRecording(const std::string& deviceName) override;
    void EndDevice(const std::string& deviceName) override;

private:
    // The back end that serves a device name (null when none does).
    Vorlen::Input::IMicrophone* Serving(const std::string& deviceName);

    std::shared_ptr<Vorlen::Input::IMicrophone> system;
    // Extra devices by name, in the order they were added.
    std::vector<std::pair<std::string, std::shared_ptr<Vorlen::Input::IMicrophone>>> extras;
};

} // namespace Platform::Audio
