// The filter-set base: channel records and their equality, labels, delays, the root file and
// the export sinks.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

// A minimal family: IIR records, an optional root-file line per channel, and an export that
// writes only the root file.
class ProbeSet final : public FilterSet {
public:
    // Every record is created as IIRChannelData, which ChannelAt<IIRChannelData> in
    // RootFileExtension and Record relies on. Both constructors have to keep to that one type.
    ProbeSet(int channels, int sampleRate) : FilterSet(sampleRate) { Initialize<IIRChannelData>(channels); }
    ProbeSet(const std::vector<ReferenceChannel>& channels, int sampleRate) : FilterSet(sampleRate) {
        Initialize<IIRChannelData>(channels);
    }

    Vorlen::Format::MultichannelWaveform GetConvolutionFilter(int, int) const override { return {}; }
    // A non-zero gain is this family's only trigger for an extra line. The wording test sets it to
    // 1 through Record to get a root file without any delay.
    void RootFileExtension(int channel, std::string& result) const override {
        if (ChannelAt<IIRChannelData>(channel).gain != 0) {
            result += "Extra\n";
        }
    }
    IIRChannelData& Record(int channel) { return ChannelAt<IIRChannelData>(channel); }
    // Makes the base class's position lookup callable from the tests. It gives the first matching
    // index, or -1 when the position is absent.
    int Find(ReferenceChannel position) const { return IndexOf(position); }

protected:
    // With no per-channel files, an export through this class gives the sink one path at most, so
    // the tests can compare the whole path list.
    void ExportFiles(const std::filesystem::path& path, ExportSink& sink) override { CreateRootFile(path, "txt", sink); }
};

class FilterSetTest : public ::testing::Test {
    // Held as a member so that the invariant culture is current before each test body starts. The
    // delays in the root file are formatted with the current culture and would otherwise vary with
    // the environment.
    CurrentCulture culture{Culture::Invariant()};
};

TEST_F(FilterSetTest, InitializePlacesRecordsOfTheFamilyType) {
    ProbeSet byCount(6, 48000);
    ASSERT_EQ(byCount.ChannelCount(), 6);
    const std::vector<ReferenceChannel> standard = {FrontLeft, FrontRight, FrontCenter, ScreenLFE, SideLeft, SideRight};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(byCount.GetChannel(i).reference, standard[static_cast<std::size_t>(i)]);
        // The base accessor returns a plain channel record, so the cast is what shows that
        // Initialize built the family's own type and did not slice it to the base.
        EXPECT_NE(dynamic_cast<const IIRChannelData*>(&byCount.GetChannel(i)), nullptr);
        EXPECT_FALSE(byCount.GetChannel(i).name);
        EXPECT_EQ(byCount.GetChannel(i).delaySamples, 0);
    }

    // Given positions keep their order, duplicates included; the first match is found.
    ProbeSet byPositions({TopFrontLeft, FrontRight, TopFrontLeft}, 44100);
    ASSERT_EQ(byPositions.ChannelCount(), 3);
    EXPECT_EQ(byPositions.GetChannel(0).reference, TopFrontLeft);
    EXPECT_EQ(byPositions.GetChannel(1).reference, FrontRight);
    EXPECT_EQ(byPositions.Find(TopFrontLeft), 0);
    // A missing position is reported by -1 and not by an exception, so callers have to test the
    // result before they use it as an index.
    EXPECT_EQ(byPositions.Find(FrontCenter), -1);
    EXPECT_EQ(byPositions.SampleRate(), 44100);
    EXPECT_TRUE(byPositions.Culture().IsInvariant());

    // More channels than the largest standard order: the rest are Unknown.
    ProbeSet many(18, 48000);
    EXPECT_EQ(many.GetChannel(16).reference, Unknown);
    EXPECT_EQ(ProbeSet(0, 48000).ChannelCount(), 0);
    // Zero channels are a valid, empty set, while a negative count is refused during construction.
    EXPECT_THROW(ProbeSet(-1, 48000), std::out_of_range);
}

