#include "Vorlen/Input/InputDeviceBlockReader.h"

#include "Vorlen/Input/MultiplatformMicrophone.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Input {

namespace {

// The ring is one second long.
constexpr int ringSeconds = 1;

std::string Hz(int rate) { return Utilities::NumberText::Format(static_cast<std::int64_t>(rate)) + " Hz"; }

} // namespace

InputDeviceBlockReader::~InputDeviceBlockReader() {
    if (enabled) {
        enabled = false;
        try {
            StopCapture();
        } catch (...) {
            // A back end that fails to end a capture must not take the owner down with it.
        }
    }
}

void InputDeviceBlockReader::OnEnable() {
    if (enabled) {
        return;
    }
    enabled = true;
    StartCapture();
}

void InputDeviceBlockReader::OnDisable() {
    if (!enabled) {
        return;
    }
    enabled = false;
    StopCapture();
}

void InputDeviceBlockReader::EnsureFrame() {
    if (frame.size() != static_cast<std::size_t>(std::max(blockSize, 0))) {
        frame.assign(static_cast<std::size_t>(std::max(blockSize, 0)), 0.0f);
    }
}

void InputDeviceBlockReader::StartCapture() {
    EnsureFrame();
    activeDevice = deviceName;
    if (platform == CapturePlatform::Android) {
        buffer = MultiplatformMicrophone::Start(*activeDevice, true, ringSeconds, sampleRate);
        if (buffer) {
            return;
        }
        // From the requested rate (or where it would be inserted) upwards, then the rates below.
        const auto at = std::lower_bound(fallbackRates.begin(), fallbackRates.end(), sampleRate);
        std::vector<int> order(at, fallbackRates.end());
        order.insert(order.end(), fallbackRates.begin(), at);
        for (int rate : order) {
            sampleRate = rate;
            buffer = MultiplatformMicrophone::Start(*activeDevice, true, ringSeconds, sampleRate);
            if (buffer) {
                return;
            }
        }
        return;
    }
    int minFreq = 0;
    int maxFreq = 0;
    MultiplatformMicrophone::GetDeviceCaps(*activeDevice, minFreq, maxFreq);
    if (minFreq != 0 && maxFreq != 0) {
        if (maxFreq < minFreq) {
            throw std::invalid_argument("The device's highest sample rate (" + Hz(maxFreq) + ") is below its lowest (" +
                                        Hz(minFreq) + ").");
        }
        sampleRate = std::clamp(sampleRate, minFreq, maxFreq);
    }
    buffer = MultiplatformMicrophone::Start(*activeDevice, true, ringSeconds, sampleRate);
}

void InputDeviceBlockReader::StopCapture() {
    // Ended whether or not the device still records: a device that stopped on its own still holds
    // the back end's resources, and a stopped reader holds no ring.
    if (buffer) {
        buffer.reset();
        MultiplatformMicrophone::End(activeDevice.value_or(std::string()));
    }
}

void InputDeviceBlockReader::Update() {
    if (!enabled) {
        return;
    }
    if (!activeDevice || deviceName != *activeDevice) {
        StopCapture();
        StartCapture();
    }
    if (buffer && !MultiplatformMicrophone::IsRecording(*activeDevice)) {
        StopCapture();
    }
    if (!buffer) {
        StartCapture();
        if (!buffer) {
            return;
        }
    }
    const int position = MultiplatformMicrophone::GetPosition(*activeDevice);
    const int hop = blockSize - overlap;
    if (hop <= 0) {
        throw std::out_of_range("The overlap can't be larger than the block size. (Parameter 'overlap')");
    }
    if (position < lastPosition) {
        lastPosition -= sampleRate;
    }
    EnsureFrame();
    // A block is due once all of it has been recorded: its last sample lies behind the write
    // position. (Delivering it as soon as the position is one hop past its start, as one might
    // for lower latency, would fill the rest of an overlapping block with the samples the ring
    // held one second earlier, and the jump in the middle of the window smears strong parts of
    // the spectrum into weak ones: dips and roll-offs in the bass would read several dB high.)
    // A listener may stop the reader; then the blocks still due are not delivered.
    while (buffer && lastPosition + blockSize < position) {
        buffer->GetData(frame, lastPosition < 0 ? lastPosition + sampleRate : lastPosition);
        Callback.Raise(std::span<const float>(frame));
        lastPosition += hop;
    }
}

std::span<const float> InputDeviceBlockReader::ForceRead() {
    EnsureFrame();
    if (buffer && activeDevice) {
        int position = MultiplatformMicrophone::GetPosition(*activeDevice);
        if (position <= blockSize) {
            position += sampleRate;
        }
        buffer->GetData(frame, position - blockSize);
    } else {
        std::fill(frame.begin(), frame.end(), 0.0f);
    }
    return frame;
}

} // namespace Vorlen::Input
