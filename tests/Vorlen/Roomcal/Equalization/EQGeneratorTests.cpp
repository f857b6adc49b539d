/*
 * Checks the functions that build Equalizer curves from graphs, from other curves and from text,
 * and then the one that turns a curve into FIR taps. The first half compares the resulting bands
 * with values worked out by hand. The second half measures taps through a forward transform, then
 * compares them bit for bit with the step-by-step computation in TestSupport. Curves are passed in
 * as literal band lists and come back as bands, gains or taps; the tests share no state except
 * what the transform code itself keeps per process or per thread, which two of them examine.
 */
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include "ConvolutionReference.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/FFTCache.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/Measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Vorlen::Roomcal::Equalization;

namespace {

// The true flag makes the constructor keep the order it is given, so bands have to be listed by
// rising frequency. A list out of order would stay that way and upset the lookups by frequency.
Equalizer Curve(std::vector<Band> bands) {
    return Equalizer(std::move(bands), true);
}

std::vector<double> Gains(const Equalizer& eq) {
    std::vector<double> gains;
    for (const Band& band : eq.Bands()) {
        gains.push_back(band.Gain);
    }
    return gains;
}

// Amplitude ratio to decibels, so 0.5 becomes about -6.02 dB. An amplitude of zero gives minus
// infinity.
double Db(double amplitude) {
    return 20 * std::log10(amplitude);
}

} // namespace

TEST(EQGeneratorTests, FromGraphPlacesBandsAtLogSpacedFrequencies) {
    std::vector<float> source(2048);
    // The ramp rises throughout, from -50 dB to about 154.7 dB at index 2047, so the last band
    // must hold the peak that is checked at the end.
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = 0.1f * static_cast<float>(i) - 50.0f;
    }
    Equalizer eq = EQGenerator::FromGraph(source, 20, 20000);
    ASSERT_EQ(eq.Bands().size(), 2048u);
    EXPECT_EQ(eq.StartFrequency(), 20);
    EXPECT_NEAR(eq.EndFrequency(), 20000, 1e-6);
    // From 20 Hz to 20 kHz is a factor of 1000, covered in 2047 equal steps between 2048 bands.
    // Each band therefore lies about 1.00338 times above the one before it.
    double ratio = std::pow(1000.0, 1.0 / 2047);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Widening a float to a double is exact, so gains can be compared for equality.
        // Frequencies carry rounding from their computation and get a tolerance relative to their
        // size.
        ASSERT_EQ(eq.Bands()[i].Gain, static_cast<double>(source[i])) << i;
        ASSERT_NEAR(eq.Bands()[i].Frequency, 20 * std::pow(ratio, static_cast<double>(i)), 1e-9 * eq.Bands()[i].Frequency) << i;
    }
    EXPECT_EQ(eq.PeakGain(), static_cast<double>(source.back()));
}