TEST_F(FilterSetTest, LabelsDelaysAndIndexErrors) {
    ProbeSet set(4, 48000);
    set.GetChannel(0).name = "Left";
    EXPECT_EQ(set.GetLabel(0), "Left");
    // An unnamed channel is labelled by its one-based number, so index 2 becomes CH3.
    EXPECT_EQ(set.GetLabel(2), "CH3");

    set.OverrideDelay(1, 72);
    EXPECT_EQ(set.GetChannel(1).delaySamples, 72);
    // GetDelay converts samples to milliseconds at the set's rate: 72 / 48000 s = 1.5 ms.
    EXPECT_DOUBLE_EQ(set.GetDelay(1), 1.5);
    // Negative delays are accepted and keep their sign: -48 samples at 48 kHz are -1 ms.
    set.OverrideDelay(1, -48);
    EXPECT_DOUBLE_EQ(set.GetDelay(1), -1.0);

    // The two values sit just outside the valid range 0 to 3 of a four-channel set, one on each
    // side.
    for (int bad : {-1, 4}) {
        EXPECT_THROW(set.GetLabel(bad), std::out_of_range);
        EXPECT_THROW(set.GetDelay(bad), std::out_of_range);
        EXPECT_THROW(set.OverrideDelay(bad, 1), std::out_of_range);
        EXPECT_THROW(set.GetChannel(bad), std::out_of_range);
    }
}

TEST_F(FilterSetTest, RecordsAreEqualOnlyWhenTheyShareTheirCorrection) {
    auto filters = Peaks(48000, {{100, 1, -3}});
    // The same numbers as in the first list but in a separate object, which shows below that
    // filter lists are compared by identity and not by content.
    auto twin = Peaks(48000, {{100, 1, -3}});
    IIRChannelData a, b;
    a.filters = filters;
    b.filters = filters;
    a.gain = b.gain = -2;
    EXPECT_TRUE(a == b);
    b.name = "other name";
    b.reference = FrontRight;
    EXPECT_TRUE(a == b) << "name and position take no part";
    b.filters = twin;
    EXPECT_FALSE(a == b) << "equal numbers in another list object";
    // Each difference is undone before the next one is made, so every failed comparison here
    // depends on a single field.
    b.filters = filters;
    b.gain = -2.5;
    EXPECT_FALSE(a == b);
    b.gain = -2;
    b.delaySamples = 1;
    EXPECT_FALSE(a == b);
    b.delaySamples = 0;
    b.switchPolarity = true;
    EXPECT_FALSE(a == b);

    auto curve = std::make_shared<Vorlen::Roomcal::Equalization::Equalizer>();
    EqualizerChannelData c, d;
    c.curve = d.curve = curve;
    EXPECT_TRUE(c == d);
    // Both curves are default-constructed and hold the same content, yet the records differ
    // because the pointers do.
    d.curve = std::make_shared<Vorlen::Roomcal::Equalization::Equalizer>();
    EXPECT_FALSE(c == d);
    d.curve = curve;
    d.switchPolarity = true;
    EXPECT_FALSE(c == d);

    auto impulse = std::make_shared<std::vector<float>>(std::vector<float>{1, 0});
    FIRChannelData e, f;
    e.filter = f.filter = impulse;
    EXPECT_TRUE(e == f);
    f.delaySamples = 3;
    EXPECT_FALSE(e == f);
    f.delaySamples = 0;
    // A copy with identical samples is still another object, so sharing the pointer is what counts
    // for impulse responses as well.
    f.filter = std::make_shared<std::vector<float>>(*impulse);
    EXPECT_FALSE(e == f);

    MultiCurveChannelData g, h;
    g.curve = h.curve = curve;
    // Only h is given additional curves; the main curve is shared, and that alone decides the
    // result.
    h.additionalCurves.emplace();
    EXPECT_TRUE(g == h) << "additional curves take no part";
}

