/*
 * Routes each microphone call to one of two process-wide back ends kept in a single mutex-guarded
 * state: the override if one is set, the platform one otherwise. The back end is looked up afresh
 * for every call, so a capture can be polled and ended only while the back end that started it
 * stays current. The lock covers the lookup or the swap alone, not the call into the back end.
 */
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <mutex>

namespace Vorlen::Input {

namespace {

// The platform capture of a program that installed none: no devices, nothing starts.
class NoMicrophone : public IMicrophone {
public:
    std::vector<std::string> GetDevices() override { return {}; }
    void GetDeviceCaps(const std::string&, int& minFreq, int& maxFreq) override {
        minFreq = 0;
        maxFreq = 0;
    }
    std::shared_ptr<CaptureBuffer> StartDevice(const std::string&, bool, int, int) override { return nullptr; }
    int GetPosition(const std::string&) override { return 0; }
    bool IsRecording(const std::string&) override { return false; }
    void EndDevice(const std::string&) override {}
};

struct State {
    std::mutex lock;
    std::shared_ptr<IMicrophone> override;
    std::shared_ptr<IMicrophone> platform = std::make_shared<NoMicrophone>();
};

// Built on the first call, which C++ makes thread-safe, so static initialisers elsewhere can
// already use it.
State& Shared() {
    static State state;
    return state;
}

} // namespace

std::shared_ptr<IMicrophone> MultiplatformMicrophone::Override() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.override;
}

void MultiplatformMicrophone::SetOverride(std::shared_ptr<IMicrophone> microphone) {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    // Null clears the override, and calls go to the platform back end again.
    state.override = std::move(microphone);
}

std::shared_ptr<IMicrophone> MultiplatformMicrophone::Platform() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.platform;
}

void MultiplatformMicrophone::SetPlatform(std::shared_ptr<IMicrophone> microphone) {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    // Null is replaced here so that platform is never null: the forwarding methods dereference
    // what Current() returns without a check.
    state.platform = microphone ? std::move(microphone) : std::make_shared<NoMicrophone>();
}

std::shared_ptr<IMicrophone> MultiplatformMicrophone::Current() {
    State& state = Shared();
    std::lock_guard<std::mutex> guard(state.lock);
    // The returned copy shares ownership, so a back end replaced in the meantime lives on until
    // the call into it has finished.
    return state.override ? state.override : state.platform;
}

std::vector<std::string> MultiplatformMicrophone::devices() { return Current()->GetDevices(); }

void MultiplatformMicrophone::GetDeviceCaps(const std::string& deviceName, int& minFreq, int& maxFreq) {
    Current()->GetDeviceCaps(deviceName, minFreq, maxFreq);
}

std::shared_ptr<CaptureBuffer> MultiplatformMicrophone::Start(const std::string& deviceName, bool loop, int lengthSec,
                                                              int frequency) {
    return Current()->StartDevice(deviceName, loop, lengthSec, frequency);
}

int MultiplatformMicrophone::GetPosition(const std::string& deviceName) { return Current()->GetPosition(deviceName); }

bool MultiplatformMicrophone::IsRecording(const std::string& deviceName) { return Current()->IsRecording(deviceName); }

void MultiplatformMicrophone::End(const std::string& deviceName) { Current()->EndDevice(deviceName); }

} // namespace Vorlen::Input
