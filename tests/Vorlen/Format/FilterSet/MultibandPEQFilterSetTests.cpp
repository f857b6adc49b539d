// Fixed-band sets: the gain-only export and the reader that takes it back.
#include "Vorlen/Format/FilterSet/Multiband31FilterSet.h"
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOLiteFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Filters/Utilities/QFactor.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using enum Vorlen::Channels::ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;
namespace QFactor = Vorlen::Filters::Utilities::QFactor;

// Holds the culture invariant for the length of a test, so the expected texts can use a decimal
// point. Each test gets its own fixture object and so its own folder, which lets the tests reuse
// file names.
class MultibandPEQFilterSetTest : public ::testing::Test {
protected:
    CurrentCulture culture{Culture::Invariant()};
    TestSupport::TempDir dir;
};

TEST_F(MultibandPEQFilterSetTest, LimitsAndConfiguration) {
    // The arguments are channel count, sample rate, first band, bands per octave and number of
    // bands.
    MultibandPEQFilterSet plain(2, 48000, 31.25, 1, 10);
    EXPECT_EQ(plain.LFEBands(), 10) << "a plain set uses its band count for the LFE too";
    EXPECT_TRUE(plain.RoundedBands());
    EXPECT_FALSE(MultibandPEQFilterSet(2, 48000, 31.25, 1, 10, false).RoundedBands());
    EXPECT_EQ(plain.MinGain(), -12);
    EXPECT_EQ(plain.MaxGain(), 6);
    EXPECT_EQ(plain.GainPrecision(), 0.01);
    // Bands() is not the number of bands the set was built with, which is 10 here. That number is
    // read through BandCount(), as in the reader test.
    EXPECT_EQ(plain.Bands(), 20);
    EXPECT_FALSE(Multiband31FilterSet(2, 48000, false).RoundedBands());
    // Nine third-octave bands from 20 Hz reach 125 Hz, as the nominal grid further below shows.
    EXPECT_EQ(Multiband31FilterSet(2, 48000, false).LFEBands(), 9);
    YPAOLiteFilterSet lite({FrontLeft, ScreenLFE}, 48000);
    EXPECT_EQ(lite.MinGain(), -6);
    EXPECT_EQ(lite.MaxGain(), 6);
    EXPECT_EQ(lite.GainPrecision(), 0.5);
}

TEST_F(MultibandPEQFilterSetTest, ExportIsTheGainOnlySummary) {
    Multiband31FilterSet set({FrontLeft, ScreenLFE}, 48000);
    auto full = std::make_shared<BiquadFilterList>();
    for (int i = 0; i < 31; ++i) {
        // The frequencies are exact thirds of an octave, not nominal values. The last is 20 * 2^10
        // = 20480 Hz with a gain of 30 * 0.25 - 5 = 2.5 dB, and the export prints the filter's own
        // frequency, not 20000 Hz.
        full->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 20 * std::pow(2, i / 3.0), 4.32, i * 0.25 - 5));
    }
    set.SetupChannel(0, full, "L");
    auto lfe = std::make_shared<BiquadFilterList>();
    // The LFE channel has fewer bands than the others, so its list is sized by LFEBands().
    for (int i = 0; i < set.LFEBands(); ++i) {
        lfe->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, 20 * std::pow(2, i / 3.0), 4.32, -1));
    }
    set.SetupChannel(1, lfe, "SUB");
    const std::string text = set.ExportText();
    // Asking for the gain-only form explicitly makes no difference, since this kind of set has no
    // longer form.
    EXPECT_EQ(text, set.ExportText(true));
    const auto lines = Lines(text);
    // Title, empty line, label, rule, 31 bands, empty line, label, rule, 9 bands.
    ASSERT_EQ(lines.size(), 2u + 2 + 31 + 3 + 9);
    EXPECT_EQ(lines[4], "20 Hz:\t-5.00 dB");
    EXPECT_EQ(lines[34], "20480 Hz:\t2.50 dB");
    EXPECT_EQ(lines[36], "SUB");
    // The ninth LFE band: 20 * 2^(8/3) is 126.99, printed as 127.
    EXPECT_EQ(lines[46], "127 Hz:\t-1.00 dB");

    set.Export(dir / "EQ.txt");
    EXPECT_EQ(Files::ReadAllText(dir / "EQ.txt"), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no root or channel files";
}