TEST(EQGeneratorTests, AverageSafeAveragesAmplitudesOverTheUnionOfFrequencies) {
    // The nearest float to 0.05 is slightly larger than 0.05. The expected values use the same
    // widened constant, because EXPECT_DOUBLE_EQ would notice the difference.
    const double tenth = static_cast<double>(0.05f);
    Equalizer a = Curve({{100, 0}, {1000, 0}});
    Equalizer b = Curve({{100, -6}, {1000, 0}});
    Equalizer average = EQGenerator::AverageSafe(std::vector<Equalizer>{a, b});
    ASSERT_EQ(average.Bands().size(), 2u); // one band per frequency
    // At 100 Hz the amplitudes are 1 and about 0.501; their mean of 0.7506 is -2.49 dB. Averaging
    // the decibels instead would give -3 dB.
    EXPECT_DOUBLE_EQ(average[100], Db((1 + std::pow(10.0, -6 * tenth)) / 2));
    EXPECT_NEAR(average[100], -2.5, 0.03);
    EXPECT_NEAR(average[1000], 0, 1e-12);

    // Different frequencies: every source contributes its own positions, read elsewhere by
    // interpolation.
    Equalizer c = Curve({{500, -6}});
    // Curve a is 0 dB everywhere, and c, with its single band, reads -6 dB at every frequency. All
    // three bands of the union (100, 500 and 1000 Hz) thus share one expected value.
    Equalizer mixed = EQGenerator::AverageSafe(std::vector<Equalizer>{a, c});
    ASSERT_EQ(mixed.Bands().size(), 3u);
    EXPECT_EQ(mixed.Bands()[1].Frequency, 500);
    for (const Band& band : mixed.Bands()) {
        EXPECT_DOUBLE_EQ(band.Gain, Db((1 + std::pow(10.0, -6 * tenth)) / 2)) << band.Frequency;
    }

    // A single curve comes back unchanged up to rounding.
    Equalizer single = Curve({{20, -3}, {200, 4.5}, {2000, -12}});
    // Going to an amplitude with the single-precision factor and back shifts -12 dB by roughly
    // 2e-7 dB. Gains therefore need a tolerance, while frequencies pass through untouched.
    Equalizer same = EQGenerator::AverageSafe(std::vector<Equalizer>{single});
    ASSERT_EQ(same.Bands().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(same.Bands()[i].Frequency, single.Bands()[i].Frequency);
        EXPECT_NEAR(same.Bands()[i].Gain, single.Bands()[i].Gain, 1e-6);
    }
    // An empty list gives an empty curve here, whereas AverageRMS, Min and Max throw
    // std::out_of_range for it.
    EXPECT_TRUE(EQGenerator::AverageSafe(std::vector<Equalizer>{}).Bands().empty());

    const Equalizer* pointers[] = {&a, &b};
    EXPECT_EQ(EQGenerator::AverageSafe(std::span<const Equalizer* const>(pointers)).Bands(), average.Bands());
}

TEST(EQGeneratorTests, AverageRMSLowersIdenticalCurvesByTheirPowerCount) {
    Equalizer curve = Curve({{100, -4}, {1000, 2}, {10000, 7.5}});
    struct Case {
        int count;
        double drop;
    };
    // The drops are 10 * log10(count) worked out beforehand, for example 9.0309 dB for eight
    // sources. They check the formula used in the loop independently, and their four decimals
    // explain the wider tolerance of 1e-4.
    const Case cases[] = {{1, 0}, {2, 3.0103}, {3, 4.7712}, {8, 9.0309}};
    for (const Case& c : cases) {
        std::vector<Equalizer> sources(static_cast<std::size_t>(c.count), curve);
        // The sum of powers is rooted first and divided by the count afterwards. With n equal
        // amplitudes A that is sqrt(n) * A / n = A / sqrt(n), which is why identical curves come
        // out lower instead of unchanged.
        Equalizer rms = EQGenerator::AverageRMS(sources);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(rms.Bands()[i].Gain, curve.Bands()[i].Gain - 10 * std::log10(c.count), 1e-9) << c.count;
            EXPECT_NEAR(rms.Bands()[i].Gain, curve.Bands()[i].Gain - c.drop, 1e-4) << c.count;
        }
    }
    // Powers add: 0 dB and -inf-like -200 dB give sqrt(1)/2; frequencies come from the last source.
    Equalizer loud = Curve({{100, 0}});
    // An amplitude of 1e-10 has a power of 1e-20, which disappears when added to 1 in double
    // precision. The result is then exactly the loud source's share, 0.5 or about -6.02 dB.
    Equalizer quiet = Curve({{101, -200}});
    Equalizer mixed = EQGenerator::AverageRMS(std::vector<Equalizer>{loud, quiet});
    EXPECT_EQ(mixed.Bands()[0].Frequency, 101);
    EXPECT_NEAR(mixed.Bands()[0].Gain, Db(0.5), 1e-9);
    // Sources are matched by band index, so a last source with more bands than an earlier one is
    // an error, and so is a list without any source.
    EXPECT_THROW(EQGenerator::AverageRMS(std::vector<Equalizer>{loud, Curve({{1, 0}, {2, 0}})}), std::out_of_range);
    EXPECT_THROW(EQGenerator::AverageRMS(std::vector<Equalizer>{}), std::out_of_range);
}

