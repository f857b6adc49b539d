// The recordings of "lanternfig measure": one per capture, in the order the measurement run's cursor
// takes them, named after the channel's short name and the position.
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "RecordingSet.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using Lanternfig::App::PlannedCapture;
using Lanternfig::App::RecordingSet;
using Lanternfig::Persistence::RecoverableMeasurement;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

// Checks the capture plan that RecordingSet makes for a channel layout, first by its file names
// and then by its order. Names reduces a plan to its file names, in plan order, for the naming
// test. The other test walks each plan beside a RecoverableMeasurement, storing one curve per
// planned capture, so that the two must agree at every step and finish together.
std::vector<std::string> Names(const std::vector<ReferenceChannel>& channels) {
    std::vector<std::string> names;
    for (const PlannedCapture& capture : RecordingSet::Plan(channels)) {
        names.push_back(capture.FileName);
    }
    return names;
}

// The number added to a shared name is the channel's place in the whole layout, counted from 1,
// and not a count of the repeats: the two unnamed channels at places 2 and 3 become U2 and U3. A
// name used once stays bare.
TEST(RecordingSet, NamesFollowTheShortNamesAndRepeatedOnesGetTheirPosition) {
    EXPECT_EQ(Names({FrontLeft, FrontRight}),
              (std::vector<std::string>{"FL-nf.wav", "FL-mlp.wav", "FR-nf.wav", "FR-mlp.wav"}));
    // Unnamed channels share "U"; SideLeft and SignLanguage share "SL".
    EXPECT_EQ(Names({FrontLeft, Unknown, Unknown, ScreenLFE}),
              (std::vector<std::string>{"FL-nf.wav", "FL-mlp.wav", "U2-nf.wav", "U2-mlp.wav", "U3-nf.wav", "U3-mlp.wav",
                                        "LFE-mlp.wav"}));
    EXPECT_EQ(Names({SideLeft, SignLanguage}),
              (std::vector<std::string>{"SL1-nf.wav", "SL1-mlp.wav", "SL2-nf.wav", "SL2-mlp.wav"}));
    // An LFE in first place is captured close up too, as the run does.
    EXPECT_EQ(Names({ScreenLFE, FrontLeft}),
              (std::vector<std::string>{"LFE-nf.wav", "LFE-mlp.wav", "FL-nf.wav", "FL-mlp.wav"}));
}

TEST(RecordingSet, TheOrderIsTheMeasurementRunsCursor) {
    TestSupport::TempDir dir;
    // Set before the first cursor is made, so that whatever the cursors keep on disk lands in the
    // temporary folder.
    Lanternfig::Persistence::DataDirectory::SetOverride(dir.path());
    // Besides ordinary layouts, these put an LFE first, in the middle and alone, since its place
    // decides whether it gets a near-field capture.
    const std::vector<std::vector<ReferenceChannel>> layouts = {
        {FrontLeft, FrontRight},
        {FrontLeft, FrontCenter, FrontRight, SideRight, SideLeft, ScreenLFE},
        {ScreenLFE, FrontLeft, ScreenLFE, FrontRight},
        {ScreenLFE},
    };
    for (const auto& channels : layouts) {
        RecoverableMeasurement cursor(channels, false);
        for (const PlannedCapture& capture : RecordingSet::Plan(channels)) {
            // A plan longer than the run stops here, before a finished cursor is asked for its
            // channel.
            ASSERT_FALSE(cursor.Done()) << capture.FileName;
            EXPECT_EQ(cursor.Channel(), capture.Position) << capture.FileName;
            EXPECT_EQ(cursor.NearField(), capture.NearField) << capture.FileName;
            // Storing moves the cursor to its next capture, so it comes after the comparisons. The
            // curve is a flat placeholder, as only the order matters.
            cursor.Store(Vorlen::Roomcal::Equalization::Equalizer({{20.0, 0.0}, {20000.0, 0.0}}, true), channels);
        }
        // The opposite case: a plan that is too short leaves the cursor unfinished.
        EXPECT_TRUE(cursor.Done()) << channels.size() << " channels";
        // The layouts share one data folder, so each cursor clears up before the next is made.
        cursor.Cleanup();
    }
    Lanternfig::Persistence::DataDirectory::SetOverride(std::nullopt);
}

} // namespace
