// The headroom of exported corrections: the peak gain of each family's correction against an
// independent evaluation (the transfer function of the coefficients or of the textbook peaking
// design, summed on a dense grid; the transform of the taps worked out by hand; the band gains),
// the rounding up, and the level written into the formats that have a place for it, read back
// from their files (yaml-cpp for CamillaDSP, libsndfile for the WAVE files).
#include "Vorlen/Format/FilterSet/Headroom.h"

#include "../WaveTestSupport.h"
#include "FilterSetTestSupport.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MiniDSP2x4FilterSet.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using enum Vorlen::Channels::ReferenceChannel;

using Z = std::complex<double>;

// The textbook peaking design (the cookbook's bell) in double precision, as a device designs it.
Z Design(const Peak& peak, int sampleRate, double f) {
    const auto& [centre, q, gain] = peak;
    const double a = std::pow(10.0, gain / 40), w0 = 2 * std::numbers::pi * centre / sampleRate;
    const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    const Z z1 = std::polar(1.0, -2 * std::numbers::pi * f / sampleRate), z2 = z1 * z1;
    return (1 + alpha * a - 2 * c * z1 + (1 - alpha * a) * z2) / (1 + alpha / a - 2 * c * z1 + (1 - alpha / a) * z2);
}

// The transfer function of the filters' stored coefficients.
Z Coefficients(const BiquadFilterList& filters, double f) {
    Z h = 1;
    for (const auto& filter : filters) {
        const auto& c = filter->Coefficients();
        const Z z1 = std::polar(1.0, -2 * std::numbers::pi * f / filter->SampleRate()), z2 = z1 * z1;
        h *= (static_cast<double>(c.b0) + static_cast<double>(c.b1) * z1 + static_cast<double>(c.b2) * z2) /
             (1.0 + static_cast<double>(c.a1) * z1 + static_cast<double>(c.a2) * z2);
    }
    return h;
}

// The largest of 20 log10 |h(f)| from 1 Hz to the half sample rate at 6144 points per octave.
template <class Response>
double LargestDecibels(int sampleRate, Response h) {
    double largest = -1e9;
    for (double f = 1; f < 0.5 * sampleRate; f *= std::exp2(1.0 / 6144)) {
        largest = std::max(largest, 20 * std::log10(std::abs(h(f))));
    }
    return largest;
}

const std::initializer_list<Peak> Stack = {{100, 2, 4}, {130, 3, 3}, {2000, 1, -5}};

TEST(HeadroomTest, PeakingSetsAsTheirTargetRealisesThem) {
    // A format of settings is judged by the design of its filters, a coefficient format by the
    // coefficients. Between the checked frequencies (1536 per octave) these bells fall by less
    // than 0.001 dB, the difference allowed here.
    EqualizerAPOIIRFilterSet apo(std::vector{FrontLeft, FrontRight}, 48000);
    apo.SetupChannel(0, Peaks(48000, Stack));
    const HeadroomReport settings = Headroom::Measure(apo);
    ASSERT_EQ(settings.channels.size(), 2u);
    EXPECT_EQ(settings.channels[0].label, "L");
    const double designed = LargestDecibels(48000, [](double f) {
        Z h = 1;
        for (const Peak& peak : Stack) {
            h *= Design(peak, 48000, f);
        }
        return h;
    });
    ASSERT_TRUE(settings.channels[0].peakGain);
    EXPECT_NEAR(*settings.channels[0].peakGain, designed, 0.001);
    EXPECT_FALSE(settings.channels[1].peakGain) << "no filters, no correction";
    EXPECT_TRUE(settings.formatHasPlace);
    EXPECT_FALSE(settings.written);

    // A narrow bass bell at 96 kHz, where the coefficients realise a different filter than the
    // design: +7.2 dB where the design peaks at +6 dB.
    MiniDSP2x4HDFilterSet minidsp(1);
    minidsp.SetupChannel(0, Peaks(96000, {{20, 20, 6}}));
    const HeadroomReport coefficients = Headroom::Measure(minidsp);
    const auto& filters = *minidsp.GetChannel(0).filters;
    ASSERT_TRUE(coefficients.channels[0].peakGain);
    EXPECT_NEAR(*coefficients.channels[0].peakGain, LargestDecibels(96000, [&](double f) { return Coefficients(filters, f); }),
                0.001);
    EXPECT_GT(*coefficients.channels[0].peakGain, 7);
    EXPECT_FALSE(coefficients.formatHasPlace);
}

