#include "Vorlen/Format/RIFFWaveWriter.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Format/Consts/BitConversions.h"
#include "Vorlen/Format/Consts/RIFFWave.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Vorlen::Format {

using Consts::RIFFWave;

namespace {

// Largest value of a 32-bit RIFF size field; larger files need RF64.
constexpr std::uint64_t maxRiffSize = 0xFFFFFFFFu;
// Largest RIFF size a plain file announces; the next value, 0xFFFFFFFF, means "see ds64".
constexpr std::uint64_t riffSizeLimit = 0xFFFFFFFEu;
// Written in place of any 32-bit size that lives in the ds64 chunk.
constexpr std::uint32_t sizeInDs64 = 0xFFFFFFFFu;
// Format chunk payload without a speaker mask: tag, channels, rate, byte rate, align, bits.
constexpr std::uint32_t plainFormatSize = 16;
// Format chunk payload of WAVE_FORMAT_EXTENSIBLE: the 16 bytes above plus 24 of extension.
constexpr std::uint32_t extensibleFormatSize = 40;
// Bytes of the RIFF size besides the data: "WAVE" (4), "fmt " header (8), "data" header (8).
constexpr std::uint64_t riffOverhead = 20;
// ds64 payload without its table: RIFF size (8), data size (8), sample count (8), table length (4).
constexpr std::uint32_t ds64BaseSize = 28;
// One ds64 table entry: chunk id (4) and 64-bit size (8).
constexpr std::uint32_t ds64EntrySize = 12;
// Size of a chunk header: id (4) and 32-bit size (4).
constexpr std::uint32_t chunkHeaderSize = 8;
// Offset of the RIFF size field: after "RIFF".
constexpr std::uint64_t riffSizeOffset = 4;
// Offset of the ds64 chunk (or the JUNK reserving its room): after "RIFF", size and "WAVE".
constexpr std::uint64_t ds64Offset = 12;
// Format tag WAVE_FORMAT_PCM.
constexpr std::uint16_t formatPCM = 1;
// Format tag WAVE_FORMAT_IEEE_FLOAT.
constexpr std::uint16_t formatIEEEFloat = 3;
// Format tag WAVE_FORMAT_EXTENSIBLE: the real format is the sub-format GUID.
constexpr std::uint16_t formatExtensible = 0xFFFE;
// Bytes of the WAVE_FORMAT_EXTENSIBLE extension: valid bits (2), mask (4), sub-format GUID (16).
constexpr std::uint16_t extensionSize = 22;
// The sub-format GUID after its leading format tag: {0000xxxx-0000-0010-8000-00AA00389B71}.
constexpr std::uint8_t subFormatGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// 8-bit WAVE samples are unsigned: this is the zero line.
constexpr std::uint8_t int8Zero = 128;
// Full scale of 8-bit samples: 1.0 becomes 127 (before the zero line is added).
constexpr float int8Scale = 127.0f;
// Full scale of 16-bit samples: 1.0 becomes 32767.
constexpr float int16Scale = 32767.0f;
// Full scale of 24-bit samples: 1.0 becomes 8388607 (exact in float, below 2^24).
constexpr float int24Scale = static_cast<float>(Consts::BitConversions::int24Max);
// The channel count field is 16 bits wide.
constexpr int maxChannelCount = 0xFFFF;
// The block align field (bytes per frame) is 16 bits wide.
constexpr int maxBlockAlign = 0xFFFF;
// ds64 and filler JUNK sizes must fit their 32-bit fields.
constexpr int maxLargeChunkEntries = static_cast<int>((maxRiffSize - ds64BaseSize) / ds64EntrySize);

// The integer part of `scaled` (truncated toward zero) modulo 2^32, as the bit pattern of a
// 32-bit integer. Within the int32 range this is the ordinary truncating conversion; beyond it
// only the low bits survive, as with any narrowing integer conversion. A float-to-integer cast
// outside the target range is undefined, so those values take exact double arithmetic instead:
// fmod of an integer-valued double is exact, and so is adding 2^32 to a negative remainder. NaN
// and infinities have no integer part and give 0 (silence).
std::uint32_t TruncatedLowBits(float scaled) {
    // -2^31 and 2^31, both exact in float.
    constexpr float int32Low = -2147483648.0f;
    constexpr float int32High = 2147483648.0f;
    if (scaled >= int32Low && scaled < int32High) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
    }
    if (!std::isfinite(scaled)) {
        return 0;
    }
    constexpr double twoTo32 = 4294967296.0;
    double remainder = std::fmod(std::trunc(static_cast<double>(scaled)), twoTo32);
    if (remainder < 0) {
        remainder += twoTo32;
    }
    return static_cast<std::uint32_t>(remainder);
}

