/*
 * Exercises a measurement that can be resumed: a cursor of position and near-field flag walks
 * through a layout, each stored capture goes to a text file of its own in the data directory, and
 * a new object on the same folder loads those files and goes on at the first gap. Many tests store
 * captures in an inner scope and drop the object without Cleanup, which stands for a killed
 * process, then build another and compare its cursor, status and captures. The fixture numbers the
 * captures, so each file or loaded curve can be traced to the store that made it.
 */
#include "Lanternfig/Persistence/RecoverableMeasurement.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Tracer.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using Lanternfig::TargetCurveGenerator;
using Lanternfig::Persistence::DataDirectory;
using Lanternfig::Persistence::RecoverableMeasurement;
using Lanternfig::Persistence::RecoveryStatus;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace Files = Vorlen::Utilities::Files;
using enum Vorlen::Channels::ReferenceChannel;

namespace {

using Cursor = std::pair<int, bool>; // (Channel, NearField)

std::vector<ReferenceChannel> LayoutChannels(const std::string& name) {
    for (const Lanternfig::Models::Layout& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == name) {
            return layout.Channels();
        }
    }
    // An unknown name fails the test by exception instead of letting it run on an empty channel
    // list.
    throw std::invalid_argument("no layout " + name);
}

// A curve that tells the captures apart, with digits that the text form must carry exactly.
Equalizer Capture(int k) {
    // For k = 2 the gains are 2.1, -2.333... and 1.4. Each k gives different gains, so two
    // captures cannot be mistaken for one another.
    return Equalizer({{20, k + 0.1}, {1000, -k - 1.0 / 3}, {20000, k * 0.7}}, true);
}

std::string Text(const Equalizer& curve) {
    std::ostringstream text;
    // The invariant culture keeps the number format independent of the machine's settings. Tests
    // compare this text with the contents of recovery files, so it has to match what Store writes.
    curve.Export(text, 0, std::nullopt, Vorlen::Utilities::Culture::Invariant());
    return text.str();
}

Cursor CursorOf(const RecoverableMeasurement& m) {
    return {m.Channel(), m.NearField()};
}

// The names of the files in a folder, with their contents.
std::map<std::string, std::string> Listing(const std::filesystem::path& folder) {
    // The map sorts by name, so two listings can be compared whole although directory iteration
    // has no fixed order.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = entry.is_regular_file() ? Files::ReadAllText(entry.path()) : "<folder>";
    }
    return files;
}

class RecoverableMeasurementTests : public ::testing::Test {
protected:
    void SetUp() override { DataDirectory::SetOverride(dir.path()); }
    void TearDown() override { DataDirectory::SetOverride(std::nullopt); }

    std::filesystem::path File(const std::string& name) const { return dir / name; }
    std::string CountFile() const { return Files::ReadAllText(File("recovery_channels.txt")); }

    // Stores captures k, k + 1, ... until the measurement is done or `count` are stored; returns
    // the cursor before each store.
    std::vector<Cursor> StoreCaptures(RecoverableMeasurement& m, std::span<const ReferenceChannel> channels, int count = 1000) {
        std::vector<Cursor> path;
        // The default count is only a ceiling: it ends the loop if Done never becomes true.
        for (int i = 0; i < count && !m.Done(); ++i) {
            // Noted before Store, since Store moves the cursor on. The path therefore holds where
            // each capture was taken, not where the cursor ended up.
            path.push_back(CursorOf(m));
            m.Store(Capture(next++), channels);
        }
        return path;
    }

    TestSupport::TempDir dir;
    // Runs on through a whole test, so a second measurement in the same test stores different
    // curves from the first. Tests that need the number of a capture remember next before they
    // store.
    int next = 0;
};

// The captures of a run in order, as (position, near field).
std::vector<Cursor> Expected(std::initializer_list<Cursor> cursors) {
    // The call puts parentheses around the list. Braces alone would not protect its commas from
    // the preprocessor inside EXPECT_EQ.
    return cursors;
}

} // namespace

