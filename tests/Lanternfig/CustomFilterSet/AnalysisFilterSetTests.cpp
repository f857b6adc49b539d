// The application's curve exports for analysis software.
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"
#include "Lanternfig/CustomFilterSet/MeasurementDataFilterSet.h"
#include "Lanternfig/CustomFilterSet/SpeakerResponseFilterSet.h"

#include "Lanternfig/UnifiedSoundField.h"
#include "Support/SimulatedGenerators.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using Lanternfig::TargetCurveGeneratorExtensions;
using Lanternfig::UnifiedSoundField;
using Lanternfig::CustomFilterSet::FilterSetCreator;
using Lanternfig::CustomFilterSet::MeasurementDataFilterSet;
using Lanternfig::CustomFilterSet::SpeakerResponseFilterSet;
using Lanternfig::Language::Locale;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::LanternfigTarget;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Format::FilterSet::MultiCurveChannelData;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace TestSupport;
namespace fs = std::filesystem;

// Directory iteration has no defined order, so the names go into a set. Comparing whole sets then
// catches unexpected files as well as missing ones. Subfolders are listed by name but not entered.
std::set<std::string> FilesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Channel labels as they appear in the file names. They only feed sets, so their order here does
// not matter.
const std::vector<std::string> names51 = {"Front Left", "Center", "Front Right", "Surround Right", "Surround Left", "LFE"};

TEST(MeasurementDataFilterSetTest, A51MeasurementWritesFourCurvesPerChannelAndTheRoomAverage) {
    auto curves = ProcessedLocally(LayoutChannels("5.1"));
    FilterSetCreator creator(curves, false, false);
    TempDir folder;
    // The stem of the given path becomes the prefix of each file. No plain Room.txt is expected
    // beside them.
    creator.Export(folder / "Room.txt", {FilterSetTarget::Generic, LanternfigTarget::MeasurementData, false},
                   FilterGenerationMode::PerChannel, 6, nullptr, Locale::Active());
    // File names are the stem, the channel name and the suffix. The average is a channel named
    // "Room average" with the suffix " correction", hence the doubled "Room". With 6 channels of 4
    // curves each, 25 files are expected.
    std::set<std::string> expected = {"Room Room average correction.txt"};
    for (const std::string& name : names51) {
        for (const char* suffix : {" correction", " nearfield", " MLP", " room curve"}) {
            expected.insert("Room " + name + suffix + ".txt");
        }
    }
    EXPECT_EQ(FilesIn(folder.path()), expected);
    std::vector<std::string> roomAverage = Vorlen::Utilities::Files::ReadAllLines(folder / "Room Room average correction.txt");
    // The average is written whole (2048 bands); the corrections are reduced for the curve list.
    EXPECT_EQ(roomAverage.size(), 2048u);
    // (every n-th band kept, n = bands / 120: about 120 of them).
    std::size_t reduced = Vorlen::Utilities::Files::ReadAllLines(folder / "Room Center correction.txt").size();
    // The division for n rounds down, so the count does not fall below 120. A curve of 2048 bands
    // gives n = 17 and keeps 121 bands when counting from the first.
    EXPECT_GE(reduced, 120u);
    EXPECT_LT(reduced, 140u);
}

// Builds the set directly in each of the three modes and compares its curves with references
// computed separately from the same generators. Only the third additional curve may differ between
// modes.
TEST(MeasurementDataFilterSetTest, TheRoomCurveWrittenFollowsTheMode) {
    auto curves = ProcessedLocally(LayoutChannels("5.1"));
    const Locale& english = Locale::Active();
    Equalizer average = TargetCurveGeneratorExtensions::GetRoomAverage(curves);
    std::vector<Equalizer> unified = UnifiedSoundField(curves).GetRoomCurves();
    for (FilterGenerationMode mode :
         {FilterGenerationMode::PerChannel, FilterGenerationMode::Global, FilterGenerationMode::UnifiedSoundField}) {
        MeasurementDataFilterSet set(curves, mode, english);
        // Six loudspeaker channels plus the room average, which comes last at index 6.
        ASSERT_EQ(set.ChannelCount(), 7);
        EXPECT_EQ(set.Postfix(), " correction");
        EXPECT_FALSE(set.ForceAdditionals());
        for (std::size_t i = 0; i < curves.size(); ++i) {
            const MultiCurveChannelData& channel = set.GetChannel(static_cast<int>(i));
            EXPECT_EQ(channel.reference, curves[i].Channel());
            // A set built directly has no correction for a loudspeaker channel yet, while its
            // additional curves are already filled in.
            EXPECT_FALSE(channel.curve);
            // Has to be an ASSERT, because the optional is dereferenced on the next line.
            ASSERT_TRUE(channel.additionalCurves);
            const auto& extra = *channel.additionalCurves;
            ASSERT_EQ(extra.size(), 3u);
            EXPECT_EQ(extra[0].second, " nearfield");
            EXPECT_EQ(extra[0].first.Bands(), curves[i].NearField()->Bands());
            EXPECT_EQ(extra[1].second, " MLP");
            EXPECT_EQ(extra[1].first.Bands(), curves[i].MainListeningPoint()->Bands());
            EXPECT_EQ(extra[2].second, " room curve");
            // Global expects the one average in every channel, unified mode expects the curve with
            // the channel's own index, and per-channel mode expects the generator's own room
            // curve.
            const Equalizer& room = mode == FilterGenerationMode::Global              ? average
                                    : mode == FilterGenerationMode::UnifiedSoundField ? unified[i]
                                                                                      : *curves[i].RoomCurve();
            EXPECT_EQ(extra[2].first.Bands(), room.Bands()) << "channel " << i;
        }
        const MultiCurveChannelData& last = set.GetChannel(6);
        EXPECT_EQ(last.name, "Room average");
        // Unlike the loudspeaker channels, the average carries its curve as the main one from
        // construction.
        ASSERT_TRUE(last.curve);
        EXPECT_EQ(last.curve->Bands(), average.Bands());
    }
}

