#pragma once
// The ring buffer a capture device records into: a fixed number of mono samples at one rate. A
// looping buffer wraps around and overwrites its oldest samples; a buffer that does not loop stops
// taking samples once it is full. Readers take any span with wrap-around, starting anywhere (a
// negative start counts from the end), so a block that straddles the end of the ring comes out
// whole.
//
// Back ends write on the frame loop (inside IMicrophone::GetPosition, as the audio arrives), and the
// block reader reads on the same thread, so the buffer needs no lock.
#include <span>
#include <vector>

namespace Vorlen::Input {

class CaptureBuffer {
public:
    // `samples` >= 1 and `frequency` >= 1; std::invalid_argument otherwise.
    CaptureBuffer(int samples, int frequency, bool loop);

    int Samples() const { return static_cast<int>(data.size()); }
    int Frequency() const { return frequency; }
    bool Loop() const { return loop; }

    // Fills `output` with the samples from `offsetSamples` on (modulo Samples()), wrapping around
    // the end of the ring as often as needed.
    void GetData(std::span<float> output, int offsetSamples) const;

    // The index the next written sample goes to, 0 .. Samples() - 1 (for a full buffer that does
    // not loop, Samples()).
    int Position() const { return position; }
    // Whether a buffer that does not loop has been filled; a looping buffer never is.
    bool Full() const { return !loop && position == Samples(); }
    // Appends samples at the write position, wrapping round a looping ring; a buffer that does not
    // loop keeps what fits. Returns the number of samples taken.
    int Write(std::span<const float> samples);
    // Moves the write position on by `count` samples without writing them: a back end that was
    // not asked for longer than the ring holds skips what would be overwritten anyway, so the
    // position still says how much time has passed. A buffer that does not loop stops at its end.
    void Skip(long long count);

private:
    std::vector<float> data;
    int frequency;
    bool loop;
    int position = 0;
};

} // namespace Vorlen::Input
