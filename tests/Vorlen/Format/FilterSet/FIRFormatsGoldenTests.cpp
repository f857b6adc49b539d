// Every FIR export format writes one fixture set (a 5.1.2 layout, short impulse responses, one
// delay too long to build into its response, one unnamed channel) into a folder, once under the
// invariant culture and once under a decimal-comma culture; the files (WAVE files byte for byte)
// are compared with reviewed copies in tests/golden/fir/<format>/<culture>/. Each WAVE file is also
// read back by libsndfile. After an intended change run tests/golden/regenerate and review the
// diff line by line (WAVE files with a hex dump) before committing it.
#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"

#include "../WaveTestSupport.h"
#include "FilterSetTestSupport.h"
#include "Support/GoldenFiles.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using namespace TestSupport;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

const std::vector<ReferenceChannel> layout512 = {FrontLeft, FrontRight, FrontCenter, ScreenLFE,
                                                 SideLeft,  SideRight,  TopFrontLeft, TopFrontRight};

// 64 samples per channel: a decaying alternating response whose values are exact binary
// fractions, different for every channel.
SharedImpulse Response(int channel) {
    auto samples = std::make_shared<std::vector<float>>(64);
    for (int k = 0; k < 64; ++k) {
        (*samples)[static_cast<std::size_t>(k)] =
            std::ldexp(static_cast<float>((k % 2 == 0 ? 1 : -1) * (64 - k)), -6 - channel);
    }
    return samples;
}

void Fill(FIRFilterSet& set) {
    const char* names[] = {"Front left", "Front right", "Center", "LFE", "Side left", "Side right", "Top front left"};
    for (int i = 0; i < 7; ++i) {
        // The one delay: 1.5 ms at 48 kHz, more than half of the 64-sample response.
        set.SetupChannel(i, Response(i), i == 4 ? 72 : 0, std::string(names[i]));
    }
    // The one unnamed channel.
    set.SetupChannel(7, Response(7));
}

struct Format {
    const char* folder;
    const char* mainFile;
    std::function<std::unique_ptr<FIRFilterSet>(const std::vector<ReferenceChannel>&)> make;
};

std::vector<Format> Formats() {
    return {
        {"generic", "Room.wav", [](const auto& positions) { return std::make_unique<FIRFilterSet>(positions, 48000); }},
        {"equalizerapo", "config.txt",
         [](const auto& positions) {
             return std::make_unique<EqualizerAPOFIRFilterSet>(positions, 48000, std::vector<std::string>{"# Room correction"});
         }},
        {"camilladsp", "Room.yml", [](const auto& positions) { return std::make_unique<CamillaDSPFilterSet>(positions, 48000); }},
    };
}

TEST(FIRFormatsGolden, FixtureSetInEveryFormatAndCulture) {
    const auto formats = Formats();
    const std::filesystem::path root = std::filesystem::path(LANTERNFIG_GOLDEN_DIR) / "fir";
    const std::pair<const char*, Culture> cultures[] = {{"invariant", Culture::Invariant()}, {"comma", Comma()}};
    for (const Format& format : formats) {
        for (const auto& [cultureName, culture] : cultures) {
            SCOPED_TRACE(std::string(format.folder) + " " + cultureName);
            CurrentCulture scope(culture);
            auto set = format.make(layout512);
            Fill(*set);
            TestSupport::TempDir folder;
            set->Export(folder / format.mainFile);
            const FileMap files = ReadFolder(folder.path());
            std::set<int> written;
            for (const auto& [name, content] : files) {
                if (IsText(name)) {
                    continue;
                }
                // Every response is written as it is: the only delay does not fit into its response.
                const WaveTest::ReadBack wave = WaveTest::ReadWithSndfile(folder / name);
                EXPECT_EQ(wave.info.channels, 1) << name;
                EXPECT_EQ(wave.info.samplerate, 48000) << name;
                EXPECT_EQ(wave.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT) << name;
                ASSERT_EQ(wave.raw.size(), 64u) << name;
                int channel = -1;
                for (int i = 0; i < set->ChannelCount(); ++i) {
                    const auto& filter = *set->GetChannel(i).filter;
                    if (std::equal(filter.begin(), filter.end(), wave.raw.begin(),
                                   [](float a, double b) { return static_cast<double>(a) == b; })) {
                        channel = i;
                    }
                }
                EXPECT_NE(channel, -1) << name << " holds the samples of no channel";
                EXPECT_TRUE(written.insert(channel).second) << name << " repeats the response of channel " << channel;
            }
            EXPECT_EQ(written, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "one file per channel";
            CompareWithGolden(root / format.folder / cultureName, files);
        }
    }
}

// Sets without channels and sets whose positions no format names (a stored value that names no
// position at all included) export in every format under the fallback labels.
TEST(FIRFormatsEdgeCases, NoChannelsAndUnnamedPositions) {
    const std::vector<ReferenceChannel> odd = {Unknown, HearingImpaired, static_cast<ReferenceChannel>(99), WideRight};
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.folder);
        MemoryExportSink none;
        ASSERT_NO_THROW(format.make({})->Export(std::filesystem::path("export") / format.mainFile, none));
        for (const auto& path : none.Paths()) {
            EXPECT_EQ(path.filename(), format.mainFile) << "no channel, no channel file";
        }
        auto set = format.make(odd);
        for (int i = 0; i < set->ChannelCount(); ++i) {
            set->SetupChannel(i, Response(i), 3, std::nullopt);
        }
        MemoryExportSink sink;
        ASSERT_NO_THROW(set->Export(std::filesystem::path("export") / format.mainFile, sink));
        std::size_t waves = 0;
        for (const auto& path : sink.Paths()) {
            waves += path.extension() == ".wav";
        }
        EXPECT_EQ(waves, 4u) << "one file per channel";
    }
}

} // namespace
