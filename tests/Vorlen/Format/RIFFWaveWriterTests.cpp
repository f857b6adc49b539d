/*
 * Checks the exact bytes the wave writer produces: header fields at fixed offsets, sample
 * conversion, padding, RF64 sizes and the errors for bad arguments or calls. Most tests write into
 * a string stream, turn the result into bytes and read fields back by offset; multi-gigabyte files
 * go to a sink that keeps only their head, and the path forms go to a temporary directory. Step by
 * step, a file needs WriteHeader, then WriteBlock calls, then optional WriteChunk calls, then
 * Dispose, while Write does the whole sequence in one call. Settings such as the length and the
 * large chunk count have to be made before the header.
 */
#include "Vorlen/Format/RIFFWaveWriter.h"

#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Format/Common/InvalidChannelException.h"
#include "Vorlen/Format/Consts/RIFFWave.h"
#include "Vorlen/Utilities/Files.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>

namespace {

using namespace Vorlen::Format;
using namespace WaveTest;
using Vorlen::Channels::ReferenceChannel;
using enum ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

// 12 bytes of RIFF header, 8 + 16 for the plain format chunk and 8 for the data chunk header.
// Extensible and RF64 files start their data later.
constexpr std::size_t plainHeaderSize = 44;

// Returns the complete file, header included. The length passed is 0 because Write sets it from
// the samples, and Write also completes the file, so the stream can be read before the writer is
// destroyed.
Bytes WriteMono(BitDepth bits, const std::vector<float>& samples, int sampleRate = 48000) {
    std::stringstream out;
    RIFFWaveWriter writer(BinaryWriter(out), 1, 0, sampleRate, bits);
    writer.Write(samples);
    return ToBytes(out.str());
}

// Copies everything from headerSize to the end of the file, so chunks that follow the data would
// be part of the result.
Bytes DataOf(const Bytes& file, std::size_t headerSize = plainHeaderSize) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(headerSize), file.end());
}

// Gives a slow sine with a peak of 0.75, not a straight ramp, so any count stays inside full
// scale.
std::vector<float> Ramp(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = std::sin(0.001f * static_cast<float>(i)) * 0.75f;
    }
    return samples;
}

// The impulse responses of FIR exports: 65536 mono float samples at 48 kHz.
TEST(RIFFWaveWriter, MonoFloatImpulseResponseFile) {
    const std::vector<float> samples = Ramp(65536);
    const Bytes file = WriteMono(BitDepth::Float32, samples);

    // 65536 samples of 4 bytes are 262144 bytes, plus the 44 of the header. The RIFF size below is
    // 8 less, as it leaves out its own field and the identifier before it.
    ASSERT_EQ(file.size(), 262188u);
    EXPECT_EQ(Id(file, 0), "RIFF");
    EXPECT_EQ(U32(file, 4), 262180u);
    EXPECT_EQ(Id(file, 8), "WAVE");
    EXPECT_EQ(Id(file, 12), "fmt ");
    EXPECT_EQ(U32(file, 16), 16u);
    EXPECT_EQ(U16(file, 20), 3);      // IEEE float
    EXPECT_EQ(U16(file, 22), 1);      // channels
    EXPECT_EQ(U32(file, 24), 48000u); // sample rate
    // Bytes per second: 48000 frames of one 4-byte sample.
    EXPECT_EQ(U32(file, 28), 192000u);
    EXPECT_EQ(U16(file, 32), 4);      // block align
    EXPECT_EQ(U16(file, 34), 32);     // bits
    EXPECT_EQ(Id(file, 36), "data");
    EXPECT_EQ(U32(file, 40), 262144u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Compares bit patterns, because float equality would accept -0.0 for 0.0. FAIL leaves the
        // test at the first difference.
        if (U32(file, plainHeaderSize + 4 * i) != std::bit_cast<std::uint32_t>(samples[i])) {
            FAIL() << "sample " << i << " differs";
        }
    }

    // The path form goes through a temporary file and must give the same bytes.
    TestSupport::TempDir dir;
    RIFFWaveWriter::Write(dir / "Room L.wav", samples, 1, 48000, BitDepth::Float32);
    EXPECT_EQ(Files::ReadAllBytes(dir / "Room L.wav"), file);
}

// One input sample and the little-endian bytes it must become in the file.
struct Conversion {
    float sample;
    Bytes bytes;
};