// A correction to realise, measured up to 10 kHz: a broad dip in the bass, a bump in the
// presence range.
Vorlen::Roomcal::Equalization::Equalizer CorrectionTo10k() {
    std::vector<Vorlen::Roomcal::Equalization::Band> bands;
    // The points lie 1/24 octave apart, and the last one falls at about 9948 Hz, the next step
    // being past 10 kHz.
    for (double f = 20; f <= 10000.0001; f *= std::pow(2, 1.0 / 24)) {
        const double octavesFrom80 = std::log2(f / 80);
        const double octavesFrom3k = std::log2(f / 3000);
        // The dip is 5 dB deep at 80 Hz and about 1.8 dB an octave away. The bump is 3 dB high at
        // 3 kHz and about 0.4 dB an octave away. The two are more than five octaves apart, so they
        // hardly affect each other.
        bands.push_back({f, -5 * std::exp(-octavesFrom80 * octavesFrom80) + 3 * std::exp(-2 * octavesFrom3k * octavesFrom3k)});
    }
    return Vorlen::Roomcal::Equalization::Equalizer(std::move(bands), true);
}

TEST_F(MultibandPEQFilterSetTest, CalculateFiltersOnTheNominalGrid) {
    const auto target = CorrectionTo10k();
    const double last = target.EndFrequency();
    // The checks on repeated gains below rest on this: the curve has to end short of the 12500 Hz
    // band yet close to the 10 kHz one.
    ASSERT_LT(last, 12500);
    ASSERT_GT(last, 9900);

    Multiband31FilterSet set({FrontLeft, ScreenLFE}, 48000);
    const double nominal[] = {20,   25,   31.5, 40,   50,   63,   80,   100,  125,  160,   200,   250,   315,   400,  500, 630,
                              800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    const auto filters = set.CalculateFilters(target, false);
    ASSERT_EQ(filters.size(), 31u);
    // The spacing is the same third of an octave along the whole grid, so one Q of about 4.32
    // serves all bands.
    const double q = QFactor::FromBandwidth(1.0 / 3);
    for (std::size_t i = 0; i < filters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(filters[i].CenterFreq(), nominal[i]);
        EXPECT_EQ(filters[i].Q(), q);
        EXPECT_EQ(filters[i].SampleRate(), 48000);
        EXPECT_GE(filters[i].Gain(), -12);
        EXPECT_LE(filters[i].Gain(), 6);
        // Needs a tolerance because 0.01 has no exact binary form. The 0.5 dB steps further down
        // are exact in binary and are compared with zero directly.
        EXPECT_NEAR(filters[i].Gain() * 100, std::round(filters[i].Gain() * 100), 1e-6) << "a multiple of 0.01 dB";
    }
    // Bands above the measured range repeat the 10 kHz band's gain, with coefficients to match.
    for (std::size_t i = 28; i < 31; ++i) {
        EXPECT_EQ(filters[i].Gain(), filters[27].Gain());
        // A gain changed without designing the filter again would pass the line above but leave
        // stale coefficients, so these are compared with those of a new filter.
        EXPECT_EQ(filters[i].Coefficients(),
                  Vorlen::Filters::PeakingEQ(48000, nominal[i], q, filters[27].Gain()).Coefficients());
    }
    // The bands realise the curve: a cut at its 80 Hz dip, a boost at its 3 kHz bump.
    EXPECT_LT(filters[6].Gain(), -1) << "80 Hz";
    EXPECT_GT(filters[22].Gain(), 0.5) << "3150 Hz";

    // The LFE bands are the first nine of the same grid, up to 125 Hz, and not a grid of their
    // own.
    const auto lfe = set.CalculateFilters(target, true);
    ASSERT_EQ(lfe.size(), 9u);
    for (std::size_t i = 0; i < lfe.size(); ++i) {
        EXPECT_EQ(lfe[i].CenterFreq(), nominal[i]);
    }

    // The YPAO fixed bands: 4/3 octave apart from 62.5 Hz, rounded to two digits, 0.5 dB steps.
    YPAOLiteFilterSet lite(2, 48000);
    const auto seven = lite.CalculateFilters(target, false);
    // The exact steps are 62.5, 157.5, 396.9, 1000, 2519.8, 6349.6 and 16000 Hz. With two digits
    // kept, 62.5 becomes 62, not 63.
    const double ypao[] = {62, 160, 400, 1000, 2500, 6300, 16000};
    ASSERT_EQ(seven.size(), 7u);
    for (std::size_t i = 0; i < seven.size(); ++i) {
        EXPECT_EQ(seven[i].CenterFreq(), ypao[i]);
        EXPECT_EQ(std::fmod(seven[i].Gain() * 2, 1.0), 0.0) << "a multiple of 0.5 dB";
        EXPECT_LE(std::fabs(seven[i].Gain()), 6);
    }
    // 16 kHz lies above the end of the curve, so it repeats the gain of the 6300 Hz band.
    EXPECT_EQ(seven[6].Gain(), seven[5].Gain());
    EXPECT_EQ(lite.CalculateFilters(target, true).size(), 2u);

    // An empty target has no measured range: every band from the second on repeats the first.
    const auto flat = set.CalculateFilters(Vorlen::Roomcal::Equalization::Equalizer(), false);
    ASSERT_EQ(flat.size(), 31u);
    for (const auto& filter : flat) {
        EXPECT_EQ(filter.Gain(), flat[0].Gain());
    }
}

TEST_F(MultibandPEQFilterSetTest, ReaderTakesBackWhatExportWrote) {
    MultibandPEQFilterSet written(3, 48000, 31.25, 1, 10);
    // Whole numbers, because the text gives frequencies without decimals and the comparison after
    // reading is exact.
    const double frequencies[] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    for (int channel = 0; channel < 3; ++channel) {
        auto filters = std::make_shared<BiquadFilterList>();
        for (int i = 0; i < 10; ++i) {
            // The gain differs for every channel and band, for example -3.33 dB for the last band
            // of the first channel, so swapped bands or channels would show.
            filters->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(48000, frequencies[i], 1.41, channel - i * 0.37));
        }
        // Only the middle channel is named. The other two are written under their default labels,
        // which the reader then stores as real names.
        written.SetupChannel(channel, filters, channel == 1 ? std::optional<std::string>("Centre") : std::nullopt);
    }
    written.Export(dir / "Graphic EQ.txt");

    // The file doesn't state a sample rate, so the filters are designed for the rate passed here,
    // even though the writer used another.
    MultibandPEQFilterSet read(dir / "Graphic EQ.txt", 44100);
    ASSERT_EQ(read.ChannelCount(), 3);
    EXPECT_EQ(read.SampleRate(), 44100);
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        const IIRChannelData& record = read.GetChannel(channel);
        // The text holds a label but no position, so the reader leaves the position unknown.
        EXPECT_EQ(record.reference, Unknown);
        EXPECT_EQ(record.name, written.GetLabel(channel));
        ASSERT_TRUE(record.filters);
        ASSERT_EQ(record.filters->size(), 10u);
        for (int i = 0; i < 10; ++i) {
            const auto& filter = *(*record.filters)[static_cast<std::size_t>(i)];
            EXPECT_EQ(filter.Type(), Vorlen::Filters::BiquadFilterType::PeakingEQ);
            EXPECT_EQ(filter.SampleRate(), 44100);
            EXPECT_EQ(filter.CenterFreq(), frequencies[i]);
            // Gains come back as written, to two decimals.
            EXPECT_NEAR(filter.Gain(), channel - i * 0.37, 0.005 + 1e-12);
            // The reader takes Q from the distance to the next band: 31 to 62 Hz is exactly one
            // octave, 62 to 125 Hz slightly more. The last band has no next one and uses the gap
            // before it, 8000 to 16000 Hz. The std::min calls keep both indices in the array for
            // that band.
            const double octaves = std::log2(frequencies[std::min(i + 1, 9)] / frequencies[std::min(i, 8)]);
            EXPECT_EQ(filter.Q(), QFactor::FromBandwidth(i < 9 ? octaves : std::log2(16000.0 / 8000.0)));
        }
    }
    // Reading what the read set writes gives the same text again.
    read.Export(dir / "again.txt");
    // This holds because the default labels came back as names and the gains had already been
    // rounded to two decimals.
    EXPECT_EQ(Files::ReadAllText(dir / "again.txt"), Files::ReadAllText(dir / "Graphic EQ.txt"));

    // The same ten-band file read by the 31-band type: the channels come from the file, while the
    // band counts stay those of the type.
    Multiband31FilterSet thirtyOne(dir / "Graphic EQ.txt", 48000);
    EXPECT_EQ(thirtyOne.ChannelCount(), 3);
    EXPECT_EQ(thirtyOne.LFEBands(), 9);
    EXPECT_EQ(thirtyOne.BandCount(), 31);
    EXPECT_TRUE(thirtyOne.FreqOverrides());
}

