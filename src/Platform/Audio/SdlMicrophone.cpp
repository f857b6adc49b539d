/*
 * Captures from SDL devices by polling their queues. StartDevice opens a device and files a
 * session under the requested name; GetPosition and IsRecording move queued audio into that
 * session's ring through Drain, so they must be called regularly for the ring to advance. Opening
 * and listing go through TryExclusive and closing through CloseLater, which keeps a hanging device
 * from blocking the caller.
 */
#include "Platform/Audio/SdlMicrophone.h"

#include <algorithm>

namespace Platform::Audio {

using Vorlen::Input::CaptureBuffer;

namespace {

// Samples per SDL buffer: about 21 ms at 48 kHz.
constexpr Uint16 bufferFrames = 1024;
// Samples taken from SDL's queue per step.
constexpr std::size_t drainChunk = 4096;

} // namespace

SdlMicrophone::SdlMicrophone(std::chrono::nanoseconds stallTimeout)
    : system(SdlAudioSystem::Acquire()), stallTimeout(stallTimeout) {}

// If this holds the last reference to the audio system, releasing it afterwards waits a limited
// time for the closes queued here.
SdlMicrophone::~SdlMicrophone() {
    for (auto& [name, session] : sessions) {
        system->CloseLater(session.device);
    }
    sessions.clear();
}

std::vector<std::string> SdlMicrophone::GetDevices() {
    if (!system->Available()) {
        return {};
    }
    // While a device is being closed the list cannot be read; the last one stands in.
    system->TryExclusive([this] {
        std::vector<std::string> devices;
        const int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count; ++i) {
            if (const char* name = SDL_GetAudioDeviceName(i, 1)) {
                devices.emplace_back(name);
            }
        }
        // Replaced only after a full listing, so a refused attempt leaves the previous list
        // intact.
        lastDevices = std::move(devices);
    });
    return lastDevices;
}

void SdlMicrophone::GetDeviceCaps(const std::string&, int& minFreq, int& maxFreq) {
    minFreq = lowestRate;
    maxFreq = highestRate;
}

std::shared_ptr<CaptureBuffer> SdlMicrophone::StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                         int frequency) {
    // Queues the close of a capture already running under this name. Until that close finishes,
    // the open below is refused with the busy text, and the caller has to start again later.
    EndDevice(deviceName);
    if (!system->Available()) {
        lastError = "no sound system: " + system->InitError();
        return nullptr;
    }
    if (lengthSec < 1 || frequency < lowestRate || frequency > highestRate) {
        lastError = "the capture rate or length is out of range";
        return nullptr;
    }
    SDL_AudioSpec desired{};
    desired.freq = frequency;
    desired.format = AUDIO_F32SYS;
    desired.channels = 1;
    desired.samples = bufferFrames;
    // Without a callback SDL queues the captured audio itself, which is what lets Drain fetch it
    // with SDL_DequeueAudio.
    desired.callback = nullptr;
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device = 0;
    std::string error;
    const bool attempted = system->TryExclusive([&] {
        // No changes allowed: SDL converts whatever the device gives to float mono at this rate.
        SDL_ClearError();
        device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 1, &desired, &obtained, 0);
        if (device == 0) {
            error = SdlAudioSystem::ErrorText("the device could not be opened");
        }
    });
    if (!attempted) {
        lastError = SdlAudioSystem::BusyText();
        return nullptr;
    }
    if (device == 0) {
        lastError = error;
        return nullptr;
    }
    // SDL opens devices paused; no audio is captured before this call.
    SDL_PauseAudioDevice(device, 0);
    auto ring = std::make_shared<CaptureBuffer>(lengthSec * frequency, frequency, loop);
    // Starting the time of last audio at now gives the device the whole stall timeout to deliver
    // its first samples.
    sessions[deviceName] = Session{device, ring, std::chrono::steady_clock::now()};
    lastError.clear();
    return ring;
}

void SdlMicrophone::Drain(Session& session) {
    scratch.resize(drainChunk);
    const Uint32 bytes = static_cast<Uint32>(drainChunk * sizeof(float));
    for (;;) {
        const Uint32 got = SDL_DequeueAudio(session.device, scratch.data(), bytes);
        const std::size_t samples = got / sizeof(float);
        if (samples > 0) {
            session.lastAudio = std::chrono::steady_clock::now();
            session.ring->Write(std::span<const float>(scratch.data(), samples));
        }
        // A short read means the queue is empty. With 10000 samples waiting, the reads give 4096,
        // 4096 and 1808, and the third one ends the loop.
        if (got < bytes) {
            return;
        }
    }
}

int SdlMicrophone::GetPosition(const std::string& deviceName) {
    // Sessions are found by the exact name given to StartDevice, so a capture started with the
    // empty name is not found under the device's real name.
    auto found = sessions.find(deviceName);
    if (found == sessions.end()) {
        return 0;
    }
    Drain(found->second);
    return found->second.ring->Position();
}

bool SdlMicrophone::IsRecording(const std::string& deviceName) {
    auto found = sessions.find(deviceName);
    if (found == sessions.end()) {
        return false;
    }
    Session& session = found->second;
    // Must come before the checks below: it refreshes both the ring's fill and the time of last
    // audio, so audio that waited in the queue during a slow frame is not taken for a stall.
    Drain(session);
    if (session.ring->Full()) {
        return false;
    }
    if (SDL_GetAudioDeviceStatus(session.device) != SDL_AUDIO_PLAYING) {
        return false;
    }
    return std::chrono::steady_clock::now() - session.lastAudio < stallTimeout;
}

void SdlMicrophone::EndDevice(const std::string& deviceName) {
    auto found = sessions.find(deviceName);
    if (found == sessions.end()) {
        return;
    }
    // Only the device's close is deferred; the session goes at once, and a caller that kept the
    // ring can still read it.
    system->CloseLater(found->second.device);
    sessions.erase(found);
}

} // namespace Platform::Audio
