#pragma once
// The long-term average spectrum of a capture: a block reader (Vorlen::Input) delivers
// 16384-sample blocks at half-block steps; each is Hann-windowed and transformed into its 8192
// magnitudes; between StartAveraging and StopAveraging the magnitudes are summed, and
// StopAveraging hands their mean, in decibels, to OnResultAvailable (or reports OnAveragingFailed
// when fewer than framesForResult blocks came in). Every block's own decibel spectrum goes to
// OnIntermediateResult for live display, and ForceRead gives a short spectrum of the newest audio
// for the analyser at any time.
//
// A spectrum of an N-sample block is N/2 values, value k at k * sampleRate / N Hz; a decibel
// spectrum holds 20 log10 of the magnitude, never below -100. The mean is one of linear magnitudes,
// not of powers.
//
// A component of the frame loop: Enable creates the reader and starts capture, Update (every
// frame) follows a change of microphoneDevice and lets the reader deliver what arrived, Disable
// destroys the reader. Blocks, events and ForceRead all run on the frame loop, synchronously; the
// transform cache is a plain FFTCache, so nothing else may transform through plain caches at the
// same time. Every operation is traced but the per-frame and per-block ones (ForceRead, GetFrame,
// ProcessBlock), which would add lines to the trace for as long as capture runs.
#include "Vorlen/Input/InputDeviceBlockReader.h"
#include "Vorlen/Roomcal/Windowing.h"
#include "Vorlen/Utilities/Event.h"
#include "Vorlen/Utilities/FFTCache.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lanternfig {

class WindowAverager {
public:
    // The listener type of the two spectrum events.
    using ProcessSpectrum = std::function<void(const std::vector<float>& spectrum)>;
    // ForceRead transforms this many of the newest samples.
    static constexpr int forceReadLength = 4096;

    WindowAverager() = default;
    ~WindowAverager();
    WindowAverager(const WindowAverager&) = delete;
    WindowAverager& operator=(const WindowAverager&) = delete;

    // The capture device (empty: the system default).
    std::string microphoneDevice;
    // The requested rate; after each block, the rate the reader actually runs at.
    int sampleRate = 48000;
    // The fewest blocks a result needs.
    int framesForResult = 20;
    Vorlen::Roomcal::Window windowFunction = Vorlen::Roomcal::Window::Hann;

    Vorlen::Utilities::Event<> OnAveragingStarted;
    Vorlen::Utilities::Event<> OnAveragingFailed;
    // Each block's decibel spectrum (the array is reused by nobody; listeners may keep a copy).
    Vorlen::Utilities::Event<const std::vector<float>&> OnIntermediateResult;
    // The averaged decibel spectrum.
    Vorlen::Utilities::Event<const std::vector<float>&> OnResultAvailable;

    // Creates the block reader on microphoneDevice at sampleRate with half a block of overlap and
    // starts capture. Enabling an enabled averager does nothing.
    void Enable();
    // Destroys the reader (which stops capture); the averaging state stays as it is.
    void Disable();
    bool Enabled() const { return microphoneReader != nullptr; }
    // The per-frame step: a changed microphoneDevice goes to the reader (which restarts capture),
    // then the reader delivers the blocks that are due. Nothing while disabled.
    void Update();

    // Starts a new average (needs the block size, so normally called while enabled).
    void StartAveraging();
    // Ends the average: OnAveragingFailed when fewer than framesForResult blocks were counted,
    // otherwise OnResultAvailable with the mean in decibels. Either way the average is dropped;
    // called again without a StartAveraging, with enough blocks counted, it finds no average and
    // raises nothing.
    void StopAveraging();
    bool Averaging() const { return average.has_value(); }

    // A decibel spectrum (2048 values) of the newest 4096 samples, independent of averaging; -100
    // everywhere while capture is not running.
    std::vector<float> ForceRead();
    // Windows `samples` in place with windowFunction, transforms it and returns the N/2 magnitudes.
    std::vector<float> GetFrame(std::span<float> samples);
    // The block handler the reader calls: level, spectrum, sum, count, then OnIntermediateResult.
    void ProcessBlock(std::span<const float> block);

    // The reader's block size (16384 unless configured otherwise).
    int BlockSize() const;
    // 20 log10 of the RMS of the last block, dB full scale (minus infinity for silence).
    float LastGain() const { return lastGain; }
    // Blocks processed since the last StartAveraging (counted also while not averaging).
    int AveragedFrames() const { return averagedFrames; }
    // The running reader; null while disabled.
    Vorlen::Input::InputDeviceBlockReader* MicrophoneReader() { return microphoneReader.get(); }

private:
    std::optional<std::vector<float>> average;
    std::vector<float> samples;
    std::unique_ptr<Vorlen::Utilities::FFTCache> cache;
    std::unique_ptr<Vorlen::Input::InputDeviceBlockReader> microphoneReader;
    float lastGain = 0;
    int averagedFrames = 0;
};

} // namespace Lanternfig