TEST(HeadroomTest, ImpulseResponsesAndCurves) {
    struct Case {
        std::vector<float> taps;
        double peak; // dB, worked out by hand
    };
    const Case cases[] = {
        {{1}, 0},
        {{2}, 20 * std::log10(2.0)},
        // |1 + z^-1| is 2 at 0 Hz.
        {{1, 1}, 20 * std::log10(2.0)},
        // |1 - z^-1| is 2 at the half sample rate.
        {{0.5f, -0.5f}, 0},
        // |0.25 + 0.5 z^-1 + 0.25 z^-2| = cos^2(w / 2): 1 at 0 Hz.
        {{0.25f, 0.5f, 0.25f}, 0},
    };
    FIRFilterSet fir(static_cast<int>(std::size(cases)) + 1, 48000);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        fir.SetupChannel(static_cast<int>(i), std::make_shared<std::vector<float>>(cases[i].taps));
    }
    const HeadroomReport impulses = Headroom::Measure(fir);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(impulses.channels[i].peakGain) << i;
        EXPECT_NEAR(*impulses.channels[i].peakGain, cases[i].peak, 1e-5) << i;
    }
    EXPECT_FALSE(impulses.channels.back().peakGain);
    EXPECT_NEAR(impulses.Needed(), 6.1, 1e-12) << "6.02 dB rounded up";

    EqualizerAPOEqualizerFilterSet curves(std::vector{FrontLeft, FrontRight, FrontCenter}, 48000);
    curves.SetupChannel(0, std::make_shared<Equalizer>(std::vector{Band(20, 5.2), Band(100, -3), Band(20000, 1)}, true));
    curves.SetupChannel(1, std::make_shared<Equalizer>(std::vector{Band(50, -2), Band(500, -1)}, true));
    const HeadroomReport curveReport = Headroom::Measure(curves);
    EXPECT_EQ(curveReport.channels[0].peakGain, 5.2);
    EXPECT_EQ(curveReport.channels[1].peakGain, -1);
    EXPECT_FALSE(curveReport.channels[2].peakGain);
    EXPECT_NEAR(curveReport.Needed(), 5.2, 1e-12);
    EXPECT_NEAR(curveReport.Needed(0), 5.2, 1e-12);
    EXPECT_EQ(curveReport.Needed(1), 0) << "a cut needs no headroom";
}

TEST(HeadroomTest, NeededIsTheBoostRoundedUpToATenth) {
    const std::pair<double, double> cases[] = {{-3, 0}, {0, 0}, {0.01, 0.1}, {5.81, 5.9}, {6, 6}, {6.0001, 6.1}, {12.3, 12.3}};
    for (const auto& [peak, needed] : cases) {
        EXPECT_NEAR(Headroom::Needed(peak), needed, 1e-12) << peak;
    }
}

TEST(HeadroomTest, UnknownFamilyIsNotMeasured) {
    class Probe final : public FilterSet {
    public:
        Probe() : FilterSet(48000) { Initialize<IIRChannelData>(1); }
        Vorlen::Format::MultichannelWaveform GetConvolutionFilter(int, int) const override { return {}; }

    protected:
        void ExportFiles(const std::filesystem::path&, ExportSink&) override {}
    } probe;
    EXPECT_THROW(Headroom::Measure(probe), Vorlen::NotImplementedError);
    EXPECT_FALSE(Headroom::HasPlace(probe));
    EXPECT_FALSE(Headroom::Write(probe, 3));
}

