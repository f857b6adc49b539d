// miniDSP biquad files: slot halves, Lite files, fixed sample rates and the coefficient text.
#include "Vorlen/Format/FilterSet/MiniDSP2x4FilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using enum Vorlen::Channels::ReferenceChannel;

// The coefficients of PeakingEQ(96000, 63, 4.25, -3.5) and (96000, 1000, 1, -3), worked out
// independently in single precision (each operation rounded to single), feedback negated, each
// single-precision value written with 15 significant digits so that it reads back exactly (its
// 7-digit forms: 0.9998033, -1.998797, 0.9990106, 1.998797, -0.9988139 and 0.9890737, -1.921054,
// 0.9361026, 1.921054, -0.9251763).
std::string Biquad(int n, bool lowBand, bool last) {
    const std::string number = std::to_string(n);
    // The low band is the 63 Hz bell and the other branch the 1000 Hz one. Either text has six
    // lines, and only the end of the a2 line depends on last: the final biquad of a file ends
    // without a comma, any earlier one with it.
    if (lowBand) {
        return "biquad" + number +
               ",\nb0=0.999803304672241,\nb1=-1.99879682064056,\nb2=0.999010622501373,\na1=1.99879682064056,"
               "\na2=-0.998813927173615" +
               (last ? "\n" : ",\n");
    }
    return "biquad" + number +
           ",\nb0=0.989073693752289,\nb1=-1.92105436325073,\nb2=0.936102569103241,\na1=1.92105436325073,"
           "\na2=-0.925176322460175" +
           (last ? "\n" : ",\n");
}

// The 63 Hz bells sit at indices 0 and 5, so with five slots per file each half opens with one. A
// split at the wrong index would put the low band in another slot and fail the text comparison.
SharedBiquadFilters SevenFilters() {
    return Peaks(96000, {{63, 4.25, -3.5}, {1000, 1, -3}, {1000, 1, -3}, {1000, 1, -3}, {1000, 1, -3}, {63, 4.25, -3.5},
                         {1000, 1, -3}});
}

TEST(MiniDSP2x4FilterSetTest, SevenFiltersSplitOverInputAndOutput) {
    CurrentCulture culture(Culture::Invariant());
    MiniDSP2x4FilterSet set({FrontLeft, FrontRight});
    // SevenFilters and the expected coefficients are worked out at 96 kHz, so the texts below hold
    // only at this rate.
    EXPECT_EQ(set.SampleRate(), 96000);
    set.SetupChannel(0, SevenFilters(), "Left");
    MemoryExportSink sink;
    set.Export("/m/Room.txt", sink);
    // The second channel was never set up, yet it gets both files, under the fallback label CH2.
    // Order counts in this comparison: channel by channel, input before output.
    ASSERT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"/m/Room Left input.txt", "/m/Room Left output.txt",
                                                                 "/m/Room CH2 input.txt", "/m/Room CH2 output.txt"}))
        << "no root file without delays or levels";
    // The fifth biquad drops its comma although two more filters follow in the output file,
    // because the end of the list is judged per file.
    EXPECT_EQ(sink.Content("/m/Room Left input.txt"), Biquad(1, true, false) + Biquad(2, false, false) +
                                                           Biquad(3, false, false) + Biquad(4, false, false) +
                                                           Biquad(5, false, true));
    // Numbering starts again at biquad1. An unused slot is written as six line ends, as many as a
    // filled one has, so the three free slots give 3 * 6 = 18.
    EXPECT_EQ(sink.Content("/m/Room Left output.txt"),
              Biquad(1, true, false) + Biquad(2, false, true) + std::string(18, '\n'));
    // Five empty slots of six line ends each make 30.
    EXPECT_EQ(sink.Content("/m/Room CH2 input.txt"), std::string(30, '\n'));
    EXPECT_EQ(sink.Content("/m/Room CH2 output.txt"), std::string(30, '\n'));
}