TEST_F(RecoverableMeasurementTests, AFirstStartWritesTheCountFileAndStartsAtTheFirstNearField) {
    RecoverableMeasurement m(6, false);
    EXPECT_EQ(m.Status(), RecoveryStatus::NoRecovery);
    EXPECT_EQ(m.StatusText(), std::nullopt);
    EXPECT_EQ(CursorOf(m), Cursor(0, true));
    EXPECT_FALSE(m.Done());
    // The count is written on construction, before there is any capture.
    EXPECT_EQ(CountFile(), "6");
    EXPECT_EQ(m.GetFilePath(2, true), File("recovery_2.txt"));
    // Near fields are numbered by position and MLP captures follow after all of them: position 2
    // of 6 has its MLP in file 2 + 6 = 8.
    EXPECT_EQ(m.GetFilePath(2, false), File("recovery_8.txt"));
}

TEST_F(RecoverableMeasurementTests, CapturesRunInLayoutOrderWithTheLfeAtTheMlpOnlyAndForgetWalksBack) {
    struct Case {
        const char* name;
        std::vector<ReferenceChannel> channels;
        std::vector<Cursor> captures;
    };
    const Case cases[] = {
        {"stereo", {FrontLeft, FrontRight}, Expected({{0, true}, {0, false}, {1, true}, {1, false}})},
        {"5.1", LayoutChannels("5.1"),
         Expected({{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}, {3, true}, {3, false},
                   {4, true}, {4, false}, {5, false}})},
        // The LFE alone is the only loudspeaker there is to take a near field of.
        {"LFE only", {ScreenLFE}, Expected({{0, true}, {0, false}})},
        // The run never skips the first position's near field.
        {"LFE first", {ScreenLFE, FrontLeft}, Expected({{0, true}, {0, false}, {1, true}, {1, false}})},
        {"unnamed", {Unknown, Unknown, Unknown}, Expected({{0, true}, {0, false}, {1, true}, {1, false}, {2, true}, {2, false}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without an empty folder the measurement would find the files of the case before and try
        // to recover them.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        RecoverableMeasurement m(c.channels, false);
        int first = next;
        std::vector<Cursor> path = StoreCaptures(m, c.channels);
        EXPECT_EQ(path, c.captures);
        EXPECT_TRUE(m.Done());
        // After the last capture the cursor stands one past the last position, with the near-field
        // flag set.
        EXPECT_EQ(CursorOf(m), Cursor(static_cast<int>(c.channels.size()), true));

        // Each capture is in its own file, as its text.
        const int n = static_cast<int>(c.channels.size());
        std::map<std::string, std::string> files = Listing(dir.path());
        // One file for each capture plus the count file.
        EXPECT_EQ(files.size(), c.captures.size() + 1);
        for (std::size_t i = 0; i < c.captures.size(); ++i) {
            auto [position, near] = c.captures[i];
            // For stereo, n is 2, so the cursor (1, false) gives recovery_3.txt.
            std::string name = "recovery_" + std::to_string(near ? position : position + n) + ".txt";
            // A missing file makes operator[] insert an empty text, which fails this comparison.
            EXPECT_EQ(files[name], Text(Capture(first + static_cast<int>(i)))) << name;
            ASSERT_TRUE(m.GetCapture(position, near).has_value());
            EXPECT_EQ(Text(*m.GetCapture(position, near)), Text(Capture(first + static_cast<int>(i))));
        }

        std::vector<Cursor> back;
        // Forget returns true for each step back and false once the cursor is at the first near
        // field, which ends the loop.
        while (m.Forget(c.channels)) {
            back.push_back(CursorOf(m));
            EXPECT_FALSE(m.Done());
        }
        // The steps back were collected newest first, so they are reversed before the comparison
        // with the forward run.
        EXPECT_EQ(std::vector<Cursor>(back.rbegin(), back.rend()), c.captures) << "Forget retraces every capture";
        EXPECT_EQ(CursorOf(m), Cursor(0, true));
        EXPECT_EQ(Listing(dir.path()), files) << "Forget deletes nothing";
    }
}

TEST_F(RecoverableMeasurementTests, AFiveOneRunKilledAfterTheFrontRightMlpResumesAtTheSurroundRightNearField) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1");
    std::vector<std::string> texts;
    {
        RecoverableMeasurement run(channels, false);
        // Six captures fill positions 0 to 2, two each, and leave the cursor at the near field of
        // position 3.
        StoreCaptures(run, channels, 6);
        EXPECT_EQ(CursorOf(run), Cursor(3, true));
    } // the process ends here without Cleanup
    std::map<std::string, std::string> files = Listing(dir.path());
    std::vector<std::string> names;
    for (const auto& [name, text] : files) {
        names.push_back(name);
    }
    // Near fields 0 to 2 are in files 0 to 2, and the MLP captures of the same positions in files
    // 6 to 8.
    EXPECT_EQ(names, (std::vector<std::string>{"recovery_0.txt", "recovery_1.txt", "recovery_2.txt", "recovery_6.txt",
                                               "recovery_7.txt", "recovery_8.txt", "recovery_channels.txt"}));

    // Both constructors agree here because the gap comes before the LFE. The second pass and the
    // run after the loop need the files as they were, so recovering must not change them.
    for (bool withChannels : {true, false}) {
        SCOPED_TRACE(withChannels ? "with the channels" : "with the count");
        RecoverableMeasurement m = withChannels ? RecoverableMeasurement(channels, false) : RecoverableMeasurement(6, false);
        EXPECT_EQ(m.Status(), RecoveryStatus::Recovery);
        EXPECT_EQ(m.StatusText(), Lanternfig::Language::Locale::Active().Recovery());
        EXPECT_EQ(CursorOf(m), Cursor(3, true));
        EXPECT_FALSE(m.Done());
        for (int i = 0; i < 6; ++i) {
            // Undoes the order of a run without skips: capture 5 is position 5 / 2 = 2, and being
            // odd it is the MLP.
            Cursor capture{i / 2, i % 2 == 0};
            ASSERT_TRUE(m.GetCapture(capture.first, capture.second).has_value()) << i;
            EXPECT_EQ(Text(*m.GetCapture(capture.first, capture.second)), Text(Capture(i))) << i;
        }
        EXPECT_FALSE(m.GetCapture(3, true).has_value());
    }

    // The run goes on from there and ends with every capture.
    RecoverableMeasurement m(channels, false);
    std::vector<Cursor> rest = StoreCaptures(m, channels);
    EXPECT_EQ(rest, Expected({{3, true}, {3, false}, {4, true}, {4, false}, {5, false}}));
    std::vector<TargetCurveGenerator> generators = m.GetGenerators(channels, false);
    // Position 2's MLP is capture 5, as its file holds it.
    Equalizer reread = Vorlen::Roomcal::Equalization::EQGenerator::FromCalibration(Text(Capture(5)));
    // The expected curve goes through the text form and ParseForWork as well, because the
    // recovered capture was read from its file and the generator holds the processed curve.
    EXPECT_EQ(generators[2].MainListeningPoint()->Bands(), generators[2].ParseForWork(reread).Bands());
}

TEST_F(RecoverableMeasurementTests, TheLfeIsEnteredAtItsMlpAndForgetFromThereReturnsToTheSideLeftMlp) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1");
    // The cursor values below rest on this order, so a change of the layout stops the test here
    // instead of giving misleading failures.
    ASSERT_EQ(channels[4], SideLeft);
    ASSERT_EQ(channels[5], ScreenLFE);
    RecoverableMeasurement m(channels, false);
    // Ten captures are the near field and the MLP of positions 0 to 4. Plain alternation would
    // lead to (5, true) next.
    StoreCaptures(m, channels, 10);
    EXPECT_EQ(CursorOf(m), Cursor(5, false)) << "straight to the LFE's MLP after the side left's MLP";
    ASSERT_TRUE(m.Forget(channels));
    EXPECT_EQ(CursorOf(m), Cursor(4, false));
    // Replaces capture 9, stored at the same cursor before. The check of generators[4] below shows
    // that the newer curve counts.
    m.Store(Capture(100), channels);
    EXPECT_EQ(CursorOf(m), Cursor(5, false));
    m.Store(Capture(101), channels);
    EXPECT_TRUE(m.Done());
    EXPECT_FALSE(std::filesystem::exists(File("recovery_5.txt"))) << "no near field of the LFE";

    // The LFE's near field is the RMS average of the other near fields.
    std::vector<TargetCurveGenerator> generators = m.GetGenerators(channels, true);
    ASSERT_EQ(generators.size(), 6u);
    std::vector<Equalizer> nearFields;
    for (int i = 0; i < 5; ++i) {
        nearFields.push_back(*m.GetCapture(i, true));
    }
    Equalizer average = Vorlen::Roomcal::Equalization::EQGenerator::AverageRMS(nearFields);
    EXPECT_EQ(generators[5].NearField()->Bands(), generators[5].ParseForWork(average).Bands());
    EXPECT_EQ(generators[5].MainListeningPoint()->Bands(), generators[5].ParseForWork(Capture(101)).Bands());
    EXPECT_EQ(generators[4].MainListeningPoint()->Bands(), generators[4].ParseForWork(Capture(100)).Bands());
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(generators[i].Channel(), channels[i]);
        EXPECT_TRUE(generators[i].Calibrated());
    }
}