// At 8 bits, 0.5 scales to 63.5, is cut to 63 and stored as 63 + 128 = 0xBF, while -0.5 becomes
// -63 + 128 = 0x41. At 16 bits, 1.5 gives 49150, stored as FE BF: out-of-range values wrap and are
// not clamped. Float samples pass through bit for bit, including the sign of zero and the payload
// of a NaN.
TEST(RIFFWaveWriter, SamplesAreTruncatedTowardZeroAndKeepTheirLowBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<BitDepth, std::vector<Conversion>> tables[] = {
        {BitDepth::Int8,
         {{0.0f, {0x80}}, {1.0f, {0xFF}}, {-1.0f, {0x01}}, {0.5f, {0xBF}}, {-0.5f, {0x41}}, {0.999f, {0xFE}},
          // Toward zero, not down: -0.508 is 0, not -1.
          {-0.004f, {0x80}},
          // Out of range: 254 + 128 = 382 keeps its low byte 126; -381 + 128 = -253 keeps 3.
          {2.0f, {0x7E}}, {-3.0f, {0x03}},
          // No integer part: silence.
          {nan, {0x80}}, {inf, {0x80}}, {-inf, {0x80}}}},
        {BitDepth::Int16,
         {{0.0f, {0x00, 0x00}}, {1.0f, {0xFF, 0x7F}}, {-1.0f, {0x01, 0x80}}, {0.5f, {0xFF, 0x3F}}, {-0.5f, {0x01, 0xC0}},
          {-1e-5f, {0x00, 0x00}}, {2.0f, {0xFE, 0xFF}}, {-2.0f, {0x02, 0x00}}, {1.5f, {0xFE, 0xBF}},
          {nan, {0x00, 0x00}}, {-inf, {0x00, 0x00}}, {1e30f, {0x00, 0x00}}}},
        {BitDepth::Int24,
         {{0.0f, {0x00, 0x00, 0x00}}, {1.0f, {0xFF, 0xFF, 0x7F}}, {-1.0f, {0x01, 0x00, 0x80}}, {0.25f, {0xFF, 0xFF, 0x1F}},
          {-0.25f, {0x01, 0x00, 0xE0}}, {2.0f, {0xFE, 0xFF, 0xFF}}, {-2.0f, {0x02, 0x00, 0x00}}, {nan, {0x00, 0x00, 0x00}}}},
        {BitDepth::Float32,
         {{0.1f, {0xCD, 0xCC, 0xCC, 0x3D}}, {-0.0f, {0x00, 0x00, 0x00, 0x80}}, {3.5f, {0x00, 0x00, 0x60, 0x40}},
          {std::bit_cast<float>(0x7FC01234u), {0x34, 0x12, 0xC0, 0x7F}}}},
    };
    // Each table is written as a single file and compared as one run of bytes, so a sample of the
    // wrong width also shifts everything after it.
    for (const auto& [bits, conversions] : tables) {
        std::vector<float> samples;
        Bytes expected;
        for (const Conversion& c : conversions) {
            samples.push_back(c.sample);
            expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        }
        EXPECT_EQ(DataOf(WriteMono(bits, samples)), expected) << static_cast<int>(bits) << " bits";
    }
}

// Far outside the range the product leaves int32; the low bits are still those of the truncated
// integer, computed here through int64.
TEST(RIFFWaveWriter, HugeSamplesKeepTheLowBitsOfTheirIntegerPart) {
    std::vector<float> samples;
    for (int k = 1; k < 400; ++k) {
        // k % 40 moves the exponent between 10 and 49 while k / 512 varies the fraction, so the
        // set bits fall in many different places. Odd k are negative.
        float magnitude = std::ldexp(1.0f + static_cast<float>(k) / 512.0f, 10 + k % 40);
        samples.push_back(k % 2 == 0 ? magnitude : -magnitude);
    }
    // The offset is 128 for 8 bits because those samples are stored unsigned around 128; the wider
    // formats are signed and need none.
    const struct {
        BitDepth bits;
        float scale;
        int bytes;
        std::int64_t offset;
    } depths[] = {{BitDepth::Int8, 127.0f, 1, 128}, {BitDepth::Int16, 32767.0f, 2, 0}, {BitDepth::Int24, 8388607.0f, 3, 0}};
    for (const auto& depth : depths) {
        const Bytes data = DataOf(WriteMono(depth.bits, samples));
        ASSERT_EQ(data.size(), samples.size() * static_cast<std::size_t>(depth.bytes));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The product is rounded to float before it is widened. Multiplying in double would
            // keep more digits and could give other low bits.
            float scaled = samples[i] * depth.scale;
            auto integer = static_cast<std::int64_t>(static_cast<double>(scaled)) + depth.offset;
            // Keeps as many low bytes as one sample has: for two bytes the mask is 0xFFFF, and -2
            // becomes 0xFFFE.
            auto expected = static_cast<std::uint64_t>(integer) & ((std::uint64_t{1} << (8 * depth.bytes)) - 1);
            ASSERT_EQ(Field(data, i * static_cast<std::size_t>(depth.bytes), depth.bytes), expected)
                << "sample " << samples[i] << " at " << depth.bytes * 8 << " bits";
        }
    }
}