// Every channel gets the same level, so the balance between loudspeakers stays.
TEST(HeadroomTest, WrittenWhereTheFormatsHaveAPlace) {
    CurrentCulture culture(Culture::Invariant());
    {
        EqualizerAPOIIRFilterSet apo(std::vector{FrontLeft, FrontRight}, 48000);
        apo.SetupChannel(0, Peaks(48000, {{100, 2, 4}}));
        ASSERT_TRUE(Headroom::Write(apo, 4.1));
        MemoryExportSink sink;
        apo.Export("/out/apo.txt", sink);
        EXPECT_EQ(sink.Content("/out/apo.txt"),
                  "Channel: L\nPreamp: -4.1 dB\nFilter: ON PK Fc 100.00 Hz Gain 4.00 dB Q 2.0000\n"
                  "Channel: R\nPreamp: -4.1 dB\n");
    }
    {
        EqualizerAPOEqualizerFilterSet graphic(std::vector{FrontLeft, FrontRight}, 48000);
        graphic.SetupChannel(0, std::make_shared<Equalizer>(std::vector{Band(20, 3), Band(40, -1)}, true));
        graphic.SetupChannel(1, std::make_shared<Equalizer>(std::vector{Band(20, 0)}, true));
        ASSERT_TRUE(Headroom::Write(graphic, 3));
        MemoryExportSink sink;
        graphic.Export("/out/graphic.txt", sink);
        EXPECT_EQ(sink.Content("/out/graphic.txt"),
                  "Channel: L\nPreamp: -3 dB\nGraphicEQ: 20 3; 40 -1\nChannel: R\nPreamp: -3 dB\nGraphicEQ: 20 0\n");
    }
    {
        EqualizerAPOFIRFilterSet convolution(std::vector{FrontLeft, FrontRight}, 48000);
        convolution.SetupChannel(0, std::make_shared<std::vector<float>>(std::vector<float>{2, 0}));
        convolution.SetupChannel(1, std::make_shared<std::vector<float>>(std::vector<float>{1, 0}));
        ASSERT_TRUE(Headroom::Write(convolution, 6.1));
        MemoryExportSink sink;
        convolution.Export("/out/conv.txt", sink);
        EXPECT_EQ(sink.Content("/out/conv.txt"),
                  "Channel: L\nPreamp: -6.1 dB\nConvolution: conv L.wav\nChannel: R\nPreamp: -6.1 dB\nConvolution: conv R.wav\n");
    }
    {
        MiniDSP2x4HDFilterSet minidsp(1);
        minidsp.SetupChannel(0, Peaks(96000, {{100, 2, 4}}));
        EXPECT_FALSE(Headroom::Write(minidsp, 4));
        EXPECT_EQ(minidsp.GetChannel(0).gain, 0) << "no place: nothing changes";
        EqualizerAPOIIRFilterSet apo(1, 48000);
        EXPECT_FALSE(Headroom::Write(apo, 0)) << "no headroom needed: nothing written";
        EXPECT_EQ(apo.GetChannel(0).gain, 0);
    }
}

TEST(HeadroomTest, CamillaDSPGetsAGainFilterAtTheHeadOfEachPipeline) {
    TestSupport::TempDir folder;
    CamillaDSPFilterSet set(std::vector{FrontLeft, FrontRight}, 48000);
    set.SetupChannel(0, std::make_shared<std::vector<float>>(std::vector<float>{1.5f, 0.25f}));
    // A long delay adds its own filter after the convolution.
    set.SetupChannel(1, std::make_shared<std::vector<float>>(std::vector<float>{1, 0}), 40);
    ASSERT_TRUE(Headroom::Write(set, 5.5));
    set.Export(folder / "room.yml");
    const YAML::Node config = YAML::LoadFile((folder / "room.yml").string());
    for (const char* label : {"L", "R"}) {
        SCOPED_TRACE(label);
        const YAML::Node gain = config["filters"][std::string("channel_") + label + "_gain"];
        ASSERT_TRUE(gain.IsMap());
        EXPECT_EQ(gain["type"].as<std::string>(), "Gain");
        EXPECT_EQ(gain["parameters"]["gain"].as<double>(), -5.5);
        EXPECT_FALSE(gain["parameters"]["inverted"].as<bool>());
    }
    const YAML::Node pipeline = config["pipeline"];
    ASSERT_EQ(pipeline.size(), 2u);
    EXPECT_EQ(pipeline[0]["names"].as<std::vector<std::string>>(), (std::vector<std::string>{"channel_L_gain", "channel_L"}));
    EXPECT_EQ(pipeline[1]["names"].as<std::vector<std::string>>(),
              (std::vector<std::string>{"channel_R_gain", "channel_R", "channel_R_delay"}));
    // The level is the Gain filter's: the impulse responses are written as they are.
    EXPECT_EQ(WaveTest::ReadWithSndfile(folder / "room L.wav").raw, (std::vector<double>{1.5, 0.25}));
}

TEST(HeadroomTest, PlainImpulseResponsesCarryTheLevelInTheirSamples) {
    TestSupport::TempDir folder;
    FIRFilterSet set(std::vector{FrontLeft}, 48000);
    const std::vector<float> taps = {1.5f, -0.25f, 0.125f};
    set.SetupChannel(0, std::make_shared<std::vector<float>>(taps));
    ASSERT_TRUE(Headroom::Write(set, 6));
    set.Export(folder / "room.wav");
    const WaveTest::ReadBack wave = WaveTest::ReadWithSndfile(folder / "room L.wav");
    ASSERT_EQ(wave.raw.size(), taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i) {
        // 10^(-6/20) = 0.501187; the samples are single precision.
        EXPECT_NEAR(wave.raw[i], taps[i] * 0.5011872336272722, 1e-7) << i;
    }
    EXPECT_EQ((*set.GetChannel(0).filter)[0], 1.5f) << "the channel's response is not changed";
}

} // namespace