TEST_F(RecoverableMeasurementTests, ARunKilledBeforeTheLfeMlpResumesThere) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1");
    {
        RecoverableMeasurement run(channels, false);
        // Ten captures leave files 0 to 4 and 6 to 10. Of the files a run writes, only the LFE's
        // MLP, recovery_11.txt, is missing.
        StoreCaptures(run, channels, 10);
    }
    RecoverableMeasurement withChannels(channels, false);
    // With the channels known, the missing recovery_5.txt is no gap: a run never writes a near
    // field for an LFE that is not alone.
    EXPECT_EQ(CursorOf(withChannels), Cursor(5, false));
    // The count alone cannot tell the LFE: the cursor stops at the missing near field, as the
    // files say.
    RecoverableMeasurement withCount(6, false);
    EXPECT_EQ(CursorOf(withCount), Cursor(5, true));
    EXPECT_EQ(withCount.Status(), RecoveryStatus::Recovery);
}

TEST_F(RecoverableMeasurementTests, ACompleteRecoveryIsDoneAndKeepsEveryCapture) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1");
    {
        RecoverableMeasurement run(channels, false);
        StoreCaptures(run, channels);
    }
    struct Case {
        const char* name;
        bool loading;
        bool withChannels;
    };
    for (const Case& c : {Case{"live", false, true}, Case{"live, count only", false, false}, Case{"backup", true, true},
                          Case{"backup, count only", true, false}}) {
        SCOPED_TRACE(c.name);
        RecoverableMeasurement m = c.withChannels ? RecoverableMeasurement(channels, c.loading) : RecoverableMeasurement(6, c.loading);
        EXPECT_EQ(m.Status(), RecoveryStatus::Recovery);
        EXPECT_TRUE(m.Done());
        // This holds for the count-only cases too, although recovery_5.txt does not exist. Unlike
        // after a run that was killed earlier, the MLP file of position 5 is there.
        EXPECT_EQ(CursorOf(m), Cursor(6, true)) << "where the last capture of the run left it";
        ASSERT_TRUE(m.GetCapture(5, false).has_value());
        // A 5.1 run has 11 captures, 0 to 10, and the last one is the LFE's MLP.
        EXPECT_EQ(Text(*m.GetCapture(5, false)), Text(Capture(10)));
        std::vector<TargetCurveGenerator> generators = m.GetGenerators(channels, false);
        for (const TargetCurveGenerator& generator : generators) {
            // True for the LFE as well, which was never captured near field: its curve is derived
            // from the other near fields.
            EXPECT_TRUE(generator.NearField().has_value());
            EXPECT_TRUE(generator.MainListeningPoint().has_value());
        }
        // A redo from there repeats the last capture, the LFE's MLP.
        ASSERT_TRUE(m.Forget(channels));
        EXPECT_EQ(CursorOf(m), Cursor(5, false));
        EXPECT_FALSE(m.Done());
    }

}

