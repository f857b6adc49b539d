/*
 * Moves samples in and out of a fixed-size array in contiguous runs, each cut where the array
 * ends. Write and Skip share the write position, wrapping it when looping and stopping it at the
 * end otherwise. GetData ignores that position and wraps in both modes.
 */
#include "Vorlen/Input/CaptureBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Input {

CaptureBuffer::CaptureBuffer(int samples, int frequency, bool loop) : frequency(frequency), loop(loop) {
    if (samples < 1) {
        throw std::invalid_argument("samples: a capture buffer holds at least one sample.");
    }
    if (frequency < 1) {
        throw std::invalid_argument("frequency: a capture buffer needs a positive sample rate.");
    }
    // Zero-filled, so places not yet written read as silence.
    data.assign(static_cast<std::size_t>(samples), 0.0f);
}

void CaptureBuffer::GetData(std::span<float> output, int offsetSamples) const {
    const long long length = static_cast<long long>(data.size());
    // The remainder keeps the sign of the offset: with 10 samples, -3 stays -3 and becomes 7
    // below.
    long long start = offsetSamples % length;
    if (start < 0) {
        start += length;
    }
    std::size_t done = 0;
    while (done < output.size()) {
        const std::size_t run = std::min(output.size() - done, static_cast<std::size_t>(length - start));
        std::copy_n(data.begin() + start, run, output.begin() + static_cast<std::ptrdiff_t>(done));
        done += run;
        start = 0;
    }
}

int CaptureBuffer::Write(std::span<const float> samples) {
    const int length = Samples();
    if (!loop) {
        const std::size_t room = static_cast<std::size_t>(length - position);
        const std::size_t taken = std::min(room, samples.size());
        std::copy_n(samples.begin(), taken, data.begin() + position);
        position += static_cast<int>(taken);
        return static_cast<int>(taken);
    }
    // Only the newest Samples() samples survive a write longer than the ring.
    std::span<const float> kept = samples;
    if (kept.size() > static_cast<std::size_t>(length)) {
        const std::size_t skipped = kept.size() - static_cast<std::size_t>(length);
        // Advancing past the dropped samples leaves each kept one where a full write would put it:
        // length 8, position 6 and 11 samples skip 3, start at 1 and end at 1, as (6 + 11) % 8
        // does.
        position = static_cast<int>((position + static_cast<long long>(skipped)) % length);
        kept = kept.subspan(skipped);
    }
    std::size_t done = 0;
    while (done < kept.size()) {
        const std::size_t run = std::min(kept.size() - done, static_cast<std::size_t>(length - position));
        std::copy_n(kept.begin() + static_cast<std::ptrdiff_t>(done), run, data.begin() + position);
        done += run;
        position = static_cast<int>((position + static_cast<long long>(run)) % length);
    }
    return static_cast<int>(samples.size());
}

void CaptureBuffer::Skip(long long count) {
    if (count <= 0) {
        return;
    }
    const int length = Samples();
    if (!loop) {
        position = static_cast<int>(std::min<long long>(length, position + count));
        return;
    }
    // Reducing count first keeps the sum small, so a huge count cannot overflow it.
    position = static_cast<int>((position + count % length) % length);
}

} // namespace Vorlen::Input
