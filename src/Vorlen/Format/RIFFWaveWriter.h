#pragma once
// Writes RIFF WAVE files: PCM (8, 16, 24 bit) or IEEE float (32 bit), optionally with a
// WAVE_FORMAT_EXTENSIBLE speaker mask, turning into RF64 when the file outgrows the 32-bit RIFF
// sizes. Every WAVE reader opens the plain form; RF64 is read by the broadcast tools and by
// libsndfile-based programs. Samples stream straight into the sink through a small conversion
// buffer; the header is written first with the sizes announced by Length, and Dispose() pads or
// patches what the writing left open.
//
// A writer must be finished with Dispose(). One destroyed without it abandons its output: the
// path forms then leave the target path as it was (no half file), a sink keeps what it received.
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Utilities/BinaryWriter.h"
#include "Vorlen/Format/BitDepth.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Vorlen::Format {

// The writer takes its output as a binary writer over a sink (a stream in memory, or a file that
// appears atomically on close).
using Utilities::AtomicFileSink;
using Utilities::BinaryWriter;
using Utilities::ByteSink;
using Utilities::StreamSink;

class RIFFWaveWriter {
public:
    // `length` is the number of samples per channel the file will hold.
    RIFFWaveWriter(BinaryWriter writer, int channelCount, std::int64_t length, int sampleRate, BitDepth bits);
    RIFFWaveWriter(const std::filesystem::path& path, int channelCount, std::int64_t length, int sampleRate, BitDepth bits);
    // The channel count is the number of positions; the speaker mask is
    // RIFFWave::CreateChannelMask(channels) (no mask when that is -1).
    RIFFWaveWriter(BinaryWriter writer, const std::vector<Channels::ReferenceChannel>& channels, std::int64_t length,
                   int sampleRate, BitDepth bits);
    RIFFWaveWriter(const std::filesystem::path& path, const std::vector<Channels::ReferenceChannel>& channels,
                   std::int64_t length, int sampleRate, BitDepth bits);
    ~RIFFWaveWriter();
    RIFFWaveWriter(const RIFFWaveWriter&) = delete;
    RIFFWaveWriter& operator=(const RIFFWaveWriter&) = delete;

    // Interleaved samples; Length is data.size() / channelCount, a partial last frame is dropped.
    static void Write(const std::filesystem::path& path, std::span<const float> data, int channelCount, int sampleRate,
                      BitDepth bits);
    // One array per channel, all of the length of the first.
    static void Write(const std::filesystem::path& path, std::span<const std::vector<float>> data, int sampleRate,
                      BitDepth bits);

    int ChannelCount() const { return channelCount; }
    std::int64_t Length() const { return length; }
    // Only before WriteHeader(): the header announces the length.
    void SetLength(std::int64_t value);
    int SampleRate() const { return sampleRate; }
    BitDepth Bits() const { return bits; }
    // Entries of 12 bytes to reserve for an RF64 chunk-size table. Any non-zero value makes the
    // file RF64 whatever its size. Only before WriteHeader().
    int MaxLargeChunks() const { return maxLargeChunks; }
    void SetMaxLargeChunks(int value);
    // The speaker mask, or -1 for none (plain 16-byte format chunk).
    std::int32_t ChannelMask() const { return channelMask; }
    // Bytes of sample data: Length x ChannelCount x bytes per sample.
    std::int64_t DataLength() const;

    // Sets Length from the samples, writes the header and all samples, and closes.
    void Write(std::span<const float> samples);
    void Write(std::span<const std::vector<float>> samples);

    void WriteHeader();
    // Interleaved samples samples[from..to). A block may end inside a frame; the next continues
    // it. What would pass Length is dropped.
    void WriteBlock(std::span<const float> samples, std::int64_t from, std::int64_t to);
    // Sample positions from..to of one array per channel, interleaved in array order.
    void WriteBlock(std::span<const std::vector<float>> samples, std::int64_t from, std::int64_t to);
    // A chunk: id, length, the bytes, and a zero byte after them when `dwordPadded` and the
    // position is then odd.
    void WriteChunk(std::int32_t id, std::span<const std::uint8_t> data, bool dwordPadded);
    // Pads missing samples with silence, rewrites the header as RF64 when needed, and completes
    // the output. Further calls do nothing.
    void Dispose();

private:
    BinaryWriter writer;
    int channelCount;
    std::int64_t length;
    int sampleRate;
    BitDepth bits;
    int maxLargeChunks = 0;
    std::int32_t channelMask = -1;
    // Values written so far, all channels counted (per-channel samples x ChannelCount when every
    // frame is complete).
    std::int64_t valuesWritten = 0;
    bool headerWritten = false;
    // RIFF size the header announced, and the table room it reserved for ds64 (-1: none).
    std::uint32_t announcedRiffSize = 0;
    int reservedLargeChunks = -1;
    bool chunksAdded = false;
    bool disposed = false;

    RIFFWaveWriter(BinaryWriter writer, int channelCount, std::int32_t channelMask, std::int64_t length, int sampleRate,
                   BitDepth bits);
    int BytesPerSample() const { return static_cast<int>(bits) / 8; }
    std::int64_t TotalValues() const { return length * channelCount; }
    void CheckOpen() const;
    void CheckNotStarted(const char* what) const;
};

} // namespace Vorlen::Format
