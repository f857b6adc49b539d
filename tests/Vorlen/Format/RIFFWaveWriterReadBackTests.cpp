// The writer's files as an independent reader (libsndfile) sees them: every sample format with
// plain and extensible format chunks, RF64, and extra chunks after the data.
#include "Vorlen/Format/RIFFWaveWriter.h"

#include "Support/TempDir.h"
#include "Vorlen/Format/Consts/RIFFWave.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace Vorlen::Format;
using namespace WaveTest;
using Vorlen::Channels::ReferenceChannel;
using enum ReferenceChannel;

// Deterministic test material: the edges of the range first, then a different sine per channel.
float Signal(int channel, std::int64_t index) {
    // Indices 0 to 10 come from this table and index 11 onward from the sine below. Thirds and
    // values close to zero or full scale show a wrong rounding direction, which round numbers such
    // as 1.0 would hide.
    static const float edges[] = {0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 1.0f / 3, -1.0f / 3, 0.999999f, -0.999999f, 1e-6f, -1e-6f};
    if (index < static_cast<std::int64_t>(std::size(edges))) {
        float value = edges[index];
        // Odd channels get the negated edge: index 1 is 1.0 on channel 0 and -1.0 on channel 1, so
        // swapping the two would be noticed.
        return channel % 2 == 0 ? value : -value;
    }
    // The amplitude of 0.95 keeps the sine inside full scale, and both frequency and phase depend
    // on the channel, so samples that land in the wrong channel do not match.
    return 0.95f * std::sin(0.05f * static_cast<float>(index) * static_cast<float>(channel + 1) + 0.3f * static_cast<float>(channel));
}

// Ties the depth given to the writer to the subtype libsndfile should report and to the factor
// ExpectSamples uses to rebuild the stored integers.
struct Depth {
    BitDepth bits;
    int subtype;
    float scale; // full scale of the stored integers; 0 for float
};

// The order matters: later tests pick the 16-bit entry as depths[1] and the float entry as
// depths[3].
const Depth depths[] = {
    {BitDepth::Int8, SF_FORMAT_PCM_U8, 127.0f},
    {BitDepth::Int16, SF_FORMAT_PCM_16, 32767.0f},
    {BitDepth::Int24, SF_FORMAT_PCM_24, 8388607.0f},
    {BitDepth::Float32, SF_FORMAT_FLOAT, 0.0f},
};

// What libsndfile reports for each speaker position.
const std::map<ReferenceChannel, int> sndfilePositions = {
    {FrontLeft, SF_CHANNEL_MAP_LEFT},          {FrontRight, SF_CHANNEL_MAP_RIGHT},
    {FrontCenter, SF_CHANNEL_MAP_CENTER},      {ScreenLFE, SF_CHANNEL_MAP_LFE},
    {RearLeft, SF_CHANNEL_MAP_REAR_LEFT},      {RearRight, SF_CHANNEL_MAP_REAR_RIGHT},
    {SideLeft, SF_CHANNEL_MAP_SIDE_LEFT},      {SideRight, SF_CHANNEL_MAP_SIDE_RIGHT},
    {RearCenter, SF_CHANNEL_MAP_REAR_CENTER},  {TopFrontLeft, SF_CHANNEL_MAP_TOP_FRONT_LEFT},
    {TopFrontRight, SF_CHANNEL_MAP_TOP_FRONT_RIGHT},
};

