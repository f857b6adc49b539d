/*
 * Picks a back end by device name and forwards the capture call to it under the same name. Add and
 * Remove maintain the list of named extras, and Serving consults that list on every call, falling
 * back to the system back end. No capture state is kept here, so a change to the list takes effect
 * with the next call.
 */
#include "Platform/Audio/MicrophoneRouter.h"

#include <algorithm>

namespace Platform::Audio {

using Vorlen::Input::CaptureBuffer;
using Vorlen::Input::IMicrophone;

MicrophoneRouter::MicrophoneRouter(std::shared_ptr<IMicrophone> system) : system(std::move(system)) {}

void MicrophoneRouter::Add(std::shared_ptr<IMicrophone> microphone) {
    if (!microphone) {
        return;
    }
    // A back end gets one entry per device it lists at this moment; names it gains later are not
    // picked up. Removing first keeps names unique, which lets Serving stop at the first match.
    for (const std::string& name : microphone->GetDevices()) {
        Remove(name);
        extras.emplace_back(name, microphone);
    }
}

bool MicrophoneRouter::Remove(const std::string& deviceName) {
    auto found =
        std::find_if(extras.begin(), extras.end(), [&](const auto& entry) { return entry.first == deviceName; });
    if (found == extras.end()) {
        return false;
    }
    // Must precede the erase, because the entry may hold the last reference to the back end.
    found->second->EndDevice(deviceName);
    extras.erase(found);
    return true;
}

IMicrophone* MicrophoneRouter::Serving(const std::string& deviceName) {
    // The empty name skips the search, because it stands for the system default and not for an
    // extra.
    if (!deviceName.empty()) {
        for (const auto& [name, microphone] : extras) {
            if (name == deviceName) {
                return microphone.get();
            }
        }
    }
    return system.get();
}

std::string MicrophoneRouter::AutomaticDevice(const std::string& fallback) {
    bool systemDevices = false;
    if (system) {
        // A throwing system is treated like one with an empty list, so the choice can still fall
        // to the extra device.
        try {
            systemDevices = !system->GetDevices().empty();
        } catch (const std::exception&) {
            // No permission, no sound server: nothing to capture from.
        }
    }
    if (systemDevices) {
        return {};
    }
    bool offered =
        std::any_of(extras.begin(), extras.end(), [&](const auto& entry) { return entry.first == fallback; });
    return offered ? fallback : std::string();
}

std::vector<std::string> MicrophoneRouter::GetDevices() {
    std::vector<std::string> devices;
    if (system) {
        devices = system->GetDevices();
    }
    for (const auto& entry : extras) {
        devices.push_back(entry.first);
    }
    return devices;
}

void MicrophoneRouter::GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) {
    // Set first so that the caller gets defined values when there is no back end.
    minFreq = 0;
    maxFreq = 0;
    if (IMicrophone* microphone = Serving(deviceName)) {
        microphone->GetDeviceCaps(deviceName, minFreq, maxFreq);
    }
}

std::shared_ptr<CaptureBuffer> MicrophoneRouter::StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                             int frequency) {
    IMicrophone* microphone = Serving(deviceName);
    return microphone ? microphone->StartDevice(deviceName, loop, lengthSec, frequency) : nullptr;
}

int MicrophoneRouter::GetPosition(const std::string& deviceName) {
    IMicrophone* microphone = Serving(deviceName);
    return microphone ? microphone->GetPosition(deviceName) : 0;
}

bool MicrophoneRouter::IsRecording(const std::string& deviceName) {
    IMicrophone* microphone = Serving(deviceName);
    return microphone && microphone->IsRecording(deviceName);
}

void MicrophoneRouter::EndDevice(const std::string& deviceName) {
    if (IMicrophone* microphone = Serving(deviceName)) {
        microphone->EndDevice(deviceName);
    }
}

} // namespace Platform::Audio