TEST_F(MultibandPEQFilterSetTest, ReaderFailures) {
    struct Case {
        const char* what;
        const char* text;
        // Selects the assertion to run: Index expects std::out_of_range, Format expects
        // FormatError, and None expects success with the given number of channels.
        enum { Index, Format, None } error;
        int channels;
    };
    // A channel with a single band has no neighbour to take a spacing from, which gives the index
    // error. The successful cases also cover a last line without a line end and an empty line
    // between channels.
    const Case cases[] = {
        {"one band only", "A\n=\n63 Hz:\t1.00 dB\n", Case::Index, 0},
        {"a level line first", "A\n=\nGain: 1.00 dB\n63 Hz:\t1.00 dB\n125 Hz:\t1.00 dB\n", Case::Index, 0},
        {"an unparsable gain", "A\n=\n63 Hz:\tloud dB\n125 Hz:\t1.00 dB\n", Case::Format, 0},
        {"no space after the tab", "A\n=\n63 Hz:\t1.00\n125 Hz:\t1.00 dB\n", Case::Format, 0},
        {"no space at all", "A\n=\n63\t1\n", Case::Format, 0},
        {"bands outside a channel are skipped", "63 Hz:\t1.00 dB\nA\n=\n63 Hz:\t1.00 dB\n125 Hz:\t2.00 dB", Case::None, 1},
        {"an empty text has no channels", "", Case::None, 0},
        {"CR LF line ends", "A\r\n=\r\n63 Hz:\t1.00 dB\r\n125 Hz:\t2.00 dB\r\n\r\nB\r\n=\r\n1 Hz:\t0 dB\r\n2 Hz:\t0 dB\r\n",
         Case::None, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files::WriteAllText(dir / "in.txt", c.text);
        // Reading happens in the constructor, so building a temporary is enough to raise the
        // error.
        switch (c.error) {
        case Case::Index: EXPECT_THROW(MultibandPEQFilterSet(dir / "in.txt", 48000), std::out_of_range); break;
        case Case::Format: EXPECT_THROW(MultibandPEQFilterSet(dir / "in.txt", 48000), Vorlen::FormatError); break;
        case Case::None: EXPECT_EQ(MultibandPEQFilterSet(dir / "in.txt", 48000).ChannelCount(), c.channels); break;
        }
    }
    EXPECT_THROW(MultibandPEQFilterSet(dir / "missing.txt", 48000), Vorlen::IOError);
}

} // namespace
