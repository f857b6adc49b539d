#pragma once
// Cuts the audio of one capture device into fixed-size, optionally overlapping blocks. Enabling
// starts capture on `deviceName` into a one-second looping ring (MultiplatformMicrophone); every
// frame, Update hands each block whose start the write position has passed by more than one hop to
// the Callback listeners, in order; disabling stops capture. ForceRead returns the newest block at
// any time.
//
// A block is delivered as soon as all of it has been recorded: once the write position is more
// than blockSize past its start (with overlap 0, one hop), so every block holds blockSize
// consecutive samples of the capture. The ring must hold a block (a rate of at least blockSize
// samples per second). `lastPosition` is never reset, so after a restart the first frames may
// deliver several blocks at once, or none until the position catches up.
//
// Capture that cannot start leaves the reader stopped (Active false) and is tried again every
// frame. A device that stops recording while running (unplugged, its sound server gone) is ended
// and, from the next frame on, started again the same way, so capture comes back by itself when the
// device does.
//
// Everything runs on the frame loop; listeners run synchronously inside Update. The block passed to
// them is the reader's own `frame`, overwritten by the next block and by ForceRead: listeners that
// keep samples copy them.
#include "Vorlen/Input/CaptureBuffer.h"
#include "Vorlen/Input/CapturePlatform.h"
#include "Vorlen/Utilities/Event.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Vorlen::Input {

class InputDeviceBlockReader {
public:
    using AudioBlockDelegate = std::function<void(std::span<const float> samples)>;

    static constexpr int defaultBlockSize = 16384;
    // The rates tried in turn on Android when the requested one does not start, ascending.
    static constexpr std::array<int, 9> fallbackRates = {8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};

    InputDeviceBlockReader() = default;
    // Stops capture when still enabled.
    ~InputDeviceBlockReader();
    InputDeviceBlockReader(const InputDeviceBlockReader&) = delete;
    InputDeviceBlockReader& operator=(const InputDeviceBlockReader&) = delete;

    // The device to capture from (empty: the system default); a change restarts capture at the
    // next Update.
    std::string deviceName;
    // The requested rate; once capture has started, the rate actually used.
    int sampleRate = 48000;
    int blockSize = defaultBlockSize;
    // Samples shared by consecutive blocks: the hop is blockSize - overlap.
    int overlap = 0;
    // Called with every block (blockSize mono samples).
    Utilities::Event<std::span<const float>> Callback;
    // The running capture: a one-second looping ring of sampleRate samples; none while stopped.
    std::shared_ptr<CaptureBuffer> buffer;
    // The block array, reused for every delivery and every ForceRead.
    std::vector<float> frame;
    // The ring index at which the next block starts (negative for a while after a wrap).
    int lastPosition = 0;
    // The device the running capture was started on.
    std::optional<std::string> activeDevice;
    // Whose rules start capture (see CapturePlatform.h).
    CapturePlatform platform = CurrentCapturePlatform;

    // Capture is running.
    bool Active() const { return buffer != nullptr; }
    bool Enabled() const { return enabled; }

    // Enabling starts capture; disabling stops it. Enabling an enabled reader, or disabling a
    // disabled one, does nothing.
    void OnEnable();
    void OnDisable();
    // The per-frame step; does nothing while disabled. std::out_of_range (on `overlap`) when the
    // overlap leaves no positive hop; std::invalid_argument when the device's rate range is empty
    // (its maximum below its minimum).
    void Update();

    // The blockSize samples that end at the write position; zeros while capture is not running.
    // The returned span is `frame`.
    std::span<const float> ForceRead();

private:
    void StartCapture();
    void StopCapture();
    void EnsureFrame();

    bool enabled = false;
};

} // namespace Vorlen::Input
