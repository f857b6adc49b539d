// Behringer NX presets: the OSC lines, number forms, channel pairs and file names.
#include "Vorlen/Format/FilterSet/BehringerNXFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using enum Vorlen::Channels::ReferenceChannel;

TEST(BehringerNXFilterSetTest, NumberForms) {
    struct Sign {
        double number;
        const char* text;
    };
    // The plus sign follows the number before rounding: 0 gives "+0.0", while -0.04 rounds to zero
    // and shows neither sign.
    const Sign signs[] = {{0, "+0.0"}, {1.13, "+1.1"}, {-3.5, "-3.5"}, {12, "+12.0"}, {-0.04, "0.0"}};
    for (const Sign& s : signs) {
        EXPECT_EQ(BehringerNXFilterSet::FormatWithSign(s.number, "0.0"), s.text) << s.number;
    }
    EXPECT_EQ(BehringerNXFilterSet::FormatWithSign(-12, "0.00"), "-12.00");
    struct Frequency {
        double hertz;
        const char* text;
    };
    // The k form is chosen by the unrounded value, so 999.96 becomes "1000.0" and not "1k00". From
    // 1000 up, the texts fit rounding to whole hertz and then cutting to two digits: 1999.5
    // becomes 2000 and "2k00", 19999.4 becomes 19999 and "19k99".
    const Frequency frequencies[] = {{63, "63.0"},      {999.94, "999.9"},  {999.96, "1000.0"}, {1000, "1k00"},
                                     {1234, "1k23"},    {1050, "1k05"},     {1999.5, "2k00"},   {10000, "10k00"},
                                     {19999.4, "19k99"}, {20.05, "20.1"}};
    for (const Frequency& f : frequencies) {
        EXPECT_EQ(BehringerNXFilterSet::FormatFrequency(f.hertz), f.text) << f.hertz;
    }
}

TEST(BehringerNXFilterSetTest, PairPreset) {
    CurrentCulture culture(Comma());  // every number of the preset is invariant
    BehringerNXFilterSet set({FrontLeft, FrontRight}, 48000);
    // Out-of-range settings are held at a limit: the Q of 12 is written as 10.00 and the gain of
    // -12.6 as -12.0, although -12.6 is itself a whole number of 0.2 dB steps. The delay turns
    // from samples into milliseconds, 120 / 48000 s = 2.50 ms.
    set.SetupChannel(0, Peaks(48000, {{63, 4.2, -3.5}, {1234, 12, 0}}), -12.6, 120, false, "L");
    // The gain of 1.13 is 5.65 steps of 0.2 dB, which rounds to 6 steps and "+1.2". Without
    // filters the channel gets no peq lines, but its other lines are still written.
    set.SetupChannel(1, Peaks(48000, {}), 1.13, 0, true, "R");
    // The argument is the index of the pair's first channel, and one text holds both channels.
    EXPECT_EQ(set.PresetText(0),
              "Roomcal\n"
              "BEGIN_OSC_DATA\n"
              "/ampmode s DUAL\n"
              "/channel/1/peq/1 sfff PEQ 63.0  -3.5 4.20\n"
              "/channel/1/peq/2 sfff PEQ 1k23  +0.0 10.00\n"
              "/channel/1/xover/hp sf OFF 100.0\n"
              "/channel/1/xover/lp sf OFF 10k00\n"
              "/channel/1/xover/gain f  -12.0\n"
              "/channel/1/deq/1/comp fff  +0.0 -60.0 5.0\n"
              "/channel/1/deq/1/time ff 20.0 400.0\n"
              "/channel/1/deq/1/filt sff OFF 200.0 1.00\n"
              "/channel/1/deq/2/comp fff  +0.0 -60.0 5.0\n"
              "/channel/1/deq/2/time ff 20.0 400.0\n"
              "/channel/1/deq/2/filt sff OFF 2k00 1.00\n"
              "/channel/1/delay fi   2.50 0\n"
              "/channel/1/limiter fff 85.0 100.0  50.0\n"
              "/channel/2/xover/hp sf OFF 100.0\n"
              "/channel/2/xover/lp sf OFF 10k00\n"
              "/channel/2/xover/gain f  +1.2\n"
              "/channel/2/deq/1/comp fff  +0.0 -60.0 5.0\n"
              "/channel/2/deq/1/time ff 20.0 400.0\n"
              "/channel/2/deq/1/filt sff OFF 200.0 1.00\n"
              "/channel/2/deq/2/comp fff  +0.0 -60.0 5.0\n"
              "/channel/2/deq/2/time ff 20.0 400.0\n"
              "/channel/2/deq/2/filt sff OFF 2k00 1.00\n"
              "/channel/2/delay fi   0.00 0\n"
              "/channel/2/limiter fff 85.0 100.0  50.0\n"
              "END_OSC_DATA\n");
}

TEST(BehringerNXFilterSetTest, OnePresetPerPairAndTheOddChannelOnlyInTheRootFile) {
    CurrentCulture culture(Culture::Invariant());
    BehringerNXFilterSet set(5, 48000);
    // At 48 kHz, 48 samples are the 1.0 ms expected for CH5 in the root file, the only place where
    // this unpaired channel appears.
    set.OverrideDelay(4, 48);
    MemoryExportSink sink;
    set.Export("/nx/Amp.txt", sink);
    ASSERT_EQ(sink.Paths(),
              (std::vector<std::filesystem::path>{"/nx/Amp.txt", "/nx/Amp CH1-CH2.nxp", "/nx/Amp CH3-CH4.nxp"}));
    EXPECT_EQ(sink.Content("/nx/Amp.txt"),
              "Set up levels and delays by this file. Load \"Amp <channel>.nxp\" files as EQ.\n"
              "Channel: CH1\n\nChannel: CH2\n\nChannel: CH3\n\nChannel: CH4\n\nChannel: CH5\nDelay: 1.0 ms\n");
    // A gain that rounds to a tie of 0.2 dB steps goes to the even step.
    set.GetChannel(2).gain = 0.5;
    // 0.5 dB is 2.5 steps, so the even step is 2, or 0.4 dB. The channel at index 2 is written as
    // /channel/1 because numbering restarts in each pair's preset.
    EXPECT_NE(set.PresetText(2).find("/channel/1/xover/gain f  +0.4\n"), std::string::npos);

    MemoryExportSink single;
    // Fewer than two channels make no pair, and then even the root file is left out.
    BehringerNXFilterSet(1, 48000).Export("/nx/Amp.txt", single);
    EXPECT_EQ(single.Count(), 0u);
    MemoryExportSink none;
    BehringerNXFilterSet(0, 48000).Export("/nx/Amp.txt", none);
    EXPECT_EQ(none.Count(), 0u);
}

} // namespace