// Recomputes Signal for every frame and channel and compares it with the interleaved values read
// back. The caller must therefore have written exactly Signal(c, i), starting at index 0.
void ExpectSamples(const ReadBack& read, const Depth& depth, int channels, std::int64_t frames) {
    // A wrong count ends this helper here, before the loop can index past the end of read.raw. The
    // calling test itself carries on.
    ASSERT_EQ(read.raw.size(), static_cast<std::size_t>(channels * frames));
    int reported = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float sample = Signal(c, i);
            const double got = read.raw[static_cast<std::size_t>(i * channels + c)];
            bool ok;
            // Float samples must come back exactly; widening a float to double loses nothing, so
            // plain equality is right.
            if (depth.scale == 0) {
                ok = got == static_cast<double>(sample);
            } else {
                // The stored integer is the scaled sample truncated toward zero, so it lies within
                // one step of the sample, never beyond it.
                const double exact = static_cast<double>(sample * depth.scale);
                // For 0.5 at 16 bits, exact is 16383.5 and got must be 16383, which scales back to
                // about 0.49998, less than 1/32767 away. The comparison is with a signed value at
                // 8 bits too, so the values read must be centred on 0, not 128.
                ok = got == std::trunc(exact) && std::abs(got / depth.scale - sample) < 1.0 / depth.scale;
            }
            // The counter moves only on a mismatch, so a broken format prints at most five
            // failures per call instead of one for each sample.
            if (!ok && reported++ < 5) {
                ADD_FAILURE() << "frame " << i << " channel " << c << ": wrote " << sample << ", read " << got;
            }
        }
    }
}

TEST(RIFFWaveWriterReadBack, EveryDepthAndChannelCount) {
    TestSupport::TempDir dir;
    const int counts[] = {1, 2, 3, 6, 8, 16};
    // Runs parallel to counts and is indexed by the same k: mono is written at 44100, 16 channels
    // at 22050. The two arrays must keep the same length.
    const int rates[] = {44100, 48000, 96000, 8000, 192000, 22050};
    const std::int64_t frames = 300;
    for (const Depth& depth : depths) {
        for (std::size_t k = 0; k < std::size(counts); ++k) {
            const int channels = counts[k];
            SCOPED_TRACE(testing::Message() << static_cast<int>(depth.bits) << " bits, " << channels << " channels");
            std::vector<std::vector<float>> samples(static_cast<std::size_t>(channels));
            for (int c = 0; c < channels; ++c) {
                for (std::int64_t i = 0; i < frames; ++i) {
                    samples[static_cast<std::size_t>(c)].push_back(Signal(c, i));
                }
            }
            // The name holds both k and the bit depth, so no combination overwrites the file of
            // another.
            const auto path = dir / ("file" + std::to_string(k) + "-" + std::to_string(static_cast<int>(depth.bits)) + ".wav");
            RIFFWaveWriter::Write(path, samples, rates[k], depth.bits);

            const ReadBack read = ReadWithSndfile(path);
            // Given only a channel count, the writer uses the plain format chunk even for 16
            // channels, so the expected type is WAV and not WAVEX.
            EXPECT_EQ(read.info.format, SF_FORMAT_WAV | depth.subtype);
            EXPECT_EQ(read.info.channels, channels);
            EXPECT_EQ(read.info.samplerate, rates[k]);
            EXPECT_EQ(read.info.frames, frames);
            ExpectSamples(read, depth, channels, frames);
        }
    }
}

TEST(RIFFWaveWriterReadBack, ExtensibleFilesCarryTheirSpeakerPositions) {
    TestSupport::TempDir dir;
    // Positions are listed in ascending order of their mask bits. The mask records which speakers
    // are present but not their order, so a differently sorted layout would not read back as the
    // same map.
    const std::vector<ReferenceChannel> layouts[] = {
        {FrontLeft, FrontRight},
        {FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight},
        {FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight, SideLeft, SideRight},
        {FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight, TopFrontLeft, TopFrontRight},
        {FrontLeft, FrontRight, FrontCenter, RearCenter},
    };
    const std::int64_t frames = 257;
    int file = 0;
    for (const Depth& depth : depths) {
        for (const auto& layout : layouts) {
            const int channels = static_cast<int>(layout.size());
            SCOPED_TRACE(testing::Message() << static_cast<int>(depth.bits) << " bits, " << channels << " channels");
            const auto path = dir / ("x" + std::to_string(file++) + ".wav");
            {
                // Interleaved blocks of an odd size, so blocks end inside frames.
                RIFFWaveWriter writer(path, layout, frames, 48000, depth.bits);
                writer.WriteHeader();
                std::vector<float> interleaved;
                for (std::int64_t i = 0; i < frames; ++i) {
                    for (int c = 0; c < channels; ++c) {
                        interleaved.push_back(Signal(c, i));
                    }
                }
                // With six channels the first block ends after six frames and one value, and the
                // next must resume at the second channel. The minimum shortens the last block to
                // what is left.
                for (std::int64_t from = 0; from < static_cast<std::int64_t>(interleaved.size()); from += 37) {
                    writer.WriteBlock(interleaved, from, std::min<std::int64_t>(from + 37, static_cast<std::int64_t>(interleaved.size())));
                }
                // The target file appears only on Dispose, so this has to come before the read.
                writer.Dispose();
            }
            const ReadBack read = ReadWithSndfile(path);
            EXPECT_EQ(read.info.format, SF_FORMAT_WAVEX | depth.subtype);
            EXPECT_EQ(read.info.channels, channels);
            EXPECT_EQ(read.info.frames, frames);
            std::vector<int> expectedMap;
            // Using at() makes a layout with a position absent from the table throw instead of
            // comparing against a default 0.
            for (ReferenceChannel channel : layout) {
                expectedMap.push_back(sndfilePositions.at(channel));
            }
            EXPECT_EQ(read.channelMap, expectedMap);
            ExpectSamples(read, depth, channels, frames);
        }
    }
}