TEST(MiniDSP2x4FilterSetTest, SlotsPerVariant) {
    CurrentCulture culture(Culture::Invariant());
    struct Case {
        const char* what;
        std::unique_ptr<MiniDSP2x4FilterSet> set;
        int sampleRate;
        std::vector<std::pair<std::string, std::string>> files;  // name, expected content
    };
    std::vector<Case> cases;
    // Ten empty slots at six line ends each: the whole output half of a twenty-band set.
    const std::string twenty = std::string(60, '\n');
    // All seven filters fit into the ten input slots, so the 63 Hz bell at index 5 becomes biquad6
    // here instead of opening the output file. The three slots left add 18 line ends.
    cases.push_back({"HD: 10 + 10", std::make_unique<MiniDSP2x4HDFilterSet>(1), 96000,
                     {{"R CH1 input.txt", Biquad(1, true, false) + Biquad(2, false, false) + Biquad(3, false, false) +
                                              Biquad(4, false, false) + Biquad(5, false, false) + Biquad(6, true, false) +
                                              Biquad(7, false, true) + std::string(18, '\n')},
                      {"R CH1 output.txt", twenty}}});
    cases.push_back({"Lite: one file of 5, the rest lost", std::make_unique<MiniDSP2x4FilterSetLite>(1), 96000,
                     {{"R CH1.txt", Biquad(1, true, false) + Biquad(2, false, false) + Biquad(3, false, false) +
                                        Biquad(4, false, false) + Biquad(5, false, true)}}});
    cases.push_back({"HD Lite: one file of 10", std::make_unique<MiniDSP2x4HDFilterSetLite>(1), 96000,
                     {{"R CH1.txt", Biquad(1, true, false) + Biquad(2, false, false) + Biquad(3, false, false) +
                                        Biquad(4, false, false) + Biquad(5, false, false) + Biquad(6, true, false) +
                                        Biquad(7, false, true) + std::string(18, '\n')}}});
    // An empty file list marks a case that checks the sample rate alone; the shared filters are
    // designed for 96 kHz, not for the rates of these two.
    cases.push_back({"DDRC-88A: HD Lite at 48 kHz", std::make_unique<MiniDSPDDRC88AFilterSet>(1), 48000, {}});
    cases.push_back({"given rate", std::make_unique<MiniDSP2x4FilterSetLite>(1, 44100), 44100, {}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.set->SampleRate(), c.sampleRate);
        if (c.files.empty()) {
            continue;
        }
        c.set->SetupChannel(0, SevenFilters());
        MemoryExportSink sink;
        c.set->Export("R.txt", sink);
        // The exact count also rules out a root file, and for the Lite sets a second half.
        ASSERT_EQ(sink.Count(), c.files.size());
        for (const auto& [name, content] : c.files) {
            EXPECT_EQ(sink.Content(name), content) << name;
        }
    }
    // Bands counts the slots of both halves, 5 + 5 here and 10 + 10 for HD, while the Lite sets
    // have a single half.
    EXPECT_EQ(MiniDSP2x4FilterSet(1).Bands(), 10);
    EXPECT_EQ(MiniDSP2x4HDFilterSet(1).Bands(), 20);
    EXPECT_EQ(MiniDSP2x4FilterSetLite(1).Bands(), 5);
    EXPECT_EQ(MiniDSP2x4HDFilterSetLite(1).Bands(), 10);
    EXPECT_EQ(MiniDSPDDRC88AFilterSet(1).Bands(), 10);
}