TEST(EQGeneratorTests, MinAndMaxTakeTheExtremesPerBandIndex) {
    // The frequencies differ by 1 Hz between sources, which shows that the result takes those of
    // the first one. At index 1 the gains are -5, -7 and 0, so Min picks -7 and Max picks 0; index
    // 2 is a three-way tie.
    std::vector<Equalizer> sources = {
        Curve({{100, 1}, {200, -5}, {400, 3}}),
        Curve({{101, 4}, {201, -7}, {401, 3}}),
        Curve({{102, -2}, {202, 0}, {402, 3}}),
    };
    Equalizer low = EQGenerator::Min(sources);
    Equalizer high = EQGenerator::Max(sources);
    EXPECT_EQ(low.Bands(), (std::vector<Band>{{100, -2}, {200, -7}, {400, 3}}));
    EXPECT_EQ(high.Bands(), (std::vector<Band>{{100, 4}, {200, 0}, {400, 3}}));
    EXPECT_EQ(EQGenerator::MinMax(sources, true).Bands(), low.Bands());
    EXPECT_EQ(high.PeakGain(), 4);
    // A source with fewer bands than the first has no gain to offer at index 2, and that raises an
    // error instead of being skipped.
    sources.push_back(Curve({{100, 0}, {200, 0}}));
    EXPECT_THROW(EQGenerator::Min(sources), std::out_of_range);
    EXPECT_THROW(EQGenerator::Max(std::vector<Equalizer>{}), std::out_of_range);
}

TEST(EQGeneratorTests, FadeCrossesOverByBandIndex) {
    // Bands at 100 .. 1000 Hz; the transition at 400 Hz over 2 octaves runs from 200 to 800 Hz.
    std::vector<Band> lowBands, highBands;
    for (int i = 1; i <= 10; ++i) {
        // The bands of high sit 1 Hz above those of low, so each frequency in the result reveals
        // which curve it was taken from.
        lowBands.emplace_back(100 * i, 0);
        highBands.emplace_back(100 * i + 1, 10);
    }
    Equalizer low = Curve(lowBands);
    Equalizer high = Curve(highBands);
    Equalizer faded = EQGenerator::Fade(low, high, 400, 2);
    // n = band at 200 Hz (index 1), m = band at 800 Hz (index 7): t = (i - 1) / 6 in between.
    const std::vector<double> expected = {0, 0, 10.0 * (1.0f / 6), 10.0 * (2.0f / 6), 10.0 * (3.0f / 6),
                                          10.0 * (4.0f / 6), 10.0 * (5.0f / 6), 10, 10, 10};
    // The comparison is exact, so the expected weights are single-precision quotients widened to
    // double before the multiplication by 10. Written as 1.0 / 6 they would differ in the last
    // bits.
    EXPECT_EQ(Gains(faded), expected);
    EXPECT_EQ(faded.Bands()[1].Gain, 0);         // the first band of the range is low's exactly
    EXPECT_EQ(faded.Bands()[6].Frequency, 700);  // low's frequencies in the range
    EXPECT_EQ(faded.Bands()[7].Frequency, 801);  // high's from the end of the range
    EXPECT_EQ(faded.PeakGain(), 10);

    // A transition above every band of low gives a copy of high.
    Equalizer above = EQGenerator::Fade(low, high, 10000, 1);
    EXPECT_EQ(above.Bands(), high.Bands());
    // With a single band, high has nothing at the indices that the fade needs, and the missing
    // bands are reported as an index error.
    EXPECT_THROW(EQGenerator::Fade(low, Curve({{1, 0}}), 400, 2), std::out_of_range);
}