template <BitDepth Bits>
constexpr std::size_t sampleBytes = static_cast<std::size_t>(Bits) / 8;

// One sample in its stored form at `out`, least significant byte first.
template <BitDepth Bits>
void Encode(std::uint8_t* out, float sample) {
    if constexpr (Bits == BitDepth::Int8) {
        out[0] = static_cast<std::uint8_t>(TruncatedLowBits(sample * int8Scale) + int8Zero);
    } else if constexpr (Bits == BitDepth::Int16) {
        std::uint32_t value = TruncatedLowBits(sample * int16Scale);
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
    } else if constexpr (Bits == BitDepth::Int24) {
        std::uint32_t value = TruncatedLowBits(sample * int24Scale);
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value >> 16);
    } else {
        // The IEEE 754 bit pattern unchanged.
        auto value = std::bit_cast<std::uint32_t>(sample);
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value >> 16);
        out[3] = static_cast<std::uint8_t>(value >> 24);
    }
}

// Samples are encoded straight into the writer's buffer, a buffer-full at a time; the caller's
// arrays are never copied.
template <BitDepth Bits>
void PutInterleaved(BinaryWriter& writer, const float* samples, std::int64_t count) {
    constexpr std::size_t size = sampleBytes<Bits>;
    while (count > 0) {
        std::span<std::uint8_t> room = writer.Room(size);
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, static_cast<std::int64_t>(room.size() / size)));
        std::uint8_t* out = room.data();
        for (std::size_t i = 0; i < n; ++i) {
            Encode<Bits>(out + i * size, samples[i]);
        }
        writer.Advance(n * size);
        samples += n;
        count -= static_cast<std::int64_t>(n);
    }
}

template <BitDepth Bits>
void PutPlanar(BinaryWriter& writer, std::span<const std::vector<float>> samples, std::int64_t from, std::int64_t to) {
    constexpr std::size_t size = sampleBytes<Bits>;
    std::span<std::uint8_t> room;
    std::size_t at = 0;
    for (std::int64_t position = from; position < to; ++position) {
        for (const std::vector<float>& channel : samples) {
            if (room.size() - at < size) {
                writer.Advance(at);
                room = writer.Room(size);
                at = 0;
            }
            Encode<Bits>(room.data() + at, channel[static_cast<std::size_t>(position)]);
            at += size;
        }
    }
    writer.Advance(at);
}

template <typename Action>
void Dispatch(BitDepth bits, Action&& action) {
    switch (bits) {
    case BitDepth::Int8:
        action.template operator()<BitDepth::Int8>();
        break;
    case BitDepth::Int16:
        action.template operator()<BitDepth::Int16>();
        break;
    case BitDepth::Int24:
        action.template operator()<BitDepth::Int24>();
        break;
    case BitDepth::Float32:
        action.template operator()<BitDepth::Float32>();
        break;
    }
}

int CheckedChannelCount(std::size_t count) {
    if (count < 1 || count > static_cast<std::size_t>(maxChannelCount)) {
        throw std::out_of_range("channelCount must be between 1 and 65535, not " + std::to_string(count) + ".");
    }
    return static_cast<int>(count);
}

void CheckRange(std::size_t size, std::int64_t from, std::int64_t to) {
    if (from < 0 || to < from || static_cast<std::uint64_t>(to) > size) {
        throw std::out_of_range("from and to must satisfy 0 <= from <= to <= " + std::to_string(size) + ", not from " +
                                std::to_string(from) + " and to " + std::to_string(to) + ".");
    }
}

} // namespace

