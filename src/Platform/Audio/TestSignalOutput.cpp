#include "Platform/Audio/TestSignalOutput.h"

#include <chrono>

namespace Platform::Audio {

using Vorlen::Channels::ReferenceChannel;

TestSignalOutput::TestSignalOutput(std::string outputDevice, std::uint64_t seed) : player(std::move(outputDevice), seed) {}

TestSignalOutput::~TestSignalOutput() {
    if (opening.valid()) {
        opening.wait();
    }
}

bool TestSignalOutput::Settle() {
    if (!opening.valid()) {
        return true;
    }
    if (opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return false;
    }
    const bool opened = opening.get();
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
    opening = std::async(std::launch::async, [this] { return player.Open(); });
}

bool TestSignalOutput::Opening() const {
    return opening.valid() && opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

bool TestSignalOutput::IsOpen() const {
    return !opening.valid() && player.IsOpen();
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
    return pending.has_value() || (!opening.valid() && player.Playing());
}

std::string TestSignalOutput::LastError() const {
    return lastError;
}

int TestSignalOutput::Slot() const {
    return opening.valid() ? -1 : player.Slot();
}

} // namespace Platform::Audio