TEST(EQGeneratorTests, FromEqualizerAPOReadsGraphicEQLines) {
    struct Case {
        const char* line;
        std::vector<Band> expected;
    };
    // Gains are read in single precision and then widened, hence literals such as 0.1f in the
    // expected bands. A line with no pairs, or an entirely empty one, is a valid empty curve.
    const Case cases[] = {
        {"GraphicEQ: 20 -1; 40 2", {{20, -1}, {40, 2}}},
        {"GraphicEQ:   20   -1;   40 2;", {{20, -1}, {40, 2}}},    // runs of spaces, a final ";"
        {"GraphicEQ: 40 2; 20 -1,5", {{20, -1.5f}, {40, 2}}},       // sorted, "," as decimal point
        {"GraphicEQ: 1000 1E-05", {{1000, 1e-05f}}},
        {"GraphicEQ: 25.5 0.1", {{25.5, 0.1f}}},                    // single precision
        {"GraphicEQ:", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EQGenerator::FromEqualizerAPO(c.line).Bands(), c.expected) << c.line;
    }
    // The same line already split at its spaces. The semicolon stays attached to the gain token,
    // so the parser has to accept it there as well.
    const std::vector<std::string> tokens = {"GraphicEQ:", "20", "-1;", "40", "2"};
    EXPECT_EQ(EQGenerator::FromEqualizerAPO(std::span<const std::string>(tokens)).Bands(), (std::vector<Band>{{20, -1}, {40, 2}}));

    // Malformed input raises FormatError instead of being skipped: a frequency without a gain, a
    // word in place of a number, a doubled semicolon, and a tab where a space belongs.
    for (const char* bad : {"GraphicEQ: 20 -1; 40", "GraphicEQ: 20 abc", "GraphicEQ: 20 -1;; 40 2", "GraphicEQ: 20\t-1"}) {
        EXPECT_THROW(EQGenerator::FromEqualizerAPO(bad), Vorlen::FormatError) << bad;
    }
}

