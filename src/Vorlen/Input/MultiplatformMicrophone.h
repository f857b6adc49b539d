#pragma once
// The one entry to microphone capture. Every operation forwards to Override when one is set and to
// the platform's microphone capture otherwise. The application installs its platform back end at
// start-up (SetPlatform); until then, and in programs that install none, there is no capture
// device and nothing starts. Nothing in the system sets Override: it is the seam through which
// other capture back ends (tests, tools) take over.
#include "Vorlen/Input/IMicrophone.h"

#include <memory>
#include <string>
#include <vector>

namespace Vorlen::Input {

class MultiplatformMicrophone {
public:
    static std::shared_ptr<IMicrophone> Override();
    static void SetOverride(std::shared_ptr<IMicrophone> microphone);

    // The platform's microphone capture; a null back end installs the one without devices.
    static std::shared_ptr<IMicrophone> Platform();
    static void SetPlatform(std::shared_ptr<IMicrophone> microphone);

    static std::vector<std::string> devices();
    static void GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq);
    static std::shared_ptr<CaptureBuffer> Start(const std::string& deviceName, bool loop, int lengthSec, int frequency);
    static int GetPosition(const std::string& deviceName);
    static bool IsRecording(const std::string& deviceName);
    static void End(const std::string& deviceName);

private:
    // Override when set, else the platform back end.
    static std::shared_ptr<IMicrophone> Current();
};

} // namespace Vorlen::Input
