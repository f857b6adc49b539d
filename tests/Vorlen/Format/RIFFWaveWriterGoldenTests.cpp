// Small WAVE files compared byte for byte with reviewed copies in tests/golden/wav/. Run
// tests/golden/regenerate to rewrite them after an intended change, and review the diff.
#include "Vorlen/Format/RIFFWaveWriter.h"

#include "Vorlen/Utilities/Files.h"
#include "WaveTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

using namespace Vorlen::Format;
using namespace WaveTest;
using Vorlen::Channels::ReferenceChannel;
using enum ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

// Pairs a file name with the code that produces the file. The BinaryWriter is passed by value so
// that each case can move it into its RIFFWaveWriter.
struct Golden {
    const char* name;
    std::function<void(BinaryWriter)> write;
};

const Golden goldens[] = {
    {"mono-float32-48000.wav",
     [](BinaryWriter out) {
         RIFFWaveWriter writer(std::move(out), 1, 0, 48000, BitDepth::Float32);
         writer.Write(std::vector<float>{0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, -0.125f, 0.001f});
     }},
    {"stereo-int16-44100.wav",
     [](BinaryWriter out) {
         RIFFWaveWriter writer(std::move(out), 2, 0, 44100, BitDepth::Int16);
         // This overload takes one inner vector per channel, here four frames of two channels. The
         // 2.0 lies beyond full scale and so fixes how such a sample is stored as an integer.
         writer.Write(std::vector<std::vector<float>>{{1.0f, 0.5f, -0.5f, 0.0f}, {-1.0f, 0.25f, 2.0f, -0.0001f}});
     }},
    {"surround51-int24-48000-extensible.wav",
     [](BinaryWriter out) {
         RIFFWaveWriter writer(std::move(out), {FrontLeft, FrontRight, FrontCenter, ScreenLFE, RearLeft, RearRight}, 0, 48000,
                               BitDepth::Int24);
         // A flat vector is interleaved: 12 samples over 6 channels are two frames.
         writer.Write(std::vector<float>{1.0f, -1.0f, 0.5f, -0.5f, 0.25f, 0.0f, 0.125f, -0.125f, 0.0f, 0.0f, -0.25f, 1.0f});
     }},
    {"mono-int8-8000-padded.wav",
     [](BinaryWriter out) {
         // Five frames declared, three written: the rest is 8-bit silence, and the odd data
         // size stays as it is.
         RIFFWaveWriter writer(std::move(out), 1, 5, 8000, BitDepth::Int8);
         // The steps are called one by one because a single Write would not leave frames
         // undelivered. Dispose comes last and fills up the two frames that were declared but not
         // written.
         writer.WriteHeader();
         writer.WriteBlock(std::vector<float>{1.0f, -1.0f, 0.5f}, 0, 3);
         writer.Dispose();
     }},
    {"stereo-float32-96000-rf64.wav",
     [](BinaryWriter out) {
         RIFFWaveWriter writer(std::move(out), {FrontLeft, FrontRight}, 0, 96000, BitDepth::Float32);
         // Set ahead of Write, so that the limit is in place before the first byte goes out.
         writer.SetMaxLargeChunks(1);
         writer.Write(std::vector<float>{0.5f, -0.5f, 0.75f, -0.75f});
     }},
};

TEST(RIFFWaveWriterGolden, SmallFilesMatchTheirReviewedCopies) {
    const std::filesystem::path folder = std::filesystem::path(LANTERNFIG_GOLDEN_DIR) / "wav";
    // Only the presence of the variable counts: even an empty value turns on rewriting.
    const bool regenerate = std::getenv("LANTERNFIG_REGENERATE_GOLDEN") != nullptr;
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(golden.name);
        std::stringstream stream;
        // The RIFFWaveWriter inside the case is destroyed before this call returns, so the stream
        // is complete when it is read on the next line.
        golden.write(BinaryWriter(stream));
        const Bytes bytes = ToBytes(stream.str());
        const auto path = folder / golden.name;
        // In this mode files are written and not compared, so the run says nothing about whether
        // the output was right.
        if (regenerate) {
            std::filesystem::create_directories(folder);
            Files::WriteAllBytes(path, bytes);
            continue;
        }
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << "Missing golden file " << path << "; create it with: tests/golden/regenerate";
            // Goes on with the next file, so one run reports every missing or differing copy.
            continue;
        }
        const Bytes expected = Files::ReadAllBytes(path);
        // Not an assertion, so that a difference in length is still followed by the first
        // differing byte. The loop stops at the shorter of the two.
        EXPECT_EQ(bytes.size(), expected.size());
        for (std::size_t i = 0; i < std::min(bytes.size(), expected.size()); ++i) {
            if (bytes[i] != expected[i]) {
                // The casts print the bytes as numbers, where a byte type might be printed as a
                // character. One report per file is enough, since a shifted byte would make nearly
                // all later ones differ.
                ADD_FAILURE() << "first difference at byte " << i << ": " << int(bytes[i]) << " instead of " << int(expected[i]);
                break;
            }
        }
    }
}

} // namespace