TEST_F(RecoverableMeasurementTests, ALayoutWithoutPositionsIsDoneAtOnce) {
    for (int visit = 0; visit < 2; ++visit) { // without, then with the count file
        RecoverableMeasurement none(0, false);
        EXPECT_TRUE(none.Done()) << visit;
        // The second visit finds a valid count file, but without captures there is nothing to
        // recover.
        EXPECT_EQ(none.Status(), RecoveryStatus::NoRecovery) << visit;
        EXPECT_EQ(CountFile(), "0");
        // With no positions Forget has nowhere to go back to and returns false.
        EXPECT_FALSE(none.Forget({}));
    }
}

TEST_F(RecoverableMeasurementTests, ForgetAtTheFirstNearFieldChangesNothing) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1");
    RecoverableMeasurement m(channels, false);
    EXPECT_FALSE(m.Forget(channels));
    EXPECT_EQ(CursorOf(m), Cursor(0, true));
    EXPECT_FALSE(m.Done());
    m.Store(Capture(0), channels);
    // One capture allows exactly one step back; the next call reports that nothing moved.
    EXPECT_TRUE(m.Forget(channels));
    EXPECT_FALSE(m.Forget(channels));
    EXPECT_EQ(CursorOf(m), Cursor(0, true));
}

TEST_F(RecoverableMeasurementTests, AnUnreadableCountFileIsCorruptionAndRemovesEveryRecoveryFile) {
    // The whole text has to be one plain integer that fits: "6 6" has something after the number,
    // "1e3" and "6.0" are not written as integers, and the last one is beyond a 32-bit int.
    for (const char* text : {"abc", "", "6 6", "1e3", "6.0", "99999999999"}) {
        SCOPED_TRACE(text);
        Files::WriteAllText(File("recovery_channels.txt"), text);
        // Removal goes by file name, not by the channel count: six channels use numbers 0 to 11,
        // yet recovery_40.txt goes too, and so do the leftover temporary files.
        for (const char* name : {"recovery_0.txt", "recovery_7.txt", "recovery_40.txt", ".recovery_3.txt.tmp-1-2",
                                 ".recovery_channels.txt.tmp-9-9"}) {
            Files::WriteAllText(File(name), Text(Capture(1)));
        }
        Files::WriteAllText(File("cal.txt"), "not ours");
        // Shares the prefix but has no number after it, so it has to survive.
        Files::WriteAllText(File("recovery_notes.txt"), "not ours either");

        RecoverableMeasurement m(6, false);
        EXPECT_EQ(m.Status(), RecoveryStatus::Corruption);
        EXPECT_EQ(m.StatusText(), Lanternfig::Language::Locale::Active().Corruption());
        EXPECT_EQ(CursorOf(m), Cursor(0, true));
        std::map<std::string, std::string> left = Listing(dir.path());
        // The unreadable count file is gone as well, and unlike on a first start no new one is
        // written yet.
        EXPECT_EQ(left.size(), 2u);
        EXPECT_TRUE(left.contains("cal.txt"));
        EXPECT_TRUE(left.contains("recovery_notes.txt"));
    }
}

