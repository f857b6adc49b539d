// Dirac Live target curves per channel and the Bass Control grouping: which files a layout
// gives, the group averages, and the root file.
#include "Vorlen/Format/FilterSet/DiracLiveBassControlFilterSet.h"
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

// Two test groups fill a set channel by channel, export it into a MemoryExportSink and compare the
// names or the contents of what arrived there. Flat makes the input curves, while FileNames and
// Breakpoints cut the sink's output down to what a test compares. The plain set is expected to
// give one file per curve, and a root file when a channel has a level or delay to enter by hand.
// The bass control set merges channels by their position, so a file is named after its group, and
// after the channel where no group applies.
SharedCurve Flat(double gain) {
    return std::make_shared<Equalizer>(std::vector<Band>{{20, gain}, {20000, gain}}, true);
}

// The gains of a Dirac file: the lines between "BREAKPOINTS" and the footer.
std::vector<std::string> Breakpoints(const std::string& text) {
    const auto lines = Lines(text);
    std::vector<std::string> result;
    bool inside = false;
    for (const std::string& line : lines) {
        // The flag goes up after the marker has been matched and the footer ends the loop, so
        // neither marker is collected, nor is a header line such as "#Target" above them.
        if (line == "BREAKPOINTS") {
            inside = true;
        } else if (line == "HPSLOPEON") {
            break;
        } else if (inside) {
            result.push_back(line);
        }
    }
    // A text without the BREAKPOINTS line gives an empty list, so the caller checks the size
    // before it looks at the gains.
    return result;
}

// Drops the folder but keeps the sink's order, so comparing this list also pins the order of the
// files.
std::vector<std::string> FileNames(const MemoryExportSink& sink) {
    std::vector<std::string> names;
    for (const auto& path : sink.Paths()) {
        names.push_back(path.filename().string());
    }
    return names;
}

TEST(DiracLiveFilterSetTest, OneTargetFilePerChannelAndARootFile) {
    CurrentCulture current(Comma());
    DiracLiveFilterSet set(std::vector<ReferenceChannel>{FrontLeft, FrontRight, ScreenLFE}, 48000);
    set.SetOptionalHeader("Target");
    // 96 samples at 48000 Hz are 2 ms, which the comma culture turns into "2,0 ms" in the root
    // file.
    set.SetupChannel(0, Flat(-1), -1.5, 96, false, std::string("Left"));
    set.SetupChannel(1, Flat(2), std::string("Right"));
    // The LFE has no curve and no file, but is listed in the root file.
    MemoryExportSink sink;
    set.Export("/out/Dirac.txt", sink);
    EXPECT_EQ(FileNames(sink), (std::vector<std::string>{"Dirac.txt", "Dirac Left.txt", "Dirac Right.txt"}));
    // A channel with neither level nor delay is listed by name alone, and the unnamed one at index
    // 2 falls back to CH3, counted from one.
    EXPECT_EQ(sink.Content("/out/Dirac.txt"),
              "Set up levels and delays by this file. Load \"Dirac <channel>.txt\" files as EQ.\n"
              "Channel: Left\n"
              "Delay: 2,0 ms\n"
              "Level: -1,5 dB\n"
              "\n"
              "Channel: Right\n"
              "\n"
              "Channel: CH3\n");
    const std::string& left = sink.Content("/out/Dirac Left.txt");
    EXPECT_TRUE(left.starts_with("#Target\nBREAKPOINTS\n20 -1\n20000 -1\nHPSLOPEON\n")) << left;
}

TEST(DiracLiveFilterSetTest, WithoutLevelsOrDelaysThereIsNoRootFile) {
    DiracLiveFilterSet set(2, 48000);
    // Curves and names alone leave nothing to enter by hand, so the two curve files are the whole
    // export.
    set.SetupChannel(0, Flat(0), std::string("L"));
    set.SetupChannel(1, Flat(0), std::string("R"));
    MemoryExportSink sink;
    set.Export("/out/Dirac.txt", sink);
    EXPECT_EQ(FileNames(sink), (std::vector<std::string>{"Dirac L.txt", "Dirac R.txt"}));
}