RIFFWaveWriter::RIFFWaveWriter(BinaryWriter writer_, int channelCount_, std::int32_t channelMask_, std::int64_t length_,
                               int sampleRate_, BitDepth bits_)
    : writer(std::move(writer_)), channelCount(channelCount_), length(0), sampleRate(sampleRate_), bits(bits_),
      channelMask(channelMask_) {
    CheckedChannelCount(static_cast<std::size_t>(std::max(channelCount, 0)));
    if (bits != BitDepth::Int8 && bits != BitDepth::Int16 && bits != BitDepth::Int24 && bits != BitDepth::Float32) {
        throw std::invalid_argument("bits must be 8, 16, 24 or 32, not " + std::to_string(static_cast<int>(bits)) + ".");
    }
    if (sampleRate <= 0) {
        throw std::out_of_range("sampleRate must be positive, not " + std::to_string(sampleRate) + ".");
    }
    if (channelCount * BytesPerSample() > maxBlockAlign) {
        throw std::out_of_range("channelCount " + std::to_string(channelCount) + " at " +
                                std::to_string(static_cast<int>(bits)) + " bits gives frames wider than the 16-bit block align field.");
    }
    if (static_cast<std::uint64_t>(channelCount) * static_cast<std::uint64_t>(BytesPerSample()) *
            static_cast<std::uint64_t>(sampleRate) > maxRiffSize) {
        throw std::out_of_range("sampleRate " + std::to_string(sampleRate) + " with " + std::to_string(channelCount) +
                                " channels gives a byte rate beyond the 32-bit header field.");
    }
    SetLength(length_);
}

RIFFWaveWriter::RIFFWaveWriter(BinaryWriter writer_, int channelCount_, std::int64_t length_, int sampleRate_, BitDepth bits_)
    : RIFFWaveWriter(std::move(writer_), channelCount_, -1, length_, sampleRate_, bits_) {}

RIFFWaveWriter::RIFFWaveWriter(const std::filesystem::path& path, int channelCount_, std::int64_t length_, int sampleRate_,
                               BitDepth bits_)
    : RIFFWaveWriter(BinaryWriter(std::make_unique<AtomicFileSink>(path)), channelCount_, -1, length_, sampleRate_, bits_) {}

RIFFWaveWriter::RIFFWaveWriter(BinaryWriter writer_, const std::vector<Channels::ReferenceChannel>& channels,
                               std::int64_t length_, int sampleRate_, BitDepth bits_)
    : RIFFWaveWriter(std::move(writer_), CheckedChannelCount(channels.size()), RIFFWave::CreateChannelMask(channels),
                     length_, sampleRate_, bits_) {}

RIFFWaveWriter::RIFFWaveWriter(const std::filesystem::path& path, const std::vector<Channels::ReferenceChannel>& channels,
                               std::int64_t length_, int sampleRate_, BitDepth bits_)
    : RIFFWaveWriter(BinaryWriter(std::make_unique<AtomicFileSink>(path)), CheckedChannelCount(channels.size()),
                     RIFFWave::CreateChannelMask(channels), length_, sampleRate_, bits_) {}

RIFFWaveWriter::~RIFFWaveWriter() = default;

void RIFFWaveWriter::Write(const std::filesystem::path& path, std::span<const float> data, int channelCount,
                           int sampleRate, BitDepth bits) {
    CheckedChannelCount(static_cast<std::size_t>(std::max(channelCount, 0)));
    RIFFWaveWriter writer(path, channelCount, static_cast<std::int64_t>(data.size() / static_cast<std::size_t>(channelCount)),
                          sampleRate, bits);
    writer.Write(data);
}

void RIFFWaveWriter::Write(const std::filesystem::path& path, std::span<const std::vector<float>> data, int sampleRate,
                           BitDepth bits) {
    const int channelCount = CheckedChannelCount(data.size());
    RIFFWaveWriter writer(path, channelCount, static_cast<std::int64_t>(data[0].size()), sampleRate, bits);
    writer.Write(data);
}

void RIFFWaveWriter::CheckOpen() const {
    if (disposed) {
        throw InvalidOperationError("The WAVE writer is already closed.");
    }
}

void RIFFWaveWriter::CheckNotStarted(const char* what) const {
    CheckOpen();
    if (headerWritten) {
        throw InvalidOperationError(std::string(what) + " cannot change after the WAVE header was written.");
    }
}

void RIFFWaveWriter::SetLength(std::int64_t value) {
    CheckNotStarted("Length");
    auto frameBytes = static_cast<std::int64_t>(channelCount) * BytesPerSample();
    if (value < 0 || value > std::numeric_limits<std::int64_t>::max() / frameBytes) {
        throw std::out_of_range("length must be between 0 and " +
                                std::to_string(std::numeric_limits<std::int64_t>::max() / frameBytes) + ", not " +
                                std::to_string(value) + ".");
    }
    length = value;
}