TEST_F(RecoverableMeasurementTests, TheFirstCaptureAfterACorruptCountFileIsRecoverable) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1");
    Files::WriteAllText(File("recovery_channels.txt"), "abc");
    {
        RecoverableMeasurement run(channels, false);
        ASSERT_EQ(run.Status(), RecoveryStatus::Corruption);
        StoreCaptures(run, channels, 3);
    }
    // Construction after the corruption left no count file, so it was storing that wrote this one.
    // Without it the captures could not be matched to a layout after a crash.
    EXPECT_EQ(CountFile(), "6");
    RecoverableMeasurement m(channels, false);
    EXPECT_EQ(m.Status(), RecoveryStatus::Recovery);
    // Three captures were stored: both of position 0 and the near field of position 1.
    EXPECT_EQ(CursorOf(m), Cursor(1, false));
}

TEST_F(RecoverableMeasurementTests, ACountFileWithSpaceOrASignIsStillRead) {
    std::vector<ReferenceChannel> channels = {FrontLeft, FrontRight};
    {
        RecoverableMeasurement run(channels, false);
        StoreCaptures(run, channels, 1);
    }
    for (const char* text : {" 2\n", "+2", "\t2 "}) {
        // Surrounding white space and a plus sign are accepted around a single number. All three
        // texts read as 2, which matches the two channels; another value would give a mismatch.
        Files::WriteAllText(File("recovery_channels.txt"), text);
        RecoverableMeasurement m(channels, false);
        EXPECT_EQ(m.Status(), RecoveryStatus::Recovery) << text;
        EXPECT_EQ(CursorOf(m), Cursor(0, false)) << text;
    }
}