TEST(MiniDSP2x4FilterSetTest, RootFileAndFilterRanges) {
    CurrentCulture culture(Culture::Invariant());
    MiniDSP2x4FilterSet set(2);
    // The delay is given in samples: 960 / 96000 Hz = 10.0 ms in the root file. Channel 0 keeps no
    // delay and no level, so its entry is the name line alone.
    set.SetupChannel(1, Peaks(96000, {}), -3, 960, false, std::nullopt);
    MemoryExportSink sink;
    set.Export("Room.txt", sink);
    EXPECT_EQ(sink.Content("Room.txt"),
              "Set up levels and delays by this file. Load \"Room <channel>.txt\" files as EQ.\n"
              "Channel: CH1\n\nChannel: CH2\nDelay: 10.0 ms\nGain: -3.00 dB\n");
    const auto seven = SevenFilters();
    // The range is half open and counts from zero: 5 to 7 takes indices 5 and 6. Numbers start at
    // 1 within the range, and the comma is dropped at its end.
    EXPECT_EQ(MiniDSP2x4FilterSet::FiltersText(*seven, 5, 7), Biquad(1, true, false) + Biquad(2, false, true));
    // Slots 8 and 9 lie beyond the seven filters and become 2 * 6 = 12 line ends.
    EXPECT_EQ(MiniDSP2x4FilterSet::FiltersText(*seven, 8, 10), std::string(12, '\n')) << "a range past the filters";
    EXPECT_EQ(MiniDSP2x4FilterSet::FiltersText(*seven, 3, 3), "");
    EXPECT_EQ(MiniDSP2x4FilterSet::FiltersText(*seven, 4, 2), "") << "an inverted range writes nothing";
}

// A device that loads the file runs exactly the filter's single-precision coefficients. Bass
// bells at 96 kHz have their poles a few 1e-4 from the unit circle, where a coefficient off by a
// unit in its seventh digit moves the response by decibels, so every written number must read
// back (as a float, the way the processors store them) to the very coefficient.
TEST(MiniDSP2x4FilterSetTest, CoefficientsReadBackExactly) {
    CurrentCulture culture(Culture::Invariant());
    // Seven frequencies, three Q values and two gains give 42 filters, thus 210 numbers to read
    // back at each sample rate.
    std::vector<std::tuple<double, double, double>> settings;
    for (double frequency : {16.0, 20.5, 29.0, 47.3, 110.0, 1234.5, 15000.0}) {
        for (double q : {0.7, 4.25, 19.9}) {
            for (double gain : {-12.34, 5.99}) {
                settings.emplace_back(frequency, q, gain);
            }
        }
    }
    for (int sampleRate : {96000, 48000}) {
        SCOPED_TRACE(sampleRate);
        std::vector<Vorlen::Filters::PeakingEQ> filters;
        for (const auto& [frequency, q, gain] : settings) {
            filters.emplace_back(sampleRate, frequency, q, gain);
        }
        const SharedBiquadFilters list = MakeFilterList(filters);
        // The range covers exactly the filters in the list, so no empty slots follow them.
        const std::string text = MiniDSP2x4FilterSet::FiltersText(*list, 0, static_cast<int>(filters.size()));
        std::vector<float> read;
        // Each number follows an equals sign, and the biquad header lines have none. A number ends
        // at a comma, or at the line end for the very last a2, which works only while decimals are
        // written with a point.
        for (std::size_t at = text.find('='); at != std::string::npos; at = text.find('=', at + 1)) {
            const std::size_t end = text.find_first_of(",\n", at + 1);
            float value = 0;
            const auto [next, error] = std::from_chars(text.data() + at + 1, text.data() + end, value);
            ASSERT_EQ(error, std::errc()) << text.substr(at + 1, end - at - 1);
            // from_chars stops at the first character it can't use without reporting an error, so
            // the end position must be checked too, or a half-read number would pass.
            ASSERT_EQ(next, text.data() + end);
            read.push_back(value);
        }
        // Asserted rather than expected, since the loop below indexes five values per filter.
        ASSERT_EQ(read.size(), 5 * filters.size());
        for (std::size_t i = 0; i < filters.size(); ++i) {
            const Vorlen::Filters::BiquadCoefficients& c = filters[i].Coefficients();
            // This is the order in the file, with the feedback terms a1 and a2 negated. The floats
            // are compared for equality, with no tolerance.
            const float expected[] = {c.b0, c.b1, c.b2, -c.a1, -c.a2};
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(read[5 * i + static_cast<std::size_t>(k)], expected[k]) << filters[i].ToString() << ", value " << k;
            }
        }
    }
}

} // namespace
