#include "Platform/Audio/TestSignalOutput.h"

#include <SDL.h>

namespace Platform::Audio {

using Vorlen::Channels::ReferenceChannel;

TestSignalOutput::TestSignalOutput(std::string outputDevice, std::uint64_t seed)
    : player(std::move(outputDevice), seed) {}

TestSignalOutput::~TestSignalOutput() {
    if (opener) {
        SDL_WaitThread(opener, nullptr);
    }
}

int TestSignalOutput::RunOpen(void* data) {
    auto* job = static_cast<OpenJob*>(data);
    job->result = job->player->Open();
    job->done.store(true, std::memory_order_release);
    return 0;
}

bool TestSignalOutput::Settle() {
    if (!opening) {
        return true;
    }
    if (!opening->done.load(std::memory_order_acquire)) {
        return false;
    }
    if (opener) {
        SDL_WaitThread(opener, nullptr);
        opener = nullptr;
    }
    const bool opened = opening->result;
    opening.reset();
    lastError = opened ? std::string() : player.LastError();
    if (!opened) {
        pending.reset();
    }
    return true;
}

void TestSignalOutput::Open() {
    if (!Settle() || player.IsOpen()) {
        return;
    }
    opening = std::make_unique<OpenJob>();
    opening->player = &player;
    opener = SDL_CreateThread(&RunOpen, "lanternfig-output-open", opening.get());
    if (!opener) {
        // No thread to be had: open here rather than never.
        RunOpen(opening.get());
    }
}

bool TestSignalOutput::Opening() const {
    return opening && !opening->done.load(std::memory_order_acquire);
}

bool TestSignalOutput::IsOpen() const {
    if (opening) {
        // Finished but not taken yet: the player is the frame loop's again once done is set.
        return opening->done.load(std::memory_order_acquire) && opening->result;
    }
    return player.IsOpen();
}

std::vector<ReferenceChannel> TestSignalOutput::Unreachable(std::span<const ReferenceChannel> layout) {
    if (!Settle() || !player.IsOpen()) {
        return {layout.begin(), layout.end()};
    }
    return player.Unreachable(layout);
}

bool TestSignalOutput::Start(std::span<const ReferenceChannel> layout, int position) {
    if (!Settle()) {
        pending = PendingStart{{layout.begin(), layout.end()}, position};
        return true;
    }
    pending.reset();
    if (!player.IsOpen()) {
        // Not opened yet: open it now and start once it is.
        Open();
        pending = PendingStart{{layout.begin(), layout.end()}, position};
        return true;
    }
    const bool started = player.Start(layout, position);
    lastError = started ? std::string() : player.LastError();
    return started;
}

void TestSignalOutput::Stop() {
    pending.reset();
    if (Settle()) {
        player.Stop();
    }
}

void TestSignalOutput::Update() {
    if (!Settle()) {
        return;
    }
    if (pending) {
        PendingStart start = std::move(*pending);
        pending.reset();
        if (player.IsOpen()) {
            const bool started = player.Start(start.layout, start.position);
            lastError = started ? std::string() : player.LastError();
        }
    }
    player.Update();
    if (!player.Playing() && !player.LastError().empty() && lastError.empty()) {
        // The device went away while playing.
        lastError = player.LastError();
    }
}

bool TestSignalOutput::Playing() const {
    return pending.has_value() || (!opening && player.Playing());
}

std::string TestSignalOutput::LastError() const {
    if (opening && opening->done.load(std::memory_order_acquire) && !opening->result) {
        return player.LastError();
    }
    return lastError;
}

int TestSignalOutput::Slot() const {
    return opening ? -1 : player.Slot();
}

} // namespace Platform::Audio