TEST(SpeakerResponseFilterSetTest, OnlyTheResponsesAreWritten) {
    auto curves = ProcessedLocally(LayoutChannels("5.1"));
    FilterSetCreator creator(curves, false, false);
    // Prepare returns the set without writing it, so the same object can be inspected first and
    // exported further down.
    auto set = creator.Prepare({FilterSetTarget::Generic, LanternfigTarget::SpeakerResponse, false},
                               FilterGenerationMode::UnifiedSoundField, 6, nullptr, Locale::Active());
    // The cast to a reference throws std::bad_cast if the creator chose another type of set, which
    // fails the test.
    auto& responses = dynamic_cast<SpeakerResponseFilterSet&>(*set);
    // No room average is appended here, unlike in the measurement data set.
    ASSERT_EQ(responses.ChannelCount(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& extra = *responses.GetChannel(i).additionalCurves;
        ASSERT_EQ(extra.size(), 3u);
        const auto& mlp = curves[static_cast<std::size_t>(i)].MainListeningPoint()->Bands();
        // Equal sizes are asserted first so that the loop can index both curves with the same b.
        ASSERT_EQ(extra[1].first.Bands().size(), mlp.size());
        for (std::size_t b = 0; b < mlp.size(); ++b) {
            ASSERT_EQ(extra[1].first.Bands()[b].Frequency, mlp[b].Frequency);
            // The listening position's gains are raised by a constant 8 while the frequencies stay
            // as they are: a band at -3 is expected at 5.
            ASSERT_EQ(extra[1].first.Bands()[b].Gain, mlp[b].Gain + 8) << "band " << b;
        }
        // The directivity index is passed on unchanged, without the offset.
        EXPECT_EQ(extra[2].first.Bands(), curves[static_cast<std::size_t>(i)].InRoomDI().Bands());
    }
    TempDir folder;
    set->Export(folder / "Room.txt");
    std::set<std::string> expected;
    for (const std::string& name : names51) {
        for (const char* suffix : {" on-axis", " in-room", " in-room directivity index"}) {
            expected.insert("Room " + name + suffix + ".txt");
        }
    }
    // Exactly 18 files, three for each of six channels. A correction or room average file would
    // break the equality.
    EXPECT_EQ(FilesIn(folder.path()), expected);
}

TEST(MeasurementDataFilterSetTest, CurveSetsHaveNoTextExport) {
    auto curves = ProcessedLocally(LayoutChannels("Stereo"));
    FilterSetCreator creator(curves, false, false);
    // This overload takes no path. The same target exports to a folder in the first test, so it is
    // the text form that is refused and not the target.
    EXPECT_THROW(creator.Export({FilterSetTarget::Generic, LanternfigTarget::MeasurementData, false},
                                FilterGenerationMode::PerChannel, 6, nullptr, Locale::Active()),
                 Vorlen::InvalidOperationError);
    // Generators that were never processed are refused.
    auto raw = SimulatedGenerators(LayoutChannels("Stereo"));
    // The constructor itself throws, so unprocessed generators are rejected before there is a set
    // to export.
    EXPECT_THROW(SpeakerResponseFilterSet(raw, Locale::Active()), Vorlen::InvalidOperationError);
}

} // namespace
