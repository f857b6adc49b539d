#pragma once
// The test signal of the measurement screen on this computer's sound output: a TestSignalPlayer
// behind the ITestSignal interface that the screens see. Opening an SDL output device can take a
// while (a sound server is asked for a stream), so Open runs the player's Open on a thread of its
// own and the frame loop leaves the player alone until it is done; a Start that comes meanwhile is
// kept and carried out by the first Update after the device is open. The thread is one of SDL's,
// which frees what SDL keeps per thread (its error text) when it ends.
//
// Frame loop only, apart from that one worker.
#include "Platform/Audio/TestSignalPlayer.h"
#include "Platform/TestSignal.h"

#include <atomic>
#include <memory>
#include <optional>

struct SDL_Thread;

namespace Platform::Audio {

class TestSignalOutput : public ITestSignal {
public:
    // `outputDevice` empty: the system's default output.
    explicit TestSignalOutput(std::string outputDevice = {}, std::uint64_t seed = 1);
    // Waits for an open still under way (the worker uses the player).
    ~TestSignalOutput() override;

    void Open() override;
    bool Opening() const override;
    bool IsOpen() const override;
    std::vector<Vorlen::Channels::ReferenceChannel>
    Unreachable(std::span<const Vorlen::Channels::ReferenceChannel> layout) override;
    bool Start(std::span<const Vorlen::Channels::ReferenceChannel> layout, int position) override;
    void Stop() override;
    void Update() override;
    bool Playing() const override;
    std::string LastError() const override;

    // The slot the signal goes to while playing (-1 otherwise, and while opening).
    int Slot() const;

private:
    // Takes the outcome of a finished open; false while it still runs.
    bool Settle();

    // The open under way: the player's Open on the opener thread, which sets done last.
    struct OpenJob {
        TestSignalPlayer* player = nullptr;
        bool result = false;
        std::atomic<bool> done{false};
    };
    static int RunOpen(void* job);

    TestSignalPlayer player;
    std::unique_ptr<OpenJob> opening;
    SDL_Thread* opener = nullptr;
    struct PendingStart {
        std::vector<Vorlen::Channels::ReferenceChannel> layout;
        int position = 0;
    };
    std::optional<PendingStart> pending;
    std::string lastError;
};

} // namespace Platform::Audio