void RIFFWaveWriter::SetMaxLargeChunks(int value) {
    CheckNotStarted("MaxLargeChunks");
    if (value < 0 || value > maxLargeChunkEntries) {
        throw std::out_of_range("MaxLargeChunks must be between 0 and " + std::to_string(maxLargeChunkEntries) + ", not " +
                                std::to_string(value) + ".");
    }
    maxLargeChunks = value;
}

std::int64_t RIFFWaveWriter::DataLength() const {
    return length * channelCount * BytesPerSample();
}

void RIFFWaveWriter::Write(std::span<const float> samples) {
    SetLength(static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channelCount)));
    WriteHeader();
    WriteBlock(samples, 0, static_cast<std::int64_t>(samples.size()));
    Dispose();
}

void RIFFWaveWriter::Write(std::span<const std::vector<float>> samples) {
    if (samples.size() != static_cast<std::size_t>(channelCount)) {
        throw std::invalid_argument("samples must hold " + std::to_string(channelCount) + " channels, not " +
                                    std::to_string(samples.size()) + ".");
    }
    SetLength(static_cast<std::int64_t>(samples[0].size()));
    WriteHeader();
    WriteBlock(samples, 0, length);
    Dispose();
}

void RIFFWaveWriter::WriteHeader() {
    CheckNotStarted("The header");
    const auto dataLength = static_cast<std::uint64_t>(DataLength());
    const std::uint32_t formatSize = channelMask == -1 ? plainFormatSize : extensibleFormatSize;
    const std::uint64_t riffSize = dataLength + formatSize + riffOverhead;
    announcedRiffSize = riffSize > riffSizeLimit ? sizeInDs64 : static_cast<std::uint32_t>(riffSize);

    writer.WriteInt32(RIFFWave::syncWord1);
    writer.WriteUInt32(announcedRiffSize);
    writer.WriteInt32(RIFFWave::syncWord2);
    if (announcedRiffSize == sizeInDs64 || maxLargeChunks != 0) {
        // Room for the ds64 chunk that Dispose() writes once the final sizes are known.
        const std::uint32_t junkSize = ds64BaseSize + ds64EntrySize * static_cast<std::uint32_t>(maxLargeChunks);
        writer.WriteInt32(RIFFWave::junkSync);
        writer.WriteUInt32(junkSize);
        writer.WriteRepeated(0, junkSize);
        reservedLargeChunks = maxLargeChunks;
    }

    const auto bytesPerSample = static_cast<std::uint32_t>(BytesPerSample());
    const auto channels = static_cast<std::uint32_t>(channelCount);
    writer.WriteInt32(RIFFWave::formatSync);
    writer.WriteUInt32(formatSize);
    writer.WriteUInt16(channelMask != -1 ? formatExtensible : bits == BitDepth::Float32 ? formatIEEEFloat : formatPCM);
    writer.WriteUInt16(static_cast<std::uint16_t>(channels));
    writer.WriteUInt32(static_cast<std::uint32_t>(sampleRate));
    // Byte rate; the constructor made sure it fits.
    writer.WriteUInt32(channels * bytesPerSample * static_cast<std::uint32_t>(sampleRate));
    // Block align: bytes of one frame; the constructor made sure it fits.
    writer.WriteUInt16(static_cast<std::uint16_t>(channels * bytesPerSample));
    writer.WriteUInt16(static_cast<std::uint16_t>(bits));
    if (channelMask != -1) {
        writer.WriteUInt16(extensionSize);
        // Valid bits per sample: all of them.
        writer.WriteUInt16(static_cast<std::uint16_t>(bits));
        writer.WriteInt32(channelMask);
        writer.WriteUInt16(bits == BitDepth::Float32 ? formatIEEEFloat : formatPCM);
        writer.WriteBytes(subFormatGuidTail);
    }

    writer.WriteInt32(RIFFWave::dataSync);
    writer.WriteUInt32(dataLength > maxRiffSize ? sizeInDs64 : static_cast<std::uint32_t>(dataLength));
    headerWritten = true;
}

