#pragma once
// Plays the measurement's test signal for users without a pink-noise source: pink noise at -20 dBFS
// RMS with short fades in and out, on the output channel of the loudspeaker being measured, through
// an SDL output device. The measurement screen starts it with each capture's countdown (or its start)
// and stops it when the capture ends or the screen is left.
//
// The noise is a prepared periodic loop (PinkNoise), made on a worker thread when the player is
// made. The frame loop (Update) cuts the loop into interleaved frames with the signal in the
// loudspeaker's slot and silence elsewhere, fades applied, and queues about 0.2 s ahead with
// SDL_QueueAudio; SDL's audio thread does nothing but copy from that queue. So Stop is heard after
// the queued lead plus the fade-out. A loudspeaker the device has no slot for (SdlChannelOrder) is
// refused with a message naming it; Unreachable lists all of a layout's before a run starts.
//
// Frame loop only. Nothing blocks: devices are closed on SDL's closer thread, and a device that
// goes away just stops the signal.
#include "Platform/Audio/SdlAudioSystem.h"
#include "Vorlen/Channels/ReferenceChannel.h"

#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Platform::Audio {

class TestSignalPlayer {
public:
    static constexpr double levelDbfs = -20.0;
    static constexpr double fadeSeconds = 0.05;
    static constexpr double leadSeconds = 0.2;
    static constexpr int sampleRate = 48000;
    // The loop: 2^18 samples, about 5.5 s.
    static constexpr int loopLength = 1 << 18;

    // `outputDevice` empty: the system's default output.
    explicit TestSignalPlayer(std::string outputDevice = {}, std::uint64_t seed = 1);
    ~TestSignalPlayer();
    TestSignalPlayer(const TestSignalPlayer&) = delete;
    TestSignalPlayer& operator=(const TestSignalPlayer&) = delete;

    // The output devices SDL lists (the default one has none of its own).
    std::vector<std::string> OutputDevices();

    // Opens the output device if it is not open; false when it cannot (LastError says why).
    bool Open();
    bool IsOpen() const { return device != 0; }
    // Channels of the open device; 0 while closed.
    int DeviceChannels() const { return channels; }
    // The loudspeakers of `layout` the device cannot play to (opens it first; all of them when it
    // cannot be opened).
    std::vector<Vorlen::Channels::ReferenceChannel> Unreachable(std::span<const Vorlen::Channels::ReferenceChannel> layout);

    // Starts the noise, fading in, on the loudspeaker at `position` of `layout` (cutting short
    // whatever still plays). false, with LastError, when the device cannot be opened or has no
    // slot for that loudspeaker.
    bool Start(std::span<const Vorlen::Channels::ReferenceChannel> layout, int position);
    // Fades out; the device falls silent once the queue has played.
    void Stop();
    // The per-frame step: keeps the queue filled, and pauses the device once a stop has played.
    void Update();
    // Signal is queued or sounding.
    bool Playing() const { return state != State::Idle; }
    // The slot the signal goes to while playing; -1 otherwise.
    int Slot() const { return state == State::Idle ? -1 : slot; }
    const std::string& LastError() const { return lastError; }

    // The prepared loop (waits for it the first time).
    const std::vector<float>& Noise();

private:
    enum class State { Idle, Playing, Stopping };
    // Queues `frames` frames of the loop with the fade-in gain (or, fading out, the fade-out gain).
    void Queue(int frames, bool fadeOut);

    std::shared_ptr<SdlAudioSystem> system;
    std::string outputDevice;
    std::future<std::vector<float>> making;
    std::vector<float> noise;
    SDL_AudioDeviceID device = 0;
    int channels = 0;
    State state = State::Idle;
    int slot = -1;
    std::size_t next = 0;
    int faded = 0;
    std::vector<float> interleaved;
    std::string lastError;
};

} // namespace Platform::Audio
