/*
 * Turns microphone blocks into decibel spectra, one per block for live display and one averaged
 * over a run. Enable creates the reader and hooks ProcessBlock to it, and Update has to be called
 * regularly to drive it. Between StartAveraging and StopAveraging, ProcessBlock adds linear
 * spectra to a shared sum, which StopAveraging scales by the frame count and converts. ForceRead
 * gives a spectrum on demand without touching that sum, through the same GetFrame.
 */
#include "Lanternfig/WindowAverager.h"

#include "Lanternfig/Tracer.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"
#include "Vorlen/Utilities/Measurements.h"

#include <algorithm>
#include <cmath>

namespace Lanternfig {

namespace GraphUtils = Vorlen::Roomcal::Utilities::GraphUtils;
namespace Measurements = Vorlen::Utilities::Measurements;
using Vorlen::Input::InputDeviceBlockReader;

// The reader goes first because its callback uses this object's buffers, which must still exist
// while capture stops.
WindowAverager::~WindowAverager() {
    // The reader's destructor stops capture.
    microphoneReader.reset();
}

int WindowAverager::BlockSize() const {
    return microphoneReader ? microphoneReader->blockSize : InputDeviceBlockReader::defaultBlockSize;
}

void WindowAverager::Enable() {
    LANTERNFIG_TRACE();
    if (microphoneReader) {
        return;
    }
    auto reader = std::make_unique<InputDeviceBlockReader>();
    reader->deviceName = microphoneDevice;
    reader->sampleRate = sampleRate;
    reader->overlap = reader->blockSize / 2;
    // The callback holds a bare this pointer, so the reader must not outlive this object.
    reader->Callback.Add([this](std::span<const float> block) { ProcessBlock(block); });
    Tracer::LogInfo("Enabled averaging for {0}.", microphoneDevice);
    // The cache survives Disable and is rebuilt only when the block size differs, since it is made
    // for one transform length.
    if (!cache || cache->Size() != reader->blockSize) {
        cache = std::make_unique<Vorlen::Utilities::FFTCache>(reader->blockSize);
        samples.assign(static_cast<std::size_t>(reader->blockSize), 0.0f);
    }
    // The reader is stored before it starts, so ProcessBlock and BlockSize find it from the first
    // block on.
    microphoneReader = std::move(reader);
    microphoneReader->OnEnable();
}

void WindowAverager::Disable() {
    LANTERNFIG_TRACE();
    // A running average is kept: its sum and count stay, and StopAveraging can still finish it.
    microphoneReader.reset();
}

void WindowAverager::Update() {
    if (!microphoneReader) {
        return;
    }
    // The new name is handed over before the reader's own Update, so that call already sees it.
    if (microphoneReader->deviceName != microphoneDevice) {
        LANTERNFIG_TRACE(microphoneDevice);
        microphoneReader->deviceName = microphoneDevice;
        Tracer::LogInfo("Changed averaging mic to {0}.", microphoneDevice);
    }
    microphoneReader->Update();
}

void WindowAverager::StartAveraging() {
    LANTERNFIG_TRACE();
    OnAveragingStarted.Raise();
    // One sum per spectrum bin, half the block size: 4096 samples need 2048. Starting again during
    // a run discards the earlier sum.
    average.emplace(static_cast<std::size_t>(BlockSize() / 2), 0.0f);
    averagedFrames = 0;
}

void WindowAverager::StopAveraging() {
    LANTERNFIG_TRACE(averagedFrames);
    if (averagedFrames < framesForResult) {
        OnAveragingFailed.Raise();
        average.reset();
        return;
    }
    // ProcessBlock counts frames even when no averaging runs, so the count can be high enough
    // while there is no sum.
    if (!average) {
        return;
    }
    // The sum is moved out and cleared before the event, so a handler may start the next
    // averaging.
    std::vector<float> result = std::move(*average);
    average.reset();
    const float scale = 1.0f / static_cast<float>(averagedFrames);
    for (float& value : result) {
        value *= scale;
    }
    GraphUtils::ConvertToDecibels(result);
    OnResultAvailable.Raise(result);
}

// GetFrame, ProcessBlock and ForceRead open no trace scope: they run with every frame and every
// block for as long as the analyser or the measurement screen shows, and a line pair each (some
// 7 KB a second at 30 frames a second) would grow the trace without end while nothing happens.
// The changes around them (enabling, the microphone, averaging) are traced.
std::vector<float> WindowAverager::GetFrame(std::span<float> block) {
    if (!cache) {
        cache = std::make_unique<Vorlen::Utilities::FFTCache>(BlockSize());
    }
    // The window is applied in place and overwrites the caller's samples, which is why
    // ProcessBlock passes a copy.
    Vorlen::Roomcal::Windowing::ApplyWindow(block, windowFunction);
    std::vector<Vorlen::Utilities::Complex> transform = Measurements::FFT(std::span<const float>(block), *cache);
    return Measurements::GetSpectrum(transform);
}

void WindowAverager::ProcessBlock(std::span<const float> block) {
    if (microphoneReader) {
        sampleRate = microphoneReader->sampleRate;
    }
    if (samples.size() != block.size()) {
        samples.assign(block.size(), 0.0f);
    }
    std::copy(block.begin(), block.end(), samples.begin());
    float sum = 0;
    for (float s : samples) {
        sum += s * s;
    }
    // The level is the RMS in decibels: a constant 0.5 gives about -6 dB, and pure silence gives
    // minus infinity. It has to be taken before GetFrame windows the samples.
    lastGain = 20.0f * std::log10(std::sqrt(sum / static_cast<float>(samples.size())));
    std::vector<float> spectrum = GetFrame(samples);
    if (average) {
        if (average->size() != spectrum.size()) {
            throw Vorlen::InvalidOperationError("The block size changed while averaging.");
        }
        // The linear values are added before the conversion below overwrites them, so the mean is
        // one of linear values, not of decibels.
        for (std::size_t k = 0; k < spectrum.size(); ++k) {
            (*average)[k] += spectrum[k];
        }
    }
    ++averagedFrames;
    GraphUtils::ConvertToDecibels(spectrum);
    OnIntermediateResult.Raise(spectrum);
}

std::vector<float> WindowAverager::ForceRead() {
    const int blockLength = BlockSize();
    // Also keeps the copy below from reaching back past the start of a reader block.
    if (blockLength < forceReadLength) {
        throw Vorlen::InvalidOperationError("The analyser needs blocks of at least 4096 samples.");
    }
    std::vector<float> newest(static_cast<std::size_t>(forceReadLength), 0.0f);
    // Without a reader the samples stay zero, and the result is the spectrum of silence, not an
    // error.
    if (microphoneReader) {
        std::span<const float> block = microphoneReader->ForceRead();
        std::copy(block.end() - forceReadLength, block.end(), newest.begin());
    }
    std::vector<float> spectrum = GetFrame(newest);
    // The ratio is formed before the cast, so 16384 over 4096 gives 4. The scaling has to precede
    // the conversion, as a factor on decibels would mean something else.
    const float factor = static_cast<float>(blockLength / forceReadLength);
    for (float& value : spectrum) {
        value *= factor;
    }
    GraphUtils::ConvertToDecibels(spectrum);
    return spectrum;
}

} // namespace Lanternfig
