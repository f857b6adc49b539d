/*
 * Produces capture samples on demand instead of on an audio thread. StartDevice opens one session
 * that holds the ring, the start time and a count of delivered samples. GetPosition and
 * IsRecording first run CatchUp, which compares that count with the clock and pulls the difference
 * from the derived class through Produce or Discard. Nothing reaches the ring between such calls.
 */
#include "Platform/Audio/ClockedMicrophone.h"

#include <algorithm>

namespace Platform::Audio {

using Vorlen::Input::CaptureBuffer;

namespace {

// Samples made per step while catching up.
constexpr std::size_t chunk = 4096;

} // namespace

ClockedMicrophone::ClockedMicrophone(std::shared_ptr<const IAudioClock> clock)
    : clock(clock ? std::move(clock) : std::make_shared<SteadyAudioClock>()) {}

bool ClockedMicrophone::Names(const std::string& deviceName) const {
    return deviceName.empty() || deviceName == DeviceName();
}

std::vector<std::string> ClockedMicrophone::GetDevices() { return {DeviceName()}; }

std::shared_ptr<CaptureBuffer> ClockedMicrophone::StartDevice(const std::string& deviceName, bool loop, int lengthSec,
                                                             int frequency) {
    if (!Names(deviceName)) {
        return nullptr;
    }
    // Comes before the range checks, so a start that is then refused has still ended the running
    // capture.
    EndDevice(deviceName);
    // The product is formed in 64 bits, which guarantees that the int multiplication for the ring
    // size below cannot overflow.
    if (lengthSec < 1 || frequency < 1 || static_cast<long long>(lengthSec) * frequency > 0x7fffffff) {
        return nullptr;
    }
    if (!Begin(frequency)) {
        return nullptr;
    }
    auto ring = std::make_shared<CaptureBuffer>(lengthSec * frequency, frequency, loop);
    session = Session{ring, clock->Now(), 0};
    return ring;
}

void ClockedMicrophone::CatchUp() {
    Session& s = *session;
    CaptureBuffer& ring = *s.ring;
    // Counted from the session's start rather than from the last call, so rounding does not add up
    // over many calls.
    const long long due = SamplesIn(clock->Now() - s.start, ring.Frequency());
    long long pending = due - s.delivered;
    if (pending <= 0) {
        return;
    }
    if (!ring.Loop()) {
        pending = std::min<long long>(pending, ring.Samples() - ring.Position());
    }
    const long long length = ring.Samples();
    // Only a looping ring gets here, since the clamp above keeps the others within their free
    // room. With a ring of 48000 and 120000 pending, 72000 are skipped and 48000 written.
    if (pending > length) {
        const long long skipped = pending - length;
        Discard(skipped);
        ring.Skip(skipped);
        s.delivered += skipped;
        pending = length;
    }
    scratch.resize(chunk);
    while (pending > 0) {
        const std::size_t run = static_cast<std::size_t>(std::min<long long>(pending, static_cast<long long>(chunk)));
        std::span<float> part(scratch.data(), run);
        Produce(part);
        ring.Write(part);
        s.delivered += static_cast<long long>(run);
        pending -= static_cast<long long>(run);
    }
}

int ClockedMicrophone::GetPosition(const std::string& deviceName) {
    if (!session || !Names(deviceName)) {
        return 0;
    }
    CatchUp();
    return session->ring->Position();
}

bool ClockedMicrophone::IsRecording(const std::string& deviceName) {
    if (!session || !Names(deviceName)) {
        return false;
    }
    CatchUp();
    return !session->ring->Full();
}

void ClockedMicrophone::EndDevice(const std::string& deviceName) {
    if (!session || !Names(deviceName)) {
        return;
    }
    // Cleared before Finish, so an override of Finish already sees Delivered() as 0.
    session.reset();
    Finish();
}

} // namespace Platform::Audio
