/*
 * Holds one sample vector per channel, all of equal length, and hands out bounds-checked views of
 * them.
 */
#include "Vorlen/Format/MultichannelWaveform.h"

#include <stdexcept>

namespace Vorlen::Format {

MultichannelWaveform::MultichannelWaveform(int channels, std::size_t length) {
    // The check must precede the cast, which would turn a negative count into a huge size.
    if (channels < 0) {
        throw std::out_of_range("channels: a channel count cannot be negative");
    }
    data.assign(static_cast<std::size_t>(channels), std::vector<float>(length, 0.0f));
}

MultichannelWaveform::MultichannelWaveform(std::vector<std::vector<float>> channels) : data(std::move(channels)) {
    // The check reads data because the parameter has already been moved from. With no channels the
    // loop never runs, so front() is not called on an empty vector.
    for (const auto& channel : data) {
        if (channel.size() != data.front().size()) {
            throw std::invalid_argument("channels: every channel of a waveform must have the same length");
        }
    }
}

// The span refers to the stored samples, so writes through it change the waveform, and it must not
// outlive that storage.
std::span<float> MultichannelWaveform::operator[](int channel) {
    if (channel < 0 || channel >= ChannelCount()) {
        throw std::out_of_range("channel: not a channel of the waveform");
    }
    return data[static_cast<std::size_t>(channel)];
}

std::span<const float> MultichannelWaveform::operator[](int channel) const {
    if (channel < 0 || channel >= ChannelCount()) {
        throw std::out_of_range("channel: not a channel of the waveform");
    }
    return data[static_cast<std::size_t>(channel)];
}

} // namespace Vorlen::Format