// One block is written at a time; the writer keeps exactly Length frames whatever the blocks.
TEST(RIFFWaveWriter, ShortWritesArePaddedWithSilenceAndLongOnesCut) {
    // One file to write: length counts frames, so the expected data is always length times
    // channels times the sample size, however much the blocks supply.
    struct Case {
        const char* name;
        int channels;
        BitDepth bits;
        std::int64_t length;
        std::vector<int> interleavedBlocks; // values per block, taken from the counter 1, 2, 3, ...
        bool planar;                        // blocks are frames of per-channel arrays instead
        Bytes expected;
    };
    // Spells out the floats as little-endian bytes, so that float and integer cases share one kind
    // of expected value.
    auto floats = [](std::initializer_list<float> values) {
        Bytes bytes;
        for (float v : values) {
            auto bits = std::bit_cast<std::uint32_t>(v);
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
            }
        }
        return bytes;
    };
    // In "blocks across the end" ten values meet room for 4 x 2 = 8, so the third block gives 7
    // and 8 and loses 9 and 10. In "half a frame" the padding starts at the second channel of the
    // second frame. Planar cases add 100 per channel, which makes the interleaving visible.
    const Case cases[] = {
        {"ten into eight", 1, BitDepth::Float32, 8, {10}, false, floats({1, 2, 3, 4, 5, 6, 7, 8})},
        {"six into eight", 1, BitDepth::Float32, 8, {6}, false, floats({1, 2, 3, 4, 5, 6, 0, 0})},
        {"blocks across the end", 2, BitDepth::Float32, 4, {3, 3, 4}, false, floats({1, 2, 3, 4, 5, 6, 7, 8})},
        {"half a frame", 2, BitDepth::Float32, 4, {3}, false, floats({1, 2, 3, 0, 0, 0, 0, 0})},
        {"nothing", 2, BitDepth::Float32, 2, {}, false, floats({0, 0, 0, 0})},
        {"planar across the end", 2, BitDepth::Float32, 4, {3, 3}, true, floats({1, 101, 2, 102, 3, 103, 4, 104})},
        {"planar short", 3, BitDepth::Float32, 2, {1}, true, floats({1, 101, 201, 0, 0, 0})},
        // The zero line of unsigned 8-bit samples is 128: padding must not write full negative.
        {"8-bit padding", 1, BitDepth::Int8, 5, {3}, false, {0xFF, 0xFF, 0xFF, 0x80, 0x80}},
        {"16-bit padding", 2, BitDepth::Int16, 2, {1}, false, {0xFF, 0x7F, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::stringstream out;
        RIFFWaveWriter writer(BinaryWriter(out), c.channels, c.length, 48000, c.bits);
        writer.WriteHeader();
        // Float cases count 1, 2, 3, ...; integer cases write full scale so the padding stands out.
        float next = 1;
        // The counter runs on from block to block, so a value lost or repeated at a block boundary
        // breaks the sequence.
        for (int block : c.interleavedBlocks) {
            if (c.planar) {
                std::vector<std::vector<float>> frames(static_cast<std::size_t>(c.channels));
                for (int i = 0; i < block; ++i, ++next) {
                    for (int ch = 0; ch < c.channels; ++ch) {
                        frames[static_cast<std::size_t>(ch)].push_back(next + 100.0f * static_cast<float>(ch));
                    }
                }
                // Here a block counts frames, whereas the interleaved call below counts single
                // values across the channels.
                writer.WriteBlock(frames, 0, block);
            } else {
                std::vector<float> values;
                for (int i = 0; i < block; ++i, ++next) {
                    values.push_back(c.bits == BitDepth::Float32 ? next : 1.0f);
                }
                writer.WriteBlock(values, 0, block);
            }
        }
        // Dispose writes the missing silence, so the stream is complete only after it.
        writer.Dispose();
        const Bytes file = ToBytes(out.str());
        // The header holds the size for the declared length, not for what was passed in: "six into
        // eight" still says 32 bytes.
        EXPECT_EQ(U32(file, 40), c.expected.size());
        EXPECT_EQ(DataOf(file), c.expected);
    }
}

TEST(RIFFWaveWriter, BlocksWriteOnlyTheirRange) {
    const std::vector<float> interleaved = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<std::vector<float>> planar = {{10, 11, 12, 13}, {20, 21, 22, 23}};
    std::stringstream out;
    RIFFWaveWriter writer(BinaryWriter(out), 2, 3, 8000, BitDepth::Float32);
    writer.WriteHeader();
    // Indices 2 and 3 are taken and the end is exclusive: two values, which is one stereo frame.
    writer.WriteBlock(interleaved, 2, 4);
    // For per-channel arrays the range counts frames, so this adds two frames, 11 with 21 and 12
    // with 22, and fills the declared length of 3.
    writer.WriteBlock(planar, 1, 3);
    // An empty range is allowed and writes nothing, even at a position where the arrays still have
    // data.
    writer.WriteBlock(planar, 3, 3);
    writer.Dispose();
    const Bytes data = DataOf(ToBytes(out.str()));
    const float expected[] = {2, 3, 11, 21, 12, 22};
    ASSERT_EQ(data.size(), sizeof expected);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(std::bit_cast<float>(U32(data, 4 * i)), expected[i]);
    }
}