void RIFFWaveWriter::WriteBlock(std::span<const float> samples, std::int64_t from, std::int64_t to) {
    CheckOpen();
    CheckRange(samples.size(), from, to);
    const std::int64_t count = std::min(to - from, TotalValues() - valuesWritten);
    if (count <= 0) {
        return;
    }
    const float* start = samples.data() + from;
    Dispatch(bits, [&]<BitDepth Bits>() { PutInterleaved<Bits>(writer, start, count); });
    valuesWritten += count;
}

void RIFFWaveWriter::WriteBlock(std::span<const std::vector<float>> samples, std::int64_t from, std::int64_t to) {
    CheckOpen();
    if (samples.size() != static_cast<std::size_t>(channelCount)) {
        throw std::invalid_argument("samples must hold " + std::to_string(channelCount) + " channels, not " +
                                    std::to_string(samples.size()) + ".");
    }
    for (const std::vector<float>& channel : samples) {
        CheckRange(channel.size(), from, to);
    }
    if (valuesWritten % channelCount != 0) {
        throw InvalidOperationError("An interleaved block ended inside a frame; per-channel blocks must start on a frame.");
    }
    const std::int64_t frames = std::min(to - from, length - valuesWritten / channelCount);
    if (frames <= 0) {
        return;
    }
    Dispatch(bits, [&]<BitDepth Bits>() { PutPlanar<Bits>(writer, samples, from, from + frames); });
    valuesWritten += frames * channelCount;
}

void RIFFWaveWriter::WriteChunk(std::int32_t id, std::span<const std::uint8_t> data, bool dwordPadded) {
    CheckOpen();
    if (data.size() > maxRiffSize) {
        throw std::out_of_range("A chunk holds at most 4 GiB - 1 bytes, not " + std::to_string(data.size()) + ".");
    }
    writer.WriteInt32(id);
    writer.WriteUInt32(static_cast<std::uint32_t>(data.size()));
    writer.WriteBytes(data);
    if (dwordPadded && writer.Position() % 2 != 0) {
        writer.WriteByte(0);
    }
    chunksAdded = true;
}

void RIFFWaveWriter::Dispose() {
    if (disposed) {
        return;
    }
    // Marked first: a Dispose() that fails is not retried into a half-patched file; the output
    // is then abandoned with the writer.
    disposed = true;

    const std::int64_t missing = TotalValues() - valuesWritten;
    if (missing > 0) {
        const std::uint8_t silence = bits == BitDepth::Int8 ? int8Zero : 0;
        writer.WriteRepeated(silence, static_cast<std::uint64_t>(missing) * static_cast<std::uint64_t>(BytesPerSample()));
    }

    const std::uint64_t end = writer.Position();
    const std::uint64_t riffSize = end >= chunkHeaderSize ? end - chunkHeaderSize : 0;
    if (reservedLargeChunks >= 0) {
        // RF64: the 32-bit sizes become "see ds64" and the ds64 chunk takes the JUNK's place.
        constexpr std::uint32_t tableEntries = 0;
        writer.Seek(0);
        writer.WriteInt32(RIFFWave::syncWord1_64);
        writer.WriteUInt32(sizeInDs64);
        writer.Seek(ds64Offset);
        writer.WriteInt32(RIFFWave::ds64Sync);
        writer.WriteUInt32(ds64BaseSize + ds64EntrySize * tableEntries);
        writer.WriteUInt64(riffSize);
        writer.WriteInt64(DataLength());
        // Sample count: frames, i.e. samples per channel.
        writer.WriteInt64(length);
        writer.WriteUInt32(tableEntries);
        const std::uint32_t room = (static_cast<std::uint32_t>(reservedLargeChunks) - tableEntries) * ds64EntrySize;
        if (room != 0) {
            // The unused table room becomes a filler chunk; its header takes 8 of its bytes.
            writer.WriteInt32(RIFFWave::junkSync);
            writer.WriteUInt32(room - chunkHeaderSize);
        }
    } else if (riffSize > maxRiffSize) {
        throw InvalidOperationError("The WAVE file grew beyond 4 GiB after a header without room for RF64 sizes; set "
                                    "MaxLargeChunks before writing the header.");
    } else if (headerWritten && chunksAdded && riffSize != announcedRiffSize) {
        // Chunks after the data are not in the size the header announced.
        writer.Seek(riffSizeOffset);
        writer.WriteUInt32(static_cast<std::uint32_t>(riffSize));
    }
    writer.Close();
}

} // namespace Vorlen::Format