TEST(EQGeneratorTests, CalibrationLinesNeedTwoNumbersSeparatedByOneSpaceOrTab) {
    struct Case {
        const char* name;
        const char* line;
        // No value means that the line has to be ignored without an error. Calibration files mix
        // headers and remarks with their data, so this reader is lenient where FromEqualizerAPO
        // throws.
        std::optional<Band> expected;
    };
    // Parentheses mark a negative number, so "(2)" reads as -2. A comma never groups thousands:
    // "1,000 5" is a band at 1 Hz, not at 1000 Hz.
    const Case cases[] = {
        {"one space", "20 -1.5", Band(20, -1.5)},
        {"one tab", "20\t-1.5", Band(20, -1.5)},
        {"comma decimals", "20,5 0,3", Band(20.5, 0.3)},
        {"surrounding spaces", "   20 -1.5  ", Band(20, -1.5)},
        {"carriage return", "20 -1.5\r", Band(20, -1.5)},
        {"FRD phase column ignored", "1000 0.5 -12.3", Band(1000, 0.5)},
        {"exponent and parentheses", "1e3 (2)", Band(1000, -2)},
        {"a comma is always the decimal point", "1,000 5", Band(1, 5)},
        {"two spaces", "20  -1.5", std::nullopt},
        {"two words", "Sens Factor", std::nullopt},
        {"quoted header", "\"Sens Factor =-1.234dB, SERNO: 700-1234\"", std::nullopt},
        {"one number", "20", std::nullopt},
        {"empty", "", std::nullopt},
        {"number and word", "20 dB", std::nullopt},
        {"trailing separator", "20 -1.5;", std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = {c.line};
        Equalizer eq = EQGenerator::FromCalibration(std::span<const std::string>(lines));
        if (c.expected) {
            ASSERT_EQ(eq.Bands().size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(eq.Bands()[0].Frequency, c.expected->Frequency) << c.name;
            EXPECT_DOUBLE_EQ(eq.Bands()[0].Gain, c.expected->Gain) << c.name;
        } else {
            EXPECT_TRUE(eq.Bands().empty()) << c.name;
        }
    }
}

TEST(EQGeneratorTests, CalibrationTextAndFilesAreSortedByFrequency) {
    // The text mixes both kinds of line ending, a remark, a quoted header, a blank line, tabs, a
    // decimal comma and a third column. Three of its lines are data, and they are deliberately out
    // of frequency order.
    const std::string frd =
        "* Measurement microphone calibration\n"
        "\"Sens Factor =-0.79dB, SERNO: 7001234\"\r\n"
        "1000 0.5 -12.3\n"
        "20 -1.25 3.1\n"
        "\n"
        "100\t0,25\t0\n";
    const std::vector<Band> expected = {{20, -1.25}, {100, 0.25}, {1000, 0.5}};
    EXPECT_EQ(EQGenerator::FromCalibration(std::string_view(frd)).Bands(), expected);
    TestSupport::TempDir dir;
    Vorlen::Utilities::Files::WriteAllText(dir / "mic.frd", frd);
    EXPECT_EQ(EQGenerator::FromCalibrationFile(dir / "mic.frd").Bands(), expected);
    EXPECT_THROW(EQGenerator::FromCalibrationFile(dir / "absent.txt"), Vorlen::IOError);

    // A byte-order mark before the first line (as some editors save text) is not part of it: the
    // first band stays a band, from a file and from a text alike.
    const std::string marked = "\xEF\xBB\xBF" "20 -1.25\n100 0.25\n1000 0.5\n";
    // The marker literal is split after \xBF because a hex escape takes in every hex digit that
    // follows. Joined to the text, it would swallow the "20" of the first band.
    EXPECT_EQ(EQGenerator::FromCalibration(std::string_view(marked)).Bands(), expected);
    Vorlen::Utilities::Files::WriteAllText(dir / "marked.txt", marked);
    EXPECT_EQ(EQGenerator::FromCalibrationFile(dir / "marked.txt").Bands(), expected);

    // The flat array alternates frequency and gain, and its pairs are sorted like the text lines.
    // An odd number of values leaves a frequency without a gain and is rejected.
    const float pairs[] = {1000, 0.5f, 20, -1.25f, 100, 0.25f};
    EXPECT_EQ(EQGenerator::FromCalibration(std::span<const float>(pairs)).Bands(), expected);
    const float odd[] = {1000, 0.5f, 20};
    EXPECT_THROW(EQGenerator::FromCalibration(std::span<const float>(odd)), std::invalid_argument);
}

// ---- minimum-phase FIR -----------------------------------------------------------------------

namespace {

// |H| in dB of the taps at bin k of a transform over 2 * taps samples (the design grid).
std::vector<double> MagnitudeResponse(const std::vector<float>& taps) {
    // Padding with zeros to twice the length puts the transform on the same bins that the filter
    // was designed on, so the curve can be compared at each bin without interpolation.
    std::vector<Vorlen::Utilities::Complex> padded(2 * taps.size());
    for (std::size_t i = 0; i < taps.size(); ++i) {
        padded[i] = Vorlen::Utilities::Complex(taps[i]);
    }
    Vorlen::Utilities::Measurements::InPlaceFFT(padded);
    // Real taps have a mirrored upper half, so N taps need N + 1 bins, from DC up to and including
    // Nyquist.
    std::vector<double> response(taps.size() + 1);
    for (std::size_t k = 0; k < response.size(); ++k) {
        response[k] = Db(padded[k].Magnitude());
    }
    return response;
}

} // namespace

TEST(EQGeneratorTests, ConvolutionOfAFlatCurveIsAUnitImpulse) {
    struct Case {
        const char* name;
        Equalizer curve;
        int length;
        float gain;
        float expectedPeak;
    };
    // A constant magnitude has no phase to add in its minimum-phase form, so the filter is a
    // single tap of that height. A gain of 0.5 gives 0.5, and +6.0206 dB gives 2.
    const Case cases[] = {
        {"flat 0 dB", Curve({{20, 0}, {20000, 0}}), 1024, 1.0f, 1.0f},
        {"no bands", Equalizer(), 64, 1.0f, 1.0f},
        {"gain", Curve({{1000, 0}}), 256, 0.5f, 0.5f},
        {"flat +6.0206 dB", Curve({{1000, Db(2)}}), 128, 1.0f, 2.0f},
    };
    for (const Case& c : cases) {
        std::vector<float> taps = EQGenerator::GetConvolution(c.curve, 48000, c.length, c.gain);
        ASSERT_EQ(taps.size(), static_cast<std::size_t>(c.length)) << c.name;
        EXPECT_NEAR(taps[0], c.expectedPeak, 1e-5f) << c.name;
        for (std::size_t i = 1; i < taps.size(); ++i) {
            ASSERT_NEAR(taps[i], 0.0f, 1e-5f) << c.name << ", sample " << i;
        }
    }
    // Leaving out the last arguments means 1024 taps at a gain of 1.
    std::vector<float> defaults = EQGenerator::GetConvolution(Curve({{100, 0}}), 44100);
    EXPECT_EQ(defaults.size(), 1024u);
    EXPECT_NEAR(defaults[0], 1.0f, 1e-5f);
}

TEST(EQGeneratorTests, ConvolutionHasTheRequestedMagnitudeResponse) {
    const int sampleRate = 48000;
    const int length = 8192;
    // A bass boost, a dip and a treble roll-off: the kind of correction an export carries.
    Equalizer curve = Curve({{20, 6}, {80, 6}, {300, -4}, {1000, 0}, {4000, 2}, {12000, -3}, {20000, -12}});
    curve.Smooth(1.0 / 3); // a gentle shape, so the truncated minimum-phase response is exact enough
    std::vector<float> taps = EQGenerator::GetConvolution(curve, sampleRate, length);
    std::vector<double> response = MagnitudeResponse(taps);
    // With 8192 taps a bin is 48000 / 16384, or about 2.93 Hz, wide. Bins 1 to 6 lie below the
    // first band at 20 Hz and are skipped, so checking starts at bin 7, near 20.5 Hz.
    double binWidth = static_cast<double>(sampleRate) / (2 * length);
    for (std::size_t k = 1; k < response.size(); ++k) {
        double frequency = static_cast<double>(k) * binWidth;
        if (frequency < 20) {
            continue;
        }
        ASSERT_NEAR(response[k], curve[frequency], 0.005) << frequency << " Hz";
    }
    // Minimum phase: the energy comes first.
    double total = 0, early = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        double energy = static_cast<double>(taps[i]) * taps[i];
        total += energy;
        // The first sixteenth is 512 of the 8192 taps, and it must hold more than 99.9 % of the
        // energy. A linear-phase filter with the same magnitudes would be centred and fail this.
        if (i < taps.size() / 16) {
            early += energy;
        }
    }
    EXPECT_GT(early / total, 0.999);
}

TEST(EQGeneratorTests, ConvolutionTakesOnlyTheMagnitudesOfTheInitialSpectrum) {
    const int length = 256;
    std::vector<Vorlen::Utilities::Complex> initial(2 * length);
    // Each bin has magnitude 2 with a scattered phase. If the phase reached the design, the taps
    // would spread out; magnitudes alone give 2 * 0.5 = 1, a single unit tap.
    for (std::size_t i = 0; i < initial.size(); ++i) {
        double phase = 0.37 * static_cast<double>(i * i);
        initial[i] = Vorlen::Utilities::Complex(static_cast<float>(2 * std::cos(phase)), static_cast<float>(2 * std::sin(phase)));
    }
    std::vector<float> taps = EQGenerator::GetConvolution(Curve({{100, 0}}), 48000, length, 0.5f,
                                                          std::span<const Vorlen::Utilities::Complex>(initial));
    EXPECT_NEAR(taps[0], 1.0f, 1e-5f);
    for (std::size_t i = 1; i < taps.size(); ++i) {
        ASSERT_NEAR(taps[i], 0.0f, 1e-5f) << i;
    }
    // The initial spectrum has to cover all 512 bins of the transform, twice the tap count. One
    // bin short is already an error.
    std::span<const Vorlen::Utilities::Complex> tooShort(initial.data(), initial.size() - 1);
    EXPECT_THROW(EQGenerator::GetConvolution(Curve({{100, 0}}), 48000, length, 1.0f, tooShort), std::out_of_range);
}

TEST(EQGeneratorTests, ConvolutionMatchesItsStepsBitForBit) {
    using Vorlen::Utilities::Complex;
    struct Setting {
        int length;
        int sampleRate;
        float gain;
        bool initial;
    };
    // The export's usual 65536 taps, then short filters over every path: tiny transforms, another
    // sample rate, a negative gain (negative magnitudes take the phase branch), an initial
    // spectrum with tiny and equal magnitudes; last a filter longer than the work space that a
    // thread keeps between calls, and a short one again after it.
    const Setting settings[] = {
        {65536, 48000, 1.0f, false}, {1, 48000, 1.0f, false},    {2, 44100, 0.5f, false},   {4, 48000, 1.0f, true},
        {512, 96000, -0.7f, false},  {2048, 44100, 2.0f, true},  {131072, 48000, 1.0f, false}, {4096, 48000, 1.0f, false},
    };
    const auto curves = TestSupport::ConvolutionCurves();
    for (const Setting& s : settings) {
        const std::size_t n = 2 * static_cast<std::size_t>(s.length);
        std::vector<Complex> initial = TestSupport::RandomSignal(n, static_cast<unsigned>(n));
        for (std::size_t i = 0; i < n; i += 7) {
            // Multiples of 14 get the equal value 0.5 and odd multiples of 7 a tiny one. The
            // square of 1e-19 is 1e-38, just under the smallest normal float, so these bins probe
            // the loss of precision there.
            initial[i] = i % 2 ? Complex(2e-19f, -1e-19f) : Complex(0.5f, 0.0f);
        }
        std::optional<std::span<const Complex>> given;
        if (s.initial) {
            given = std::span<const Complex>(initial);
        }
        for (const auto& c : curves) {
            // At 65536 taps the measured and the stepped curve run; at 131072 only the measured
            // one does.
            if (s.length >= 65536 && std::string(c.name) != "measured" && (s.length > 65536 || std::string(c.name) != "steps with flat runs")) {
                continue; // one or two curves suffice at the long lengths; the short settings cover them all
            }
            const std::vector<float> expected = TestSupport::LiteralConvolution(c.curve, s.sampleRate, s.length, s.gain, given);
            const std::vector<float> actual = EQGenerator::GetConvolution(c.curve, s.sampleRate, s.length, s.gain, given);
            // The comparison works on bytes, so even 0.0 against -0.0 counts as a difference.
            ASSERT_TRUE(TestSupport::SameBits(actual, expected)) << c.name << ", " << s.length << " taps";
        }
    }
}

TEST(EQGeneratorTests, ConvolutionReleasesItsTransformCache) {
    // Transform levels 0..10 serve a 2048-point transform; no cache may keep them referenced.
    std::vector<int> before;
    for (int level = 0; level < 12; ++level) {
        // The counts are taken beforehand and compared afterwards, so references that something
        // else already holds do not disturb the result.
        before.push_back(Vorlen::Utilities::FFTCache::ReferenceCount(level));
    }
    EQGenerator::GetConvolution(Curve({{100, 0}, {1000, -6}}), 48000, 1024);
    // Neither failing call may leave a reference behind, so the final comparison covers the error
    // paths as well as the normal one.
    EXPECT_THROW(EQGenerator::GetConvolution(Curve({{100, 0}}), 48000, 1000), std::invalid_argument); // 2000 points
    EXPECT_THROW(EQGenerator::GetConvolution(Curve({{100, 0}}), 48000, 0), std::out_of_range);
    for (int level = 0; level < 12; ++level) {
        EXPECT_EQ(Vorlen::Utilities::FFTCache::ReferenceCount(level), before[static_cast<std::size_t>(level)]) << level;
    }
}

TEST(EQGeneratorTests, ConvolutionsOnSeveralThreadsMatchSequentialOnes) {
    std::vector<Equalizer> curves;
    for (int c = 0; c < 6; ++c) {
        curves.push_back(Curve({{20, 3.0 * c}, {200, -2.0 * c}, {2000, 1.0 + c}, {20000, -6}}));
    }
    std::vector<std::vector<float>> sequential;
    for (const Equalizer& curve : curves) {
        sequential.push_back(EQGenerator::GetConvolution(curve, 48000, 2048));
    }
    // All result slots exist before the first thread starts. Each thread writes only its own
    // element, so the vector needs no lock and never moves.
    std::vector<std::vector<float>> parallel(curves.size());
    std::vector<std::thread> threads;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        // The index is captured by value because the loop changes it while the threads run. The
        // referenced vectors outlive the threads, which are joined before the results are read.
        threads.emplace_back([&, c] {
            // Repeating the call makes each thread work with whatever it kept from its previous
            // run, which must not alter the result.
            for (int repeat = 0; repeat < 3; ++repeat) {
                parallel[c] = EQGenerator::GetConvolution(curves[c], 48000, 2048);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t c = 0; c < curves.size(); ++c) {
        EXPECT_EQ(parallel[c], sequential[c]) << "curve " << c;
    }
}