TEST_F(RecoverableMeasurementTests, ADifferentChannelCountKeepsTheFilesUntilTheFirstCapture) {
    std::vector<ReferenceChannel> fiveOne = LayoutChannels("5.1");
    std::vector<ReferenceChannel> stereo = {FrontLeft, FrontRight};
    {
        RecoverableMeasurement run(fiveOne, false);
        StoreCaptures(run, fiveOne, 6);
    }
    std::map<std::string, std::string> files = Listing(dir.path());
    {
        RecoverableMeasurement m(stereo, false);
        EXPECT_EQ(m.Status(), RecoveryStatus::ChannelMismatch);
        EXPECT_EQ(m.StatusText(), Lanternfig::Language::Locale::Active().ChannelMismatch());
        EXPECT_EQ(CursorOf(m), Cursor(0, true));
        // The numbering depends on the count, so reading would mix up curves: recovery_2.txt is
        // the near field of position 2 in the 5.1 run, but would be the MLP of position 0 in
        // stereo.
        EXPECT_FALSE(m.GetCapture(0, true).has_value()) << "nothing is read";
    }
    EXPECT_EQ(Listing(dir.path()), files) << "nothing is removed or rewritten";
    {
        RecoverableMeasurement back(fiveOne, false);
        EXPECT_EQ(back.Status(), RecoveryStatus::Recovery) << "the old layout still recovers them";
        EXPECT_EQ(CursorOf(back), Cursor(3, true));
    }

    // Measuring in the new layout replaces the old files by the new measurement's, so that a crash
    // now recovers the new one and no old curve can pass for a new capture.
    {
        RecoverableMeasurement m(stereo, false);
        ASSERT_EQ(m.Status(), RecoveryStatus::ChannelMismatch);
        m.Store(Capture(50), stereo);
    }
    std::map<std::string, std::string> now = Listing(dir.path());
    // One store removed all seven old files, wrote its capture and set the new count. The whole
    // listing is compared, so a leftover of the 5.1 run would show.
    EXPECT_EQ(now, (std::map<std::string, std::string>{{"recovery_0.txt", Text(Capture(50))}, {"recovery_channels.txt", "2"}}));
    RecoverableMeasurement recovered(stereo, false);
    EXPECT_EQ(recovered.Status(), RecoveryStatus::Recovery);
    EXPECT_EQ(CursorOf(recovered), Cursor(0, false));
}

TEST_F(RecoverableMeasurementTests, RecoveryStopsAtTheFirstMissingOrDamagedCapture) {
    std::vector<ReferenceChannel> channels = {FrontLeft, FrontCenter, FrontRight};
    {
        RecoverableMeasurement run(channels, false);
        StoreCaptures(run, channels);
    }
    std::map<std::string, std::string> complete = Listing(dir.path());
    struct Case {
        // With three channels, files 0 to 2 are the near fields and 3 to 5 the MLP captures:
        // recovery_4.txt is the MLP of position 1, hence the cursor (1, false).
        const char* file;
        const char* damage; // none: removed
        Cursor cursor;
        RecoveryStatus status;
    };
    // The status depends on whether anything was loaded: a gap at the very first capture counts as
    // no recovery, even though five later files are intact.
    const Case cases[] = {
        {"recovery_0.txt", nullptr, {0, true}, RecoveryStatus::NoRecovery},
        {"recovery_3.txt", nullptr, {0, false}, RecoveryStatus::Recovery},
        {"recovery_1.txt", "", {1, true}, RecoveryStatus::Recovery},
        {"recovery_4.txt", "no numbers here\n", {1, false}, RecoveryStatus::Recovery},
        {"recovery_5.txt", nullptr, {2, false}, RecoveryStatus::Recovery},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Puts back all files first, so that each case has only its own damage.
        for (const auto& [name, text] : complete) {
            Files::WriteAllText(File(name), text);
        }
        // Tests the pointer, not the text: an empty string still means that the file is
        // overwritten with nothing, and only nullptr removes it.
        if (c.damage) {
            Files::WriteAllText(File(c.file), c.damage);
        } else {
            std::filesystem::remove(File(c.file));
        }
        RecoverableMeasurement m(channels, false);
        EXPECT_EQ(CursorOf(m), c.cursor);
        EXPECT_EQ(m.Status(), c.status);
        EXPECT_FALSE(m.Done());
        // Every capture before the damaged one is loaded, none after it.
        int loaded = 2 * c.cursor.first + (c.cursor.second ? 0 : 1);
        // The cursor gives the number of captures before it: (1, false) means 2 * 1 + 1 = 3, so
        // captures 0 to 2 are present and 3 to 5 are not, whatever their files hold.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(m.GetCapture(i / 2, i % 2 == 0).has_value(), i < loaded) << i;
        }
    }
}

