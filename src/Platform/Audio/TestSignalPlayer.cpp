#include "Platform/Audio/TestSignalPlayer.h"

#include "Platform/Audio/PinkNoise.h"
#include "Platform/Audio/SdlChannelOrder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform::Audio {

using Vorlen::Channels::ReferenceChannel;

namespace {

constexpr int fadeFrames = static_cast<int>(TestSignalPlayer::fadeSeconds * TestSignalPlayer::sampleRate);
constexpr int leadFrames = static_cast<int>(TestSignalPlayer::leadSeconds * TestSignalPlayer::sampleRate);
constexpr int chunkFrames = 1024;

// Raised-cosine fade from 0 (t = 0) to 1 (t = 1).
float Fade(double t) { return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * std::clamp(t, 0.0, 1.0))); }

} // namespace

TestSignalPlayer::TestSignalPlayer(std::string outputDevice, std::uint64_t seed)
    : system(SdlAudioSystem::Acquire()), outputDevice(std::move(outputDevice)) {
    making = std::async(std::launch::async,
                        [seed] { return PinkNoise::Generate(loopLength, sampleRate, seed, levelDbfs); });
}

TestSignalPlayer::~TestSignalPlayer() {
    if (making.valid()) {
        making.wait();
    }
    system->CloseLater(device);
}

const std::vector<float>& TestSignalPlayer::Noise() {
    if (making.valid()) {
        noise = making.get();
    }
    return noise;
}

std::vector<std::string> TestSignalPlayer::OutputDevices() {
    std::vector<std::string> devices;
    if (!system->Available()) {
        return devices;
    }
    system->TryExclusive([&] {
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            if (const char* name = SDL_GetAudioDeviceName(i, 0)) {
                devices.emplace_back(name);
            }
        }
    });
    return devices;
}

bool TestSignalPlayer::Open() {
    if (device != 0) {
        return true;
    }
    if (!system->Available()) {
        lastError = "no sound system: " + system->InitError();
        return false;
    }
    std::string error;
    const bool attempted = system->TryExclusive([&] {
        // Ask for as many channels as the device has: a sound server would otherwise accept more
        // and mix them down, so that a loudspeaker the device lacks would seem reachable.
        int wanted = SdlChannelOrder::maxChannels;
        SDL_AudioSpec preferred{};
        if (outputDevice.empty()) {
            char* name = nullptr;
            if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0 && preferred.channels > 0) {
                wanted = preferred.channels;
            }
            SDL_free(name);
        } else {
            const int count = SDL_GetNumAudioDevices(0);
            for (int i = 0; i < count; ++i) {
                const char* name = SDL_GetAudioDeviceName(i, 0);
                if (name && outputDevice == name && SDL_GetAudioDeviceSpec(i, 0, &preferred) == 0 &&
                    preferred.channels > 0) {
                    wanted = preferred.channels;
                }
            }
        }
        SDL_AudioSpec desired{};
        desired.freq = sampleRate;
        desired.format = AUDIO_F32SYS;
        desired.channels = static_cast<Uint8>(std::clamp(wanted, 1, SdlChannelOrder::maxChannels));
        desired.samples = chunkFrames;
        SDL_AudioSpec obtained{};
        SDL_ClearError();
        device = SDL_OpenAudioDevice(outputDevice.empty() ? nullptr : outputDevice.c_str(), 0, &desired, &obtained,
                                     SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
        if (device == 0) {
            error = SdlAudioSystem::ErrorText("the output device could not be opened");
        } else {
            channels = obtained.channels;
        }
    });
    if (!attempted) {
        lastError = SdlAudioSystem::BusyText();
        return false;
    }
    if (device == 0) {
        lastError = error;
        return false;
    }
    lastError.clear();
    return true;
}

std::vector<ReferenceChannel> TestSignalPlayer::Unreachable(std::span<const ReferenceChannel> layout) {
    if (!Open()) {
        return SdlChannelOrder::Unreachable(layout, 0);
    }
    return SdlChannelOrder::Unreachable(layout, channels);
}

bool TestSignalPlayer::Start(std::span<const ReferenceChannel> layout, int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= layout.size()) {
        lastError = "the layout has no loudspeaker at that position";
        return false;
    }
    if (!Open()) {
        return false;
    }
    const std::optional<int> found = SdlChannelOrder::Slot(layout[static_cast<std::size_t>(position)], channels, layout);
    if (!found) {
        lastError = "the output device (" + std::to_string(channels) + " channels) cannot play the " +
                    Vorlen::Channels::ToString(layout[static_cast<std::size_t>(position)]) + " loudspeaker";
        return false;
    }
    Noise();
    SDL_ClearQueuedAudio(device);
    slot = *found;
    faded = 0;
    state = State::Playing;
    Queue(leadFrames, false);
    SDL_PauseAudioDevice(device, 0);
    lastError.clear();
    return true;
}

void TestSignalPlayer::Stop() {
    if (state != State::Playing) {
        return;
    }
    faded = 0;
    Queue(fadeFrames, true);
    state = State::Stopping;
}

void TestSignalPlayer::Update() {
    if (state == State::Idle) {
        return;
    }
    if (SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED) {
        // The device went away: nothing more to play on it.
        lastError = "the output device stopped";
        system->CloseLater(device);
        device = 0;
        channels = 0;
        state = State::Idle;
        return;
    }
    const auto frameBytes = static_cast<Uint32>(sizeof(float) * static_cast<std::size_t>(channels));
    const int queued = static_cast<int>(SDL_GetQueuedAudioSize(device) / frameBytes);
    if (state == State::Playing) {
        if (queued < leadFrames) {
            Queue(leadFrames - queued, false);
        }
    } else if (queued == 0) {
        SDL_PauseAudioDevice(device, 1);
        state = State::Idle;
    }
}

void TestSignalPlayer::Queue(int frames, bool fadeOut) {
    if (frames <= 0 || noise.empty()) {
        return;
    }
    const auto width = static_cast<std::size_t>(channels);
    interleaved.assign(static_cast<std::size_t>(frames) * width, 0.0f);
    for (int f = 0; f < frames; ++f) {
        float gain = 1.0f;
        if (fadeOut) {
            gain = Fade(1.0 - static_cast<double>(faded) / fadeFrames);
            ++faded;
        } else if (faded < fadeFrames) {
            gain = Fade(static_cast<double>(faded) / fadeFrames);
            ++faded;
        }
        interleaved[static_cast<std::size_t>(f) * width + static_cast<std::size_t>(slot)] = noise[next] * gain;
        next = (next + 1) % noise.size();
    }
    SDL_QueueAudio(device, interleaved.data(), static_cast<Uint32>(interleaved.size() * sizeof(float)));
}

} // namespace Platform::Audio
