/*
 * Stores an impulse response per channel and writes it as a mono wave file or places it in a
 * convolution buffer. The SetupChannel overloads lead to the index form that takes a delay and a
 * name, and the export and convolution methods read the record it fills. Responses are shared with
 * the caller, so scaling and delaying work on copies. DelayedFilter, DelayFitsFilter and
 * WriteFilter are building blocks for derived formats that put the delay into the file, while
 * ResampleImpulse serves convolution at a rate other than the set's.
 */
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"

#include "Vorlen/Channels/EqualizerAPOUtils.h"
#include "Vorlen/Format/FilterSet/FilterDelay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlen::Format::FilterSet {

using Channels::ReferenceChannel;

FIRFilterSet::FIRFilterSet(int channels, int sampleRate) : FilterSet(sampleRate) {
    Initialize<FIRChannelData>(channels);
}

FIRFilterSet::FIRFilterSet(const std::vector<ReferenceChannel>& channels, int sampleRate) : FilterSet(sampleRate) {
    Initialize<FIRChannelData>(channels);
}

void FIRFilterSet::SetupChannel(int channel, SharedImpulse filter) {
    SetupChannel(channel, std::move(filter), 0, std::nullopt);
}

void FIRFilterSet::SetupChannel(int channel, SharedImpulse filter, int delaySamples) {
    SetupChannel(channel, std::move(filter), delaySamples, std::nullopt);
}

void FIRFilterSet::SetupChannel(int channel, SharedImpulse filter, std::optional<std::string> name) {
    SetupChannel(channel, std::move(filter), 0, std::move(name));
}

// Sets the response, delay and name only; the record's gain keeps the value it had. An invalid
// index throws at the lookup, before anything is changed.
void FIRFilterSet::SetupChannel(int channel, SharedImpulse filter, int delaySamples, std::optional<std::string> name) {
    FIRChannelData& record = GetChannel(channel);
    record.filter = std::move(filter);
    record.delaySamples = delaySamples;
    record.name = std::move(name);
}

void FIRFilterSet::SetupChannel(ReferenceChannel channel, SharedImpulse filter) {
    SetupChannel(channel, std::move(filter), 0, std::nullopt);
}

void FIRFilterSet::SetupChannel(ReferenceChannel channel, SharedImpulse filter, int delaySamples) {
    SetupChannel(channel, std::move(filter), delaySamples, std::nullopt);
}

void FIRFilterSet::SetupChannel(ReferenceChannel channel, SharedImpulse filter, std::optional<std::string> name) {
    SetupChannel(channel, std::move(filter), 0, std::move(name));
}

void FIRFilterSet::SetupChannel(ReferenceChannel channel, SharedImpulse filter, int delaySamples,
                                std::optional<std::string> name) {
    const int index = IndexOf(channel);
    // A position that is not in the set gives -1 and is ignored here, whereas the index form would
    // throw for it.
    if (index >= 0) {
        SetupChannel(index, std::move(filter), delaySamples, std::move(name));
    }
}

std::vector<float> FIRFilterSet::DelayedFilter(int channel) const {
    const FIRChannelData& record = GetChannel(channel);
    // Copies the samples, as the shift below would otherwise alter the caller's array. A channel
    // without a response yields an empty vector, which the delay leaves empty.
    std::vector<float> samples = record.filter ? *record.filter : std::vector<float>{};
    DelayInPlace(samples, record.delaySamples);
    return samples;
}

bool FIRFilterSet::DelayFitsFilter(int channel) const {
    const FIRChannelData& record = GetChannel(channel);
    const std::size_t length = record.filter ? record.filter->size() : 0;
    // With 1000 samples a delay of 499 fits and 500 does not. Testing for a positive delay first
    // keeps negative values away from the unsigned cast, and a missing response has length 0, so
    // nothing fits.
    return record.delaySamples > 0 && static_cast<std::size_t>(record.delaySamples) < length / 2;
}

void FIRFilterSet::WriteFilter(const std::filesystem::path& file, int channel, bool withDelay, ExportSink& sink) const {
    const FIRChannelData& record = GetChannel(channel);
    if (withDelay) {
        const std::vector<float> delayed = DelayedFilter(channel);
        sink.WriteWave(file, delayed, 1, SampleRate(), BitDepth::Float32);
    } else {
        // Needs a channel that has a response, since the pointer is dereferenced unchecked;
        // ExportFiles skips empty channels before it calls this.
        sink.WriteWave(file, *record.filter, 1, SampleRate(), BitDepth::Float32);
    }
}