TEST_F(RecoverableMeasurementTests, RemeasureRestartsAtOneLoudspeakerOfAFinishedMeasurement) {
    std::vector<ReferenceChannel> fiveOne = LayoutChannels("5.1");
    std::vector<TargetCurveGenerator> roomCurves;
    {
        RecoverableMeasurement run(fiveOne, false);
        StoreCaptures(run, fiveOne);
        // Taken before Cleanup removes the files; from here on the finished measurement exists
        // only as these curves.
        roomCurves = run.GetGenerators(fiveOne, true);
        run.Cleanup();
    }
    struct Case {
        const char* name;
        ReferenceChannel channel;
        std::vector<Cursor> captures;
        std::size_t layoutSize;
    };
    const Case cases[] = {
        {"a loudspeaker of the layout", FrontRight, {{2, true}, {2, false}}, 6},
        {"the LFE, at its MLP only", ScreenLFE, {{5, false}}, 6},
        {"a new loudspeaker, appended", TopFrontLeft, {{6, true}, {6, false}}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for each case, since Remeasure appends a loudspeaker that the list does not have
        // yet: TopFrontLeft turns six channels into seven.
        std::vector<ReferenceChannel> channels = fiveOne;
        RecoverableMeasurement m(channels, false);
        m.Remeasure(roomCurves, channels, c.channel);
        EXPECT_EQ(m.Status(), RecoveryStatus::NoRecovery);
        EXPECT_FALSE(m.Done());
        ASSERT_EQ(channels.size(), c.layoutSize);
        EXPECT_EQ(channels.back(), c.layoutSize == 7 ? TopFrontLeft : ScreenLFE);
        int first = next;
        // The run ends after the one loudspeaker. For FrontRight it stops after (2, false) and
        // does not go on to position 3.
        EXPECT_EQ(StoreCaptures(m, channels), c.captures);
        EXPECT_TRUE(m.Done());

        std::vector<TargetCurveGenerator> generators = m.GetGenerators(channels, true);
        ASSERT_EQ(generators.size(), c.layoutSize);
        auto [position, near] = c.captures.back();
        const TargetCurveGenerator& remeasured = generators[static_cast<std::size_t>(position)];
        // Each case ends with an MLP capture, so the last number used, first + size - 1, belongs
        // to the main listening point.
        EXPECT_EQ(remeasured.MainListeningPoint()->Bands(),
                  remeasured.ParseForWork(Capture(first + static_cast<int>(c.captures.size()) - 1)).Bands());
        // The other loudspeakers keep the curves of the finished measurement.
        EXPECT_EQ(generators[0].NearField()->Bands(), roomCurves[0].NearField()->Bands());
        EXPECT_EQ(generators[0].MainListeningPoint()->Bands(), roomCurves[0].MainListeningPoint()->Bands());
    }

    std::vector<ReferenceChannel> single = {ScreenLFE};
    std::vector<TargetCurveGenerator> lfe;
    lfe.emplace_back(ScreenLFE, Capture(1), Capture(2));
    RecoverableMeasurement m(single, false);
    m.Remeasure(lfe, single, ScreenLFE);
    EXPECT_EQ(CursorOf(m), Cursor(0, true)) << "an LFE on its own is captured near field too";

    std::vector<ReferenceChannel> tooMany = {FrontLeft, FrontRight};
    // One curve cannot cover two channels, and Remeasure refuses such a pair.
    EXPECT_THROW(m.Remeasure(lfe, tooMany, FrontLeft), std::invalid_argument);
}

TEST_F(RecoverableMeasurementTests, AFailedStoreLeavesTheCursorWhereItWas) {
    std::vector<ReferenceChannel> channels = {FrontLeft, FrontRight};
    RecoverableMeasurement m(channels, false);
    std::filesystem::create_directories(File("recovery_0.txt")); // a folder cannot be replaced by a file
    EXPECT_THROW(m.Store(Capture(0), channels), Vorlen::IOError);
    EXPECT_EQ(CursorOf(m), Cursor(0, true));
    // The failed capture is not kept in memory either, so memory and files stay in step and the
    // same capture can be stored again.
    EXPECT_FALSE(m.GetCapture(0, true).has_value());
    std::filesystem::remove(File("recovery_0.txt"));

    StoreCaptures(m, channels);
    ASSERT_TRUE(m.Done());
    // With two channels the finished cursor (2, true) maps to recovery_2.txt, which already holds
    // the MLP of position 0. Store has to throw there, or one call too many would overwrite a good
    // capture.
    std::string firstMlp = Files::ReadAllText(File("recovery_2.txt"));
    EXPECT_THROW(m.Store(Capture(99), channels), Vorlen::InvalidOperationError);
    EXPECT_EQ(Files::ReadAllText(File("recovery_2.txt")), firstMlp) << "the file of position 2's near field would be it";
    EXPECT_EQ(CursorOf(m), Cursor(2, true));
}

TEST_F(RecoverableMeasurementTests, CleanupDeletesTheRecoveryFilesAndNothingElse) {
    std::vector<ReferenceChannel> channels = {FrontLeft, FrontRight};
    RecoverableMeasurement m(channels, false);
    StoreCaptures(m, channels, 3);
    // Two channels use numbers 0 to 3, so this file is outside the current layout and still has to
    // go.
    Files::WriteAllText(File("recovery_9.txt"), "from a larger layout");
    Files::WriteAllText(File("backup.lfm"), "kept");
    m.Cleanup();
    EXPECT_EQ(Listing(dir.path()), (std::map<std::string, std::string>{{"backup.lfm", "kept"}}));
    // Cleaning up twice is allowed, as is deleting a missing file with DeleteIfExists, which the
    // repeated call below checks.
    m.Cleanup();
    RecoverableMeasurement::DeleteIfExists(File("backup.lfm"));
    RecoverableMeasurement::DeleteIfExists(File("backup.lfm"));
    EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(RecoverableMeasurementTests, TheOperationsAreTraced) {
    // The log lies in the data directory itself and has to outlast the Cleanup below, which
    // removes recovery files only.
    std::filesystem::path log = dir / "trace.log";
    ASSERT_TRUE(Lanternfig::Tracer::Start(log));
    std::vector<ReferenceChannel> channels = {FrontLeft};
    {
        RecoverableMeasurement m(channels, false);
        m.Store(Capture(0), channels);
        m.Forget(channels);
        m.GetGenerators(channels, true);
        m.Cleanup();
    }
    // Stopped before the log is read, and after the measurement has gone out of scope.
    Lanternfig::Tracer::Stop();
    std::string text = Files::ReadAllText(log);
    // Each text is searched for on its own, so neither the order nor other trace lines matter. The
    // last one ends at the parenthesis because the path after it lies in the temporary folder.
    for (const char* line : {"[Entry]   Lanternfig.Persistence.RecoverableMeasurement.RecoverableMeasurement(1)",
                             "[Entry]   Lanternfig.Persistence.RecoverableMeasurement.Store(Equalizer (3 bands))",
                             "[Exit]    Lanternfig.Persistence.RecoverableMeasurement.Store",
                             "[Entry]   Lanternfig.Persistence.RecoverableMeasurement.GetFilePath",
                             "[Entry]   Lanternfig.Persistence.RecoverableMeasurement.Forget",
                             "[Entry]   Lanternfig.Persistence.RecoverableMeasurement.GetGenerators([FrontLeft], True)",
                             "[Entry]   Lanternfig.Persistence.RecoverableMeasurement.Cleanup",
                             "[Entry]   Lanternfig.Persistence.RecoverableMeasurement.DeleteIfExists("}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}