TEST(RIFFWaveWriterReadBack, RF64FilesOpenWithTheirFrameCount) {
    TestSupport::TempDir dir;
    const std::int64_t frames = 1000;
    int file = 0;
    for (const Depth& depth : {depths[1], depths[3]}) {
        for (bool mask : {false, true}) {
            for (int reserved : {1, 4}) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(depth.bits) << " bits, mask " << mask << ", " << reserved);
                const auto path = dir / ("rf" + std::to_string(file++) + ".wav");
                std::vector<std::vector<float>> samples(2);
                for (int c = 0; c < 2; ++c) {
                    for (std::int64_t i = 0; i < frames; ++i) {
                        samples[static_cast<std::size_t>(c)].push_back(Signal(c, i));
                    }
                }
                // The length of 0 is only a placeholder: Write takes the frame count from the
                // samples, which the check for 1000 frames below relies on.
                auto writer = mask ? std::make_unique<RIFFWaveWriter>(path, std::vector{FrontLeft, FrontRight}, 0, 48000, depth.bits)
                                   : std::make_unique<RIFFWaveWriter>(path, 2, 0, 48000, depth.bits);
                // Has to come before Write, because the header fixes the size of the reserved
                // room.
                writer->SetMaxLargeChunks(reserved);
                // Write also finishes the file, which is why it can be read while the writer still
                // exists.
                writer->Write(samples);

                const ReadBack read = ReadWithSndfile(path);
                // RF64 is reported with and without a speaker mask, as it names the container and
                // not the kind of format chunk.
                EXPECT_EQ(read.info.format, SF_FORMAT_RF64 | depth.subtype);
                EXPECT_EQ(read.info.channels, 2);
                EXPECT_EQ(read.info.samplerate, 48000);
                EXPECT_EQ(read.info.frames, frames);
                ExpectSamples(read, depth, 2, frames);
            }
        }
    }
}

TEST(RIFFWaveWriterReadBack, ChunksAfterTheDataAreSkipped) {
    TestSupport::TempDir dir;
    const auto path = dir / "chunks.wav";
    RIFFWaveWriter writer(path, 1, 20, 48000, BitDepth::Int16);
    writer.WriteHeader();
    std::vector<float> samples;
    for (int i = 0; i < 20; ++i) {
        samples.push_back(Signal(0, i));
    }
    writer.WriteBlock(samples, 0, 20);
    const std::string xml = "<ebuCoreMain/>";
    // The text is 14 bytes long, an even count, so the padding asked for by the last argument adds
    // nothing here.
    writer.WriteChunk(Vorlen::Format::Consts::RIFFWave::axmlSync, Bytes(xml.begin(), xml.end()), true);
    writer.Dispose();

    const ReadBack read = ReadWithSndfile(path);
    EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // If the chunk were taken for audio, its 8 header bytes and 14 content bytes would add 11
    // frames of 16-bit mono.
    EXPECT_EQ(read.info.frames, 20);
    ExpectSamples(read, depths[1], 1, 20);
}

} // namespace