TEST(DiracLiveBassControlFilterSetTest, A71SetGivesThreeGroupFilesAndTwoChannelFiles) {
    // 7.1 in the standard order: FL, FR, C, LFE, RL, RR, SL, SR.
    DiracLiveBassControlFilterSet set(8, 48000);
    const char* names[] = {"Front left", "Front right", "Center", "LFE", "Rear left", "Rear right", "Side left", "Side right"};
    for (int i = 0; i < 8; ++i) {
        set.SetupChannel(i, Flat(0), std::string(names[i]));
    }
    MemoryExportSink sink;
    set.Export("/out/Bass.txt", sink);
    // Indices 0 and 1 merge into the fronts, 6 and 7 into the sides, 4 and 5 into the rears. The
    // sides precede the rears although their channels come later. Center and LFE join no group and
    // keep their channel names, after the groups.
    EXPECT_EQ(FileNames(sink), (std::vector<std::string>{"Bass Fronts.txt", "Bass Side Surrounds.txt",
                                                         "Bass Rear Surrounds.txt", "Bass Center.txt", "Bass LFE.txt"}));
}

TEST(DiracLiveBassControlFilterSetTest, HeightsAreGroupedInPairsOrAllTogether) {
    // The two fronts stand at indices 0 and 6, so a grouping that paired neighbours would fail
    // here. The wide and each height group have a single member and must still get the group's
    // file name.
    const std::vector<ReferenceChannel> positions = {FrontLeft, WideLeft, TopFrontLeft, TopRearRight, TopSideLeft,
                                                     GodsVoice, FrontRight, TopFrontCenter};
    struct Case {
        bool combine;
        std::vector<std::string> files;
    };
    // Uncombined, GodsVoice and TopFrontCenter fit no height pair and get files of their own.
    // Combined, those two files vanish as well, because the one Heights group takes all five
    // overhead channels.
    const Case cases[] = {
        {false,
         {"Room Fronts.txt", "Room Wide Surrounds.txt", "Room Front Heights.txt", "Room Side Heights.txt",
          "Room Rear Heights.txt", "Room VoG.txt", "Room CH8.txt"}},
        {true, {"Room Fronts.txt", "Room Wide Surrounds.txt", "Room Heights.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combine);
        DiracLiveBassControlFilterSet set(positions, 48000);
        set.SetCombineHeights(c.combine);
        for (int i = 0; i < set.ChannelCount(); ++i) {
            // Index 5 alone gets a name, which shows both fallbacks: its file is called VoG, and
            // the unnamed index 7 becomes CH8.
            set.SetupChannel(i, Flat(i), i == 5 ? std::optional<std::string>("VoG") : std::nullopt);
        }
        MemoryExportSink sink;
        set.Export("/out/Room.txt", sink);
        EXPECT_EQ(FileNames(sink), c.files);
    }
}

TEST(DiracLiveBassControlFilterSetTest, GroupCurvesAreAveragedByAmplitude) {
    DiracLiveBassControlFilterSet set(std::vector<ReferenceChannel>{FrontLeft, FrontRight, SideLeft}, 48000);
    // 0 dB and 20 log10(2) dB: amplitudes 1 and 2 average to 1.5, 3.52182518111362 dB.
    set.SetupChannel(0, Flat(0), std::string("L"));
    // This is about 6.02 dB. Averaging the decibels would give about 3.01 dB instead of 3.52, far
    // outside the tolerance, so the test tells the two methods apart.
    set.SetupChannel(1, Flat(20 * std::log10(2.0)), std::string("R"));
    // A group of one is the average of its one curve.
    set.SetupChannel(2, Flat(-3), std::string("SL"));
    MemoryExportSink sink;
    set.Export("/out/Room.txt", sink);
    const std::pair<const char*, double> files[] = {{"/out/Room Fronts.txt", 20 * std::log10(1.5)},
                                                    {"/out/Room Side Surrounds.txt", -3}};
    for (const auto& [file, expected] : files) {
        SCOPED_TRACE(file);
        const auto breakpoints = Breakpoints(sink.Content(file));
        // One line for each of the two bands of Flat. Without this check an empty list would skip
        // the loop below and pass.
        ASSERT_EQ(breakpoints.size(), 2u);
        for (const std::string& line : breakpoints) {
            // A breakpoint line is "frequency gain", so the gain is what follows the first space.
            const auto space = line.find(' ');
            const auto gain = Vorlen::Utilities::NumberText::ParseDouble(line.substr(space + 1));
            ASSERT_TRUE(gain) << line;
            // The average works with the single-precision 0.05 of the level conversion.
            EXPECT_NEAR(*gain, expected, 1e-6) << line;
        }
    }
}

} // namespace
