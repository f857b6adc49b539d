#pragma once
// A block of audio with one sample array per channel, all of the same length: what a filter set
// hands out when its corrections are wanted as impulse responses for a convolution engine.
#include <cstddef>
#include <span>
#include <vector>

namespace Vorlen::Format {

class MultichannelWaveform {
public:
    MultichannelWaveform() = default;
    // `channels` zeroed arrays of `length` samples; std::out_of_range for a negative channel count.
    MultichannelWaveform(int channels, std::size_t length);
    // Adopts the arrays; std::invalid_argument when their lengths differ.
    explicit MultichannelWaveform(std::vector<std::vector<float>> channels);

    int ChannelCount() const { return static_cast<int>(data.size()); }
    // Samples per channel (0 without channels).
    std::size_t Length() const { return data.empty() ? 0 : data.front().size(); }

    // One channel's samples; std::out_of_range for an invalid index.
    std::span<float> operator[](int channel);
    std::span<const float> operator[](int channel) const;

    const std::vector<std::vector<float>>& Data() const { return data; }
    // Hands the arrays over and leaves the waveform empty.
    std::vector<std::vector<float>> Release() { return std::move(data); }

private:
    std::vector<std::vector<float>> data;
};

} // namespace Vorlen::Format