TEST_F(FilterSetTest, RootFileOfTheRoomExample) {
    ProbeSet set(2, 48000);
    set.GetChannel(0).name = "L";
    set.GetChannel(1).name = "R";
    set.OverrideDelay(0, 72);
    MemoryExportSink sink;
    set.Export("out/Room.txt", sink);
    ASSERT_EQ(sink.Paths(), std::vector<std::filesystem::path>{"out/Room.txt"});
    // The quoted name is the file name without folder and extension. R has a delay of zero and so
    // gets no Delay line; a blank line stands between the channels but not after the last one.
    EXPECT_EQ(sink.Content("out/Room.txt"),
              "Set up levels and delays by this file. Load \"Room <channel>.txt\" files as EQ.\n"
              "Channel: L\n"
              "Delay: 1.5 ms\n"
              "\n"
              "Channel: R\n");
}

TEST_F(FilterSetTest, RootFileWordingBaseNameAndCulture) {
    struct Case {
        const char* what;
        int delayedChannel;  // -1: none
        int extraChannel;    // -1: none
        const char* path;
        bool comma;
        std::optional<std::string> expected;
    };
    // Each case delays at most one channel by 24 samples (24 / 48000 s = 0.5 ms) and gives at most
    // one channel the extra line. Either of them is enough for a root file, and the file then
    // lists both channels. The opening sentence mentions delays only when a channel has one.
    const Case cases[] = {
        {"nothing to set up: no root file", -1, -1, "Room.txt", false, std::nullopt},
        {"levels only", -1, 1, "Room.txt", false,
         "Set up levels by this file. Load \"Room <channel>.txt\" files as EQ.\nChannel: CH1\n\nChannel: CH2\nExtra\n"},
        {"the last extension goes, earlier dots stay", 0, -1, "/tmp/My.Room.v2.txt", false,
         "Set up levels and delays by this file. Load \"My.Room.v2 <channel>.txt\" files as EQ.\nChannel: CH1\n"
         "Delay: 0.5 ms\n\nChannel: CH2\n"},
        {"a file name without extension is the base", 1, 0, "Room", false,
         "Set up levels and delays by this file. Load \"Room <channel>.txt\" files as EQ.\nChannel: CH1\nExtra\n\n"
         "Channel: CH2\nDelay: 0.5 ms\n"},
        {"the delay uses the current culture", 0, -1, "Room.txt", true,
         "Set up levels and delays by this file. Load \"Room <channel>.txt\" files as EQ.\nChannel: CH1\n"
         "Delay: 0,5 ms\n\nChannel: CH2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The culture has to be in place before the text is built, since the decimal sign is
        // chosen when the delay is formatted.
        CurrentCulture culture(c.comma ? Comma() : Culture::Invariant());
        ProbeSet set(2, 48000);
        if (c.delayedChannel >= 0) {
            set.OverrideDelay(c.delayedChannel, 24);
        }
        if (c.extraChannel >= 0) {
            set.Record(c.extraChannel).gain = 1;
        }
        // The expected value is optional: nullopt means that there is nothing to set up, which is
        // different from an empty text.
        EXPECT_EQ(set.RootFileText(c.path, "txt"), c.expected);
        MemoryExportSink sink;
        set.CreateRootFile(c.path, "txt", sink);
        // CreateRootFile follows RootFileText: where there is no text, the sink is not called at
        // all, so no empty file appears.
        EXPECT_EQ(sink.Count(), c.expected ? 1u : 0u);
    }
    // The set's own culture does not affect the root file.
    ProbeSet set(1, 48000);
    set.SetCulture(Comma());
    // This delay is also what makes the optional returned below hold a text; without it there
    // would be nothing to dereference.
    set.OverrideDelay(0, 24);
    EXPECT_NE(set.RootFileText("Room.txt", "emo")->find("Delay: 0.5 ms"), std::string::npos);
    // The extension in the instruction comes from the second argument and not from the path, which
    // still ends in txt.
    EXPECT_NE(set.RootFileText("Room.txt", "emo")->find("\"Room <channel>.emo\""), std::string::npos);
    EXPECT_FALSE(ProbeSet(0, 48000).RootFileText("Room.txt", "txt"));
}

TEST_F(FilterSetTest, FileExportWritesAtomicallyAndReportsThePath) {
    TestSupport::TempDir dir;
    ProbeSet set(1, 48000);
    set.OverrideDelay(0, 48);
    set.Export(dir / "Room.txt");
    EXPECT_EQ(Files::ReadAllText(dir / "Room.txt"),
              "Set up levels and delays by this file. Load \"Room <channel>.txt\" files as EQ.\nChannel: CH1\nDelay: 1.0 ms\n");

    // The parent folder does not exist and the export does not create it, so the write fails and
    // the error has to name the full path.
    const auto missing = dir / "no such folder" / "Room.txt";
    try {
        set.Export(missing);
        FAIL() << "expected an IOError";
    } catch (const Vorlen::IOError& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
}

// A NaN or an infinity in any record stops the export before the first file: neither a file
// sink nor a memory sink receives anything, and a file already at the path stays as it was.
TEST_F(FilterSetTest, ANonFiniteValueAnywhereStopsTheExportBeforeAnyFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Channel 0 is finite and the samples under test go to channel 1, so the check has to look
    // past the first channel before anything is written.
    auto fir = [](std::vector<float> samples) {
        auto set = FilterSet::Create(FilterSetTarget::EqualizerAPO_FIR, 2, 48000);
        auto& family = dynamic_cast<FIRFilterSet&>(*set);
        family.SetupChannel(0, std::make_shared<std::vector<float>>(std::vector<float>{1, 0, 0, 0}));
        family.SetupChannel(1, std::make_shared<std::vector<float>>(std::move(samples)));
        return set;
    };
    // The varied filter is the second one of the second channel, which is why the messages speak
    // of filter 2. The level is the channel gain, separate from the gain of the filter.
    auto iir = [](double frequency, double q, double gain, double level) {
        auto set = FilterSet::Create(FilterSetTarget::EqualizerAPO_IIR, 2, 48000);
        auto& family = dynamic_cast<IIRFilterSet&>(*set);
        family.SetupChannel(0, Peaks(48000, {{100, 1, -3}}));
        family.SetupChannel(1, Peaks(48000, {{1000, 2, 1}, {frequency, q, gain}}), level, 0, false, std::nullopt);
        return set;
    };
    // The varied band lies between two finite ones and is reported as band 2, counted from one.
    auto curve = [](double frequency, double gain, double level) {
        auto set = FilterSet::Create(FilterSetTarget::EqualizerAPO_EQ, 1, 48000);
        auto& family = dynamic_cast<EqualizerFilterSet&>(*set);
        using Vorlen::Roomcal::Equalization::Band;
        family.SetupChannel(0, std::make_shared<Vorlen::Roomcal::Equalization::Equalizer>(
                                   std::vector<Band>{{20, 0}, {frequency, gain}, {20000, 1}}, true),
                            level, 0);
        return set;
    };
    // The main curve is finite throughout, so only a check that also walks the additional curves
    // can find the bad gain. The message quotes the name of that curve.
    auto additional = [](double gain) {
        auto set = std::make_unique<MultiCurveFilterSet>(1, 48000);
        using Vorlen::Roomcal::Equalization::Band;
        using Vorlen::Roomcal::Equalization::Equalizer;
        set->SetupChannel(0, std::make_shared<Equalizer>(std::vector<Band>{{20, 0}, {20000, 0}}, true),
                          {{Equalizer(std::vector<Band>{{20, 0}, {1000, gain}}, true), " target"}});
        return std::unique_ptr<FilterSet>(std::move(set));
    };
    struct Case {
        std::function<std::unique_ptr<FilterSet>()> make;
        std::string value;
    };
    // Positions in the messages count from one: the NaN at index 2 of the first case is sample 3.
    // The coefficient case gives only the start of its text, so the test does not depend on which
    // coefficient is reported or how its value is printed.
    const Case cases[] = {
        {[&] { return fir({0.5f, 0.25f, static_cast<float>(nan), 0}); }, "(impulse response sample 3 NaN)."},
        {[&] { return fir({static_cast<float>(-inf)}); }, "(impulse response sample 1 -Infinity)."},
        {[&] { return iir(2000, 1, 3, nan); }, "(gain NaN dB)."},
        {[&] { return iir(2000, 1, inf, 0); }, "(filter 2 gain Infinity)."},
        {[&] { return iir(nan, 1, 3, 0); }, "(filter 2 frequency NaN)."},
        // Finite settings whose coefficients are not: a Q of 0 divides by zero.
        {[&] { return iir(2000, 0, 3, 0); }, "(filter 2 coefficient "},
        {[&] { return curve(1000, -inf, 0); }, "(curve band 2 gain -Infinity dB)."},
        {[&] { return curve(inf, 0, 0); }, "(curve band 2 frequency Infinity Hz)."},
        {[&] { return curve(1000, 0, inf); }, "(gain Infinity dB)."},
        {[&] { return additional(nan); }, "(curve \" target\" band 2 gain NaN dB)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TestSupport::TempDir dir;
        std::unique_ptr<FilterSet> set = c.make();
        const auto path = dir / ("Room." + set->FileExtension());
        // The file already at the path reveals an export that truncates or replaces its target
        // before it has checked the values.
        Files::WriteAllText(path, "earlier");
        try {
            set->Export(path);
            // This failure does not end the test, so the checks on the folder and on the memory
            // sink still run for the case.
            ADD_FAILURE() << "exported";
        } catch (const Vorlen::InvalidOperationError& error) {
            std::string message = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests the
            // beginning of the message. The channel label that follows is left open.
            EXPECT_EQ(message.rfind("The filter set cannot be exported: channel ", 0), 0u) << message;
            EXPECT_NE(message.find(" holds a value that is not a finite number " + c.value), std::string::npos) << message;
        }
        EXPECT_EQ(Files::ReadAllText(path), "earlier");
        // The earlier file must be the only entry, which also rules out leftovers under other
        // names, such as a temporary file or a per-channel file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
        MemoryExportSink sink;
        EXPECT_THROW(set->Export(path, sink), Vorlen::InvalidOperationError);
        EXPECT_EQ(sink.Count(), 0u);
    }
}

TEST_F(FilterSetTest, MemorySinkKeepsOrderAndReplacesContent) {
    MemoryExportSink sink;
    sink.WriteText("b.txt", "1");
    sink.WriteText("a.txt", "2");
    const std::uint8_t bytes[] = {0, 255};
    // Writing to a known path replaces its content but keeps its place, so b.txt stays first
    // although it was written last.
    sink.WriteBytes("b.txt", bytes);
    EXPECT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"b.txt", "a.txt"}));
    // The length is given explicitly because the content starts with a zero byte, at which a plain
    // C string would end.
    EXPECT_EQ(sink.Content("b.txt"), std::string("\0\xFF", 2));
    EXPECT_TRUE(sink.Contains("a.txt"));
    EXPECT_THROW(sink.Content("c.txt"), std::out_of_range);
}

TEST(MultichannelWaveformTest, ChannelsOfEqualLength) {
    Vorlen::Format::MultichannelWaveform zeros(3, 5);
    EXPECT_EQ(zeros.ChannelCount(), 3);
    EXPECT_EQ(zeros.Length(), 5u);
    // The index operator gives access to the stored samples themselves, so the change is visible
    // through Data.
    zeros[2][4] = 1.0f;
    EXPECT_EQ(zeros.Data()[2][4], 1.0f);
    EXPECT_THROW(zeros[3], std::out_of_range);
    EXPECT_THROW(Vorlen::Format::MultichannelWaveform(-1, 5), std::out_of_range);
    // Rows of two samples and one sample have no common length, so the constructor refuses them.
    EXPECT_THROW(Vorlen::Format::MultichannelWaveform(std::vector<std::vector<float>>{{1, 2}, {3}}), std::invalid_argument);
    // Without channels there is no first row to take a length from, and the result is 0.
    EXPECT_EQ(Vorlen::Format::MultichannelWaveform().Length(), 0u);
}

} // namespace