TEST(RIFFWaveWriter, ExtensibleFormatChunkCarriesMaskAndSubFormat) {
    // The last 14 bytes of the 16-byte subformat GUID. Its first two bytes hold the format code
    // and are checked separately through subFormat.
    const Bytes guidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The mask has one bit per position: 0x603 is front left 0x1, front right 0x2, side left 0x200
    // and side right 0x400.
    const struct {
        std::vector<ReferenceChannel> channels;
        BitDepth bits;
        std::uint32_t mask;
        std::uint16_t subFormat;
    } cases[] = {
        {{FrontLeft, FrontRight}, BitDepth::Int16, 0x3, 1},
        {{FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight}, BitDepth::Float32, 0x3F, 3},
        {{FrontCenter}, BitDepth::Int24, 0x4, 1},
        {{FrontLeft, FrontRight, SideLeft, SideRight}, BitDepth::Int8, 0x603, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        std::stringstream out;
        RIFFWaveWriter writer(BinaryWriter(out), c.channels, 0, 44100, c.bits);
        EXPECT_EQ(writer.ChannelMask(), static_cast<std::int32_t>(c.mask));
        // Three frames for any channel count, which Write works out from the number of values and
        // the channels.
        std::vector<float> samples(c.channels.size() * 3, 0.25f);
        writer.Write(samples);
        const Bytes file = ToBytes(out.str());
        const auto channels = static_cast<std::uint32_t>(c.channels.size());
        const std::uint32_t bytes = static_cast<std::uint32_t>(c.bits) / 8;
        // The header takes 68 bytes: 12 for RIFF, 8 + 40 for the format chunk and 8 for the data
        // chunk header. Six float channels give 68 + 72 = 140.
        ASSERT_EQ(file.size(), 68 + 3 * channels * bytes);
        EXPECT_EQ(U32(file, 4), file.size() - 8);
        EXPECT_EQ(U32(file, 16), 40u);
        EXPECT_EQ(U16(file, 20), 0xFFFE);
        EXPECT_EQ(U16(file, 22), channels);
        EXPECT_EQ(U32(file, 24), 44100u);
        EXPECT_EQ(U32(file, 28), 44100u * channels * bytes);
        EXPECT_EQ(U16(file, 32), channels * bytes);
        EXPECT_EQ(U16(file, 34), static_cast<std::uint16_t>(c.bits));
        // Size of the extension that follows this field: 2 bytes of valid bits, 4 of mask and 16
        // of subformat GUID.
        EXPECT_EQ(U16(file, 36), 22);
        EXPECT_EQ(U16(file, 38), static_cast<std::uint16_t>(c.bits));
        EXPECT_EQ(U32(file, 40), c.mask);
        EXPECT_EQ(U16(file, 44), c.subFormat);
        EXPECT_EQ(Bytes(file.begin() + 46, file.begin() + 60), guidTail);
        EXPECT_EQ(Id(file, 60), "data");
        EXPECT_EQ(U32(file, 64), 3 * channels * bytes);
    }

    // Unknown among the positions: no mask, the plain format chunk.
    std::stringstream out;
    // A single unknown position makes the writer give up the whole mask, since a mask naming one
    // speaker would not match two channels. The channel count stays 2.
    RIFFWaveWriter writer(BinaryWriter(out), {FrontLeft, Unknown}, 1, 44100, BitDepth::Int16);
    EXPECT_EQ(writer.ChannelMask(), -1);
    writer.WriteHeader();
    writer.Dispose();
    const Bytes file = ToBytes(out.str());
    EXPECT_EQ(U32(file, 16), 16u);
    EXPECT_EQ(U16(file, 20), 1);
    EXPECT_EQ(U16(file, 22), 2);
}

// MaxLargeChunks makes a small file RF64: the JUNK room becomes ds64 plus a filler chunk.
TEST(RIFFWaveWriter, ReservedLargeChunkTableMakesTheFileRF64) {
    for (int reserved : {1, 3}) {
        for (bool mask : {false, true}) {
            SCOPED_TRACE(testing::Message() << reserved << " entries, mask " << mask);
            std::stringstream out;
            std::unique_ptr<RIFFWaveWriter> writer =
                mask ? std::make_unique<RIFFWaveWriter>(BinaryWriter(out), std::vector{FrontLeft, FrontRight}, 5, 48000, BitDepth::Int16)
                     : std::make_unique<RIFFWaveWriter>(BinaryWriter(out), 2, 5, 48000, BitDepth::Int16);
            // Must precede WriteHeader, which lays out the room for the table and fixes its size.
            writer->SetMaxLargeChunks(reserved);
            writer->WriteHeader();
            writer->WriteBlock(std::vector<float>(10, 0.5f), 0, 10);
            writer->Dispose();
            const Bytes file = ToBytes(out.str());
            // Each reserved table entry takes 12 bytes.
            const std::size_t room = 12 * static_cast<std::size_t>(reserved);
            const std::size_t formatSize = mask ? 40 : 16;
            // Offset of the format chunk: the RIFF header, the ds64 chunk with its 8-byte header
            // and 28 bytes of content, then the room. That is 60 for one entry and 84 for three.
            const std::size_t fmt = 12 + 8 + 28 + room;
            ASSERT_EQ(file.size(), fmt + 8 + formatSize + 8 + 20);
            EXPECT_EQ(Id(file, 0), "RF64");
            EXPECT_EQ(U32(file, 4), 0xFFFFFFFFu);
            EXPECT_EQ(Id(file, 8), "WAVE");
            EXPECT_EQ(Id(file, 12), "ds64");
            EXPECT_EQ(U32(file, 16), 28u);
            EXPECT_EQ(U64(file, 20), file.size() - 8); // RIFF size
            EXPECT_EQ(U64(file, 28), 20u);             // data size
            EXPECT_EQ(U64(file, 36), 5u);              // sample frames
            // No entry is in use, because the data size has its own ds64 field; the unused room is
            // covered by the filler chunk.
            EXPECT_EQ(U32(file, 44), 0u);              // table entries
            EXPECT_EQ(Id(file, 48), "JUNK");
            // The filler's own 8-byte header lies inside the room, which leaves 4 bytes of content
            // for one entry and 28 for three.
            EXPECT_EQ(U32(file, 52), room - 8);
            EXPECT_EQ(Id(file, fmt), "fmt ");
            EXPECT_EQ(U32(file, fmt + 4), formatSize);
            EXPECT_EQ(Id(file, fmt + 8 + formatSize), "data");
            // Unlike the RIFF size, the 32-bit data size keeps its real value here, since 20 bytes
            // fit.
            EXPECT_EQ(U32(file, fmt + 12 + formatSize), 20u);
        }
    }
}

// Files beyond 4 GiB, through a sink that keeps only the head: the header reserves the ds64 room
// at once, and Dispose fills in the 64-bit sizes.
TEST(RIFFWaveWriter, DataBeyondFourGibibytesBecomesRF64) {
    // The sink reports through this object, so it is declared before the writer and outlives it.
    SparseSink::State state;
    const std::int64_t frames = 0x50000000; // 5 GiB of mono float
    const std::uint64_t dataSize = 0x140000000;
    RIFFWaveWriter writer(BinaryWriter(std::make_unique<SparseSink>(state, 256)), 1, frames, 96000, BitDepth::Float32);
    writer.WriteHeader();
    // Only two samples are supplied; Dispose fills the remaining frames with silence, and the sink
    // counts those bytes too.
    writer.WriteBlock(std::vector<float>{0.5f, -0.5f}, 0, 2);
    writer.Dispose();

    ASSERT_TRUE(state.closed);
    // The header is 12 for RIFF, 36 for ds64, 24 for the format chunk and 8 for the data chunk
    // header. With no table entries reserved there is no filler chunk, so the format chunk starts
    // at 48.
    EXPECT_EQ(state.size, 80 + dataSize);
    const Bytes& head = state.head;
    EXPECT_EQ(Id(head, 0), "RF64");
    EXPECT_EQ(U32(head, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Id(head, 12), "ds64");
    EXPECT_EQ(U32(head, 16), 28u);
    EXPECT_EQ(U64(head, 20), 72 + dataSize);
    EXPECT_EQ(U64(head, 28), dataSize);
    EXPECT_EQ(U64(head, 36), static_cast<std::uint64_t>(frames));
    EXPECT_EQ(U32(head, 44), 0u);
    EXPECT_EQ(Id(head, 48), "fmt ");
    EXPECT_EQ(Id(head, 72), "data");
    // The 32-bit data size cannot hold 5 GiB: it says "see ds64" rather than a wrapped value.
    EXPECT_EQ(U32(head, 76), 0xFFFFFFFFu);
    EXPECT_EQ(std::bit_cast<float>(U32(head, 80)), 0.5f);
    EXPECT_EQ(std::bit_cast<float>(U32(head, 84)), -0.5f);
}

// The RIFF size field holds up to 0xFFFFFFFE; one byte more and the file is RF64.
TEST(RIFFWaveWriter, SwitchesToRF64AtTheRIFFSizeLimit) {
    // The RIFF size covers 36 header bytes besides the data, which is the 44-byte header less the
    // first 8. One more frame would need 0xFFFFFFFF, the value that in RF64 means the size is in
    // ds64.
    const std::uint64_t largestPlain = 0xFFFFFFFEu - 36; // 8-bit mono: data bytes = frames
    for (std::uint64_t frames : {largestPlain, largestPlain + 1}) {
        SCOPED_TRACE(frames);
        SparseSink::State state;
        RIFFWaveWriter writer(BinaryWriter(std::make_unique<SparseSink>(state, 128)), 1, static_cast<std::int64_t>(frames),
                              8000, BitDepth::Int8);
        writer.WriteHeader();
        writer.Dispose();
        const Bytes& head = state.head;
        const bool large = frames > largestPlain;
        const std::size_t fmt = large ? 48 : 12;
        EXPECT_EQ(Id(head, 0), large ? "RF64" : "RIFF");
        EXPECT_EQ(U32(head, 4), large ? 0xFFFFFFFFu : 0xFFFFFFFEu);
        EXPECT_EQ(Id(head, 12), large ? "ds64" : "fmt ");
        EXPECT_EQ(Id(head, fmt), "fmt ");
        // The data size lies 28 bytes after the start of the format chunk: 24 for that chunk and 4
        // for the data identifier. That is offset 40 in the plain file and 76 in the RF64 one.
        EXPECT_EQ(U32(head, fmt + 28), frames); // exact: it fits 32 bits
        // No block is written, so the data consists of silence from Dispose. It starts at 44 or at
        // 80, depending on the layout.
        EXPECT_EQ(state.size, fmt + 32 + frames);
        if (large) {
            EXPECT_EQ(U64(head, 20), state.size - 8);
        }
    }
}

// A chunk written after the data of a plain file counts in its RIFF size. Past 4 GiB without the
// RF64 room that only the header could have reserved, no valid file can be made: Dispose fails
// rather than overwrite the format chunk.
TEST(RIFFWaveWriter, ChunksAfterTheDataAreCountedInTheRIFFSize) {
    std::stringstream out;
    RIFFWaveWriter writer(BinaryWriter(out), 1, 2, 8000, BitDepth::Int16);
    writer.WriteHeader();
    writer.WriteBlock(std::vector<float>{0.5f, 0.25f}, 0, 2);
    const std::int32_t id = Consts::FourCC("abcd");
    // With true, a zero byte follows the three content bytes to reach an even count, while the
    // size field still says 3. The next call passes false and ends right after its content.
    writer.WriteChunk(id, Bytes{1, 2, 3}, true);
    writer.WriteChunk(id, Bytes{4, 5, 6}, false);
    writer.Dispose();
    const Bytes file = ToBytes(out.str());
    const Bytes tail = {'a', 'b', 'c', 'd', 3, 0, 0, 0, 1, 2, 3, 0, 'a', 'b', 'c', 'd', 3, 0, 0, 0, 4, 5, 6};
    ASSERT_EQ(file.size(), 48 + tail.size());
    EXPECT_EQ(Bytes(file.begin() + 48, file.end()), tail);
    // The file has 48 + 23 = 71 bytes, so the field must say 63, with both chunks and the padding
    // byte included.
    EXPECT_EQ(U32(file, 4), file.size() - 8);

    SparseSink::State state;
    // The data alone reaches the largest plain RIFF size, so the 10 bytes of the chunk below are
    // enough to exceed it.
    RIFFWaveWriter large(BinaryWriter(std::make_unique<SparseSink>(state, 128)), 1, 0xFFFFFFFEu - 36, 8000, BitDepth::Int8);
    large.WriteHeader();
    large.WriteChunk(id, Bytes{1, 2}, false);
    EXPECT_THROW(large.Dispose(), Vorlen::InvalidOperationError);
    // Checked while the writer is alive: the failed Dispose has not closed the sink, and the head
    // still has its plain layout.
    EXPECT_FALSE(state.closed);
    EXPECT_EQ(Id(state.head, 0), "RIFF");
    EXPECT_EQ(Id(state.head, 12), "fmt ");
}

TEST(RIFFWaveWriter, RejectsArgumentsTheHeaderCannotHold) {
    std::stringstream out;
    // Only constructs the writer, so these errors must come from the constructor and not from
    // writing the header.
    auto make = [&](int channels, std::int64_t length, int rate, BitDepth bits) {
        RIFFWaveWriter writer(BinaryWriter(out), channels, length, rate, bits);
    };
    EXPECT_THROW(make(0, 1, 48000, BitDepth::Int16), std::out_of_range);
    EXPECT_THROW(make(-2, 1, 48000, BitDepth::Int16), std::out_of_range);
    EXPECT_THROW(make(65536, 1, 48000, BitDepth::Int8), std::out_of_range);
    // 16384 channels of 4 bytes: a frame no longer fits the 16-bit block align.
    EXPECT_THROW(make(16384, 1, 8000, BitDepth::Float32), std::out_of_range);
    // 16383 x 4 x 96000 bytes per second overflow the 32-bit byte rate.
    EXPECT_THROW(make(16383, 1, 96000, BitDepth::Float32), std::out_of_range);
    // 16383 x 4 x 48000 is 3145536000, which still fits 32 bits: the same channel count is
    // accepted at half the rate.
    EXPECT_NO_THROW(make(16383, 1, 48000, BitDepth::Float32));
    EXPECT_THROW(make(1, 1, 0, BitDepth::Int16), std::out_of_range);
    EXPECT_THROW(make(1, 1, -44100, BitDepth::Int16), std::out_of_range);
    // A bit depth outside the supported set is a different error from a number that is out of
    // range.
    EXPECT_THROW(make(1, 1, 48000, static_cast<BitDepth>(12)), std::invalid_argument);
    EXPECT_THROW(make(1, -1, 48000, BitDepth::Int16), std::out_of_range);
    // At 4 bytes per frame this length is one frame more than a signed 64-bit byte count can hold.
    EXPECT_THROW(make(2, std::numeric_limits<std::int64_t>::max() / 4 + 1, 48000, BitDepth::Int16), std::out_of_range);
    // This position is refused outright, whereas Unknown merely makes the writer drop the mask.
    EXPECT_THROW(RIFFWaveWriter(BinaryWriter(out), std::vector{FrontLeft, WideLeft}, 1, 48000, BitDepth::Int16),
                 Vorlen::Format::Common::InvalidChannelException);
    EXPECT_THROW(RIFFWaveWriter(BinaryWriter(out), std::vector<ReferenceChannel>{}, 1, 48000, BitDepth::Int16),
                 std::out_of_range);

    RIFFWaveWriter writer(BinaryWriter(out), 1, 1, 48000, BitDepth::Int16);
    EXPECT_THROW(writer.SetMaxLargeChunks(-1), std::out_of_range);
    EXPECT_THROW(writer.SetLength(-5), std::out_of_range);

    TestSupport::TempDir dir;
    EXPECT_THROW(RIFFWaveWriter::Write(dir / "a.wav", std::vector<float>{1, 2}, 0, 48000, BitDepth::Int16), std::out_of_range);
    EXPECT_THROW(RIFFWaveWriter::Write(dir / "a.wav", std::vector<std::vector<float>>{}, 48000, BitDepth::Int16),
                 std::out_of_range);
    // Bad arguments must be found before any file is created, so neither the target nor a
    // temporary file may be left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RIFFWaveWriter, RejectsBlocksOutsideTheirArrays) {
    std::stringstream out;
    RIFFWaveWriter writer(BinaryWriter(out), 2, 4, 48000, BitDepth::Float32);
    writer.WriteHeader();
    const std::vector<float> interleaved(6, 0.1f);
    // The three ranges fail for different reasons: the start lies after the end, the start is
    // negative, and the end 7 exceeds the 6 values.
    EXPECT_THROW(writer.WriteBlock(interleaved, 4, 2), std::out_of_range);
    EXPECT_THROW(writer.WriteBlock(interleaved, -1, 2), std::out_of_range);
    EXPECT_THROW(writer.WriteBlock(interleaved, 0, 7), std::out_of_range);
    const std::vector<std::vector<float>> planar = {std::vector<float>(4, 0.1f), std::vector<float>(3, 0.2f)};
    // The first array has the 4 frames but the second only 3, so checking the first channel alone
    // would not be enough.
    EXPECT_THROW(writer.WriteBlock(planar, 0, 4), std::out_of_range);
    // A wrong number of arrays is an invalid argument, not a range error, even though the range
    // itself fits the array.
    EXPECT_THROW(writer.WriteBlock(std::vector<std::vector<float>>{std::vector<float>(4)}, 0, 4), std::invalid_argument);
    // Mono data for a stereo file would shift every later frame.
    EXPECT_THROW(writer.Write(std::vector<std::vector<float>>{std::vector<float>(4)}), std::invalid_argument);
    // Half a frame written interleaved: a per-channel block would start mid-frame.
    writer.WriteBlock(interleaved, 0, 1);
    // The range is valid for both arrays; the call fails because one value of a two-channel frame
    // has been written and the next belongs to the second channel.
    EXPECT_THROW(writer.WriteBlock(planar, 0, 1), Vorlen::InvalidOperationError);
}

TEST(RIFFWaveWriter, HeaderFieldsAreFixedOnceWrittenAndTheWriterClosesOnce) {
    std::stringstream out;
    RIFFWaveWriter writer(BinaryWriter(out), 1, 2, 48000, BitDepth::Int16);
    writer.WriteHeader();
    EXPECT_THROW(writer.WriteHeader(), Vorlen::InvalidOperationError);
    // Length and large chunk count determine sizes in the header, so changing them now would
    // contradict bytes already written.
    EXPECT_THROW(writer.SetLength(3), Vorlen::InvalidOperationError);
    EXPECT_THROW(writer.SetMaxLargeChunks(1), Vorlen::InvalidOperationError);
    writer.Dispose();
    const std::string closed = out.str();
    // No block was written, so Dispose added both frames as silence: 44 + 2 x 2 bytes.
    EXPECT_EQ(closed.size(), 48u);
    // A second Dispose does nothing, and the rejected calls below must leave the output untouched
    // as well.
    writer.Dispose();
    EXPECT_THROW(writer.WriteBlock(std::vector<float>{1}, 0, 1), Vorlen::InvalidOperationError);
    EXPECT_THROW(writer.WriteChunk(1, Bytes{1}, false), Vorlen::InvalidOperationError);
    EXPECT_EQ(out.str(), closed);
}

// The path forms write through a temporary file: the target appears whole on Dispose or not at
// all, and an older file stays until then.
TEST(RIFFWaveWriter, PathFormsReplaceTheTargetOnlyWhenClosed) {
    TestSupport::TempDir dir;
    const auto target = dir / "Room C.wav";
    Files::WriteAllText(target, "older file");
    {
        // The writer goes out of scope without Dispose, and with only half of its frames.
        // Destruction drops the unfinished file instead of completing it.
        RIFFWaveWriter writer(target, 1, 100, 48000, BitDepth::Int16);
        writer.WriteHeader();
        writer.WriteBlock(Ramp(50), 0, 50);
    }
    EXPECT_EQ(Files::ReadAllText(target), "older file");
    {
        // A failure half-way (the second channel is short) leaves no half file either.
        const std::vector<std::vector<float>> uneven = {Ramp(100), Ramp(10)};
        // The length of 100 comes from the first array, so the second runs out after 10 frames.
        EXPECT_THROW(RIFFWaveWriter::Write(target, uneven, 48000, BitDepth::Int16), std::out_of_range);
    }
    EXPECT_EQ(Files::ReadAllText(target), "older file");
    // Only the target is left in the directory, so both abandoned temporary files have been
    // removed.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);

    RIFFWaveWriter writer(target, std::vector{FrontLeft, FrontRight}, 100, 48000, BitDepth::Int16);
    writer.SetMaxLargeChunks(2);
    // Write closes the file as its last step, which puts it in place of the older one while the
    // writer object still exists.
    writer.Write(std::vector<std::vector<float>>{Ramp(100), Ramp(100)});
    std::stringstream out;
    RIFFWaveWriter memory(BinaryWriter(out), std::vector{FrontLeft, FrontRight}, 100, 48000, BitDepth::Int16);
    memory.SetMaxLargeChunks(2);
    memory.Write(std::vector<std::vector<float>>{Ramp(100), Ramp(100)});
    // With equal settings, file and stream must match byte for byte, including the RF64 header
    // filled in at the end.
    EXPECT_EQ(Files::ReadAllBytes(target), ToBytes(out.str()));
}

TEST(RIFFWaveWriter, StaticWritesTakeTheirShapeFromTheData) {
    TestSupport::TempDir dir;
    // Seven interleaved values in two channels: three whole frames, the last value dropped.
    RIFFWaveWriter::Write(dir / "interleaved.wav", std::vector<float>{1, 2, 3, 4, 5, 6, 7}, 2, 22050, BitDepth::Float32);
    const Bytes interleaved = Files::ReadAllBytes(dir / "interleaved.wav");
    EXPECT_EQ(U16(interleaved, 22), 2);
    EXPECT_EQ(U32(interleaved, 24), 22050u);
    EXPECT_EQ(U32(interleaved, 40), 24u);
    ASSERT_EQ(interleaved.size(), 44u + 24);
    // Offset 64 is 44 + 5 x 4, the sixth and last value kept.
    EXPECT_EQ(std::bit_cast<float>(U32(interleaved, 64)), 6.0f);

    // Per channel: as many channels as arrays, as long as the first; longer ones are cut.
    RIFFWaveWriter::Write(dir / "planar.wav", std::vector<std::vector<float>>{{1, 2}, {3, 4, 5}, {6, 7}}, 32000,
                          BitDepth::Float32);
    const Bytes planar = Files::ReadAllBytes(dir / "planar.wav");
    EXPECT_EQ(U16(planar, 22), 3);
    // Three channels of two 4-byte frames make 24 bytes; the 5 in the second array lies past the
    // length of the first and is left out.
    ASSERT_EQ(planar.size(), 44u + 24);
    // The arrays are interleaved frame by frame: first the opening value of each channel, then the
    // second ones.
    const float expected[] = {1, 3, 6, 2, 4, 7};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(std::bit_cast<float>(U32(planar, 44 + 4 * i)), expected[i]);
    }
}

} // namespace