void FIRFilterSet::ExportFiles(const std::filesystem::path& path, ExportSink& sink) {
    const std::string base = BaseName(path);
    for (int i = 0; i < ChannelCount(); ++i) {
        const FIRChannelData& record = GetChannel(i);
        if (!record.filter) {
            continue;
        }
        // The fallback label depends on the channel count as well as the index, and it is not the
        // "CH1" style label that GetLabel gives.
        const std::string name = record.name ? *record.name : Channels::EqualizerAPOUtils::GetChannelLabel(i, ChannelCount());
        const std::filesystem::path file = CompanionPath(path, base + " " + name + ".wav");
        // At 0 dB the shared samples can be written directly, without a scaled copy.
        if (record.gain == 0) {
            WriteFilter(file, i, false, sink);
            continue;
        }
        // Plain WAVE files have no level of their own: the level is in the samples.
        const float scale = static_cast<float>(std::pow(10.0, record.gain / 20));
        // Scaling a copy keeps the shared response intact; otherwise each export would apply the
        // gain again. A gain of -20 dB multiplies the samples by 0.1.
        std::vector<float> scaled = *record.filter;
        for (float& sample : scaled) {
            sample *= scale;
        }
        sink.WriteWave(file, scaled, 1, SampleRate(), BitDepth::Float32);
    }
}

MultichannelWaveform FIRFilterSet::GetConvolutionFilter(int sampleRate, int convolutionLength) const {
    // Has to precede the cast to an unsigned size, where a negative length would become enormous.
    if (convolutionLength < 0) {
        throw std::out_of_range("convolutionLength: a length cannot be negative");
    }
    MultichannelWaveform result(ChannelCount(), static_cast<std::size_t>(convolutionLength));
    for (int i = 0; i < ChannelCount(); ++i) {
        const FIRChannelData& record = GetChannel(i);
        if (!record.filter) {
            continue;
        }
        std::span<float> samples = result[i];
        if (sampleRate == SampleRate()) {
            // A response longer than the buffer is cut, and a shorter one leaves zeros after it.
            const std::size_t count = std::min(record.filter->size(), samples.size());
            std::copy_n(record.filter->begin(), count, samples.begin());
        } else {
            const std::vector<float> resampled = ResampleImpulse(*record.filter, SampleRate(), sampleRate);
            const std::size_t count = std::min(resampled.size(), samples.size());
            std::copy_n(resampled.begin(), count, samples.begin());
        }
        // Delaying after the copy lets the response use the buffer's spare room: 4 samples in a
        // buffer of 8, delayed by 2, all survive at indices 2 to 5.
        DelayInPlace(samples, DelayAtRate(record.delaySamples, SampleRate(), sampleRate));
    }
    return result;
}

std::vector<float> ResampleImpulse(std::span<const float> source, int fromRate, int toRate) {
    if (fromRate <= 0 || toRate <= 0) {
        throw std::out_of_range("sampleRate: sample rates must be positive");
    }
    const auto sourceLength = static_cast<std::int64_t>(source.size());
    // Multiplying before dividing keeps the ratio exact until the final truncation: 480 samples
    // from 48000 to 44100 Hz give 441. The 64-bit type leaves room for the product.
    const std::int64_t length = sourceLength * toRate / fromRate;
    // The response is 0 before its first and after its last sample.
    auto at = [&](std::int64_t index) {
        return index < 0 || index >= sourceLength ? 0.0 : static_cast<double>(source[static_cast<std::size_t>(index)]);
    };
    // A filter's discrete response is its continuous one times the sample period, so the same
    // filter at another rate has its samples scaled by the ratio of the periods.
    const double gain = static_cast<double>(fromRate) / toRate;
    std::vector<float> result(static_cast<std::size_t>(length));
    for (std::int64_t j = 0; j < length; ++j) {
        // The source position of the new sample's time, exact in integers before the division.
        const std::int64_t numerator = j * fromRate;
        // Splits the position into a whole sample and a fraction. From 48000 to 96000 Hz, j = 3
        // gives 144000, so index is 1 and t is 0.5, halfway between source samples 1 and 2.
        const std::int64_t index = numerator / toRate;
        const double t = static_cast<double>(numerator % toRate) / toRate;
        // The four neighbours may lie outside the source near either end, where the lambda
        // supplies 0.
        const double p0 = at(index - 1);
        const double p1 = at(index);
        const double p2 = at(index + 1);
        const double p3 = at(index + 2);
        // Catmull-Rom: the cubic through p1 and p2 with slopes (p2 - p0) / 2 and (p3 - p1) / 2.
        const double value =
            0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
        // At t = 0 the cubic reduces to p1, so new samples that coincide with source samples keep
        // their value apart from the gain. At t = 0.5 it is (9 * (p1 + p2) - p0 - p3) / 16.
        result[static_cast<std::size_t>(j)] = static_cast<float>(value * gain);
    }
    return result;
}

} // namespace Vorlen::Format::FilterSet
