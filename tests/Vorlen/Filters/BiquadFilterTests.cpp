/*
 * Checks the biquad filters against references computed independently in the tests. Coefficients
 * are compared with double-precision designs within a rounding tolerance, and the response to an
 * impulse is measured at the centre frequency. The sample recursion is held to a stricter rule:
 * the output and the memory left behind must equal a plainly written loop bit for bit. Process
 * works in place and carries memory from call to call, so the tests copy their inputs and use a
 * new or reset filter wherever a run must start from silence.
 */
#include "Vorlen/Filters/Allpass.h"
#include "Vorlen/Filters/Bandpass.h"
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Filters/HighShelf.h"
#include "Vorlen/Filters/Highpass.h"
#include "Vorlen/Filters/LowShelf.h"
#include "Vorlen/Filters/Lowpass.h"
#include "Vorlen/Filters/Notch.h"
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Filters/Utilities/QFactor.h"
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using namespace Vorlen::Filters;
namespace QFactor = Vorlen::Filters::Utilities::QFactor;

namespace {

// One trial loop below picks from this list with trial % 8, so that modulus has to follow the
// length of the list.
constexpr BiquadFilterType AllTypes[] = {
    BiquadFilterType::Allpass, BiquadFilterType::Bandpass, BiquadFilterType::Highpass, BiquadFilterType::HighShelf,
    BiquadFilterType::Lowpass, BiquadFilterType::LowShelf, BiquadFilterType::Notch,    BiquadFilterType::PeakingEQ,
};

// The coefficients are already divided by a0. The feedback terms a1 and a2 keep the sign of the
// denominator, so the recursion subtracts them.
struct Textbook {
    double b0, b1, b2, a1, a2;
};

// The textbook second-order designs, normalised to a0 = 1 and evaluated in double precision from
// cos(w0) and alpha = sin(w0) / 2Q. The types without a gain of their own scale b0 by the gain
// factor the filter family uses for them.
Textbook TextbookDesign(BiquadFilterType type, double cosW0, double alpha, double gain) {
    // a is the square root of the linear gain g20: 6 dB gives a = 1.4125 and g20 = 1.9953, which
    // is a * a. At 0 dB both are 1 and the scaling of b0 disappears.
    const double a = std::pow(10.0, gain / 40.0);
    const double g20 = std::pow(10.0, gain / 20.0);
    const double sq = 2.0 * std::sqrt(a) * alpha;
    // Dividing by a0 lets the recursion use its output without a further scale factor.
    auto normalise = [](double b0, double b1, double b2, double a0, double a1, double a2) {
        return Textbook{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
    };
    switch (type) {
    // With a gain other than 0 dB, scaling b0 alone changes the shape of the response, so the
    // filter no longer passes all frequencies equally.
    case BiquadFilterType::Allpass:
        return normalise((1 - alpha) * a, -2 * cosW0, 1 + alpha, 1 + alpha, -2 * cosW0, 1 - alpha);
    // This type scales b0 by the full linear gain g20; the all-, high- and low-pass and the notch
    // use its square root a.
    case BiquadFilterType::Bandpass:
        return normalise(alpha * g20, 0, -alpha, 1 + alpha, -2 * cosW0, 1 - alpha);
    case BiquadFilterType::Highpass:
        return normalise((1 + cosW0) / 2 * a, -(1 + cosW0), (1 + cosW0) / 2, 1 + alpha, -2 * cosW0, 1 - alpha);
    case BiquadFilterType::Lowpass:
        return normalise((1 - cosW0) / 2 * a, 1 - cosW0, (1 - cosW0) / 2, 1 + alpha, -2 * cosW0, 1 - alpha);
    case BiquadFilterType::Notch:
        return normalise(a, -2 * cosW0, 1, 1 + alpha, -2 * cosW0, 1 - alpha);
    // The numerator uses alpha * a and the denominator alpha / a. Negating the gain turns a into 1
    // / a, which swaps the two, so a cut is the exact inverse of the boost. At a = 1 they are
    // equal and the filter passes its input.
    case BiquadFilterType::PeakingEQ:
        return normalise(1 + alpha * a, -2 * cosW0, 1 - alpha * a, 1 + alpha / a, -2 * cosW0, 1 - alpha / a);
    // At zero frequency the numerator sums to 4 * a * a * (1 - cosW0) and the denominator to 4 *
    // (1 - cosW0), leaving the full shelf gain a * a for the lowest frequencies.
    case BiquadFilterType::LowShelf:
        return normalise(a * ((a + 1) - (a - 1) * cosW0 + sq), 2 * a * ((a - 1) - (a + 1) * cosW0),
                         a * ((a + 1) - (a - 1) * cosW0 - sq), (a + 1) + (a - 1) * cosW0 + sq,
                         -2 * ((a - 1) + (a + 1) * cosW0), (a + 1) + (a - 1) * cosW0 - sq);
    // This is the low shelf mirrored in frequency: the sign of cosW0 is flipped, and b1 and a1
    // change sign.
    case BiquadFilterType::HighShelf:
        return normalise(a * ((a + 1) + (a - 1) * cosW0 + sq), -2 * a * ((a - 1) + (a + 1) * cosW0),
                         a * ((a + 1) + (a - 1) * cosW0 - sq), (a + 1) - (a - 1) * cosW0 + sq,
                         2 * ((a - 1) - (a + 1) * cosW0), (a + 1) - (a - 1) * cosW0 - sq);
    }
    // Reached only for a value that is none of the listed types; the result is all zeros.
    return {};
}

// The filter's own response at the centre frequency in dB: a unit impulse run through Process and
// its discrete-time Fourier transform at w0 summed in double precision.
double MeasuredDecibelsAtCentre(BiquadFilter& filter, std::size_t length) {
    // The filter's memory is not cleared here, so the caller has to pass one that has not run yet.
    // The length must be at least 1 and long enough for the ringing to die away, because whatever
    // is cut off is missing from the sum.
    std::vector<float> impulse(length, 0.0f);
    impulse[0] = 1.0f;
    filter.Process(impulse);
    // The centre frequency in radians per sample: 1000 Hz at 48000 Hz gives 2 pi / 48, about
    // 0.131.
    const double w0 = 2.0 * std::numbers::pi * filter.CenterFreq() / filter.SampleRate();
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < length; ++n) {
        sum += static_cast<double>(impulse[n]) * std::polar(1.0, -w0 * static_cast<double>(n));
    }
    // A sum of exactly zero gives minus infinity, which still satisfies the upper bound used for
    // the notch.
    return 20.0 * std::log10(std::abs(sum));
}

// The expected magnitude at the centre frequency: the peak gain of a bell, half the shelf gain at a
// shelf's midpoint, 20 log10(Q) for the low- and high-pass at their corner and 0 dB for the band-
// and all-pass.
double ExpectedDecibelsAtCentre(BiquadFilterType type, double q, double gain) {
    // A low-pass with Q 2 is expected at +6.02 dB and one with Q 0.7071 at -3.01 dB. The notch
    // would fall into the default branch and get 0 dB, so the caller tests it separately.
    switch (type) {
    case BiquadFilterType::PeakingEQ:
        return gain;
    case BiquadFilterType::LowShelf:
    case BiquadFilterType::HighShelf:
        return gain / 2.0;
    case BiquadFilterType::Lowpass:
    case BiquadFilterType::Highpass:
        return 20.0 * std::log10(q);
    default:
        return 0.0;
    }
}

// The direct-form-I recursion written out plainly, the reference for the filter's fast tail.
void PlainRun(const BiquadCoefficients& c, BiquadState& s, std::vector<float>& samples, std::size_t first,
              std::size_t stride) {
    // For interleaved audio, first is the channel and stride the number of channels; the samples
    // between the steps are left alone.
    for (std::size_t i = first; i < samples.size(); i += stride) {
        const float x = samples[i];
        // The order of the terms is part of the reference. Floating-point addition is not
        // associative, so summing them differently could change the last bits and break the exact
        // comparisons.
        const float y = c.b2 * s.x2 + c.b1 * s.x1 + c.b0 * x - c.a1 * s.y1 - c.a2 * s.y2;
        // The older value is saved before the newer one is overwritten; swapping the two lines
        // would put the current sample in both places.
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        samples[i] = y;
    }
}

// Comparing bytes tells -0 from 0, which == would treat as equal. The size is compared first so
// that memcmp does not read past the shorter vector.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Comparing the four values one by one, as integers, keeps the sign of zero significant here too.
bool SameBits(const BiquadState& a, const BiquadState& b) {
    return std::bit_cast<std::uint32_t>(a.x1) == std::bit_cast<std::uint32_t>(b.x1) &&
           std::bit_cast<std::uint32_t>(a.x2) == std::bit_cast<std::uint32_t>(b.x2) &&
           std::bit_cast<std::uint32_t>(a.y1) == std::bit_cast<std::uint32_t>(b.y1) &&
           std::bit_cast<std::uint32_t>(a.y2) == std::bit_cast<std::uint32_t>(b.y2);
}

// The sample rate and frequency are in Hz and the gain is in dB.
struct Design {
    int sampleRate;
    double frequency;
    double q;
    double gain;
};

// Designs across the audio band, including the low corners where single precision is tightest.
const Design Designs[] = {
    {48000, 1000.0, QFactor::reference, 0.0}, {48000, 50.0, 4.0, 6.0},     {44100, 250.0, 1.5, -9.5},
    {48000, 4000.0, 0.5, 12.0},               {96000, 20.0, 10.0, -3.0},   {48000, 12000.0, 2.0, 4.0},
    {44100, 8000.0, 0.9, -15.0},              {48000, 315.0, 20.0, 0.0},
};

} // namespace

TEST(BiquadFilter, CoefficientsFollowTheTextbookDesignsWithinSinglePrecision) {
    for (BiquadFilterType type : AllTypes) {
        for (const Design& d : Designs) {
            auto filter = BiquadFilter::Create(type, d.sampleRate, d.frequency, d.q, d.gain);
            // The intermediates are single precision: w0 with 2 pi rounded to single, then its
            // cosine and alpha rounded to single.
            const float w0 = static_cast<float>(d.frequency * 6.2831854820251465 / d.sampleRate);
            // The cosine is taken in double and then rounded to single, the same steps the comment
            // above gives for the filter. A fully double-precision value would add the rounding
            // error of low corner frequencies to the difference being tested.
            const double cosW0 = static_cast<float>(std::cos(static_cast<double>(w0)));
            const double alpha = static_cast<float>(std::sin(static_cast<double>(w0)) / (2.0 * d.q));
            const Textbook expected = TextbookDesign(type, cosW0, alpha, d.gain);
            const BiquadCoefficients& c = filter->Coefficients();
            const double actual[] = {c.b0, c.b1, c.b2, c.a1, c.a2};
            const double reference[] = {expected.b0, expected.b1, expected.b2, expected.a1, expected.a2};
            // Single-precision rounding of each step, relative to the coefficient and to the
            // terms it is made of (they reach A^2 for the shelves and cancel in places).
            const double a = std::pow(10.0, d.gain / 40.0);
            // The absolute part of the tolerance, a little above the spacing of single-precision
            // numbers at 1. For a 12 dB gain a * a is 3.98, so it grows to about 6e-7; for cuts a
            // * a is below 1 and the maximum keeps it at 1.5e-7.
            const double terms = 1.5e-7 * std::max(1.0, a * a);
            for (int k = 0; k < 5; ++k) {
                // The relative part vanishes where the reference is 0, as for b1 of the band-pass,
                // so the absolute part is needed there.
                EXPECT_NEAR(actual[k], reference[k], 2e-6 * std::abs(reference[k]) + terms)
                    << "type " << static_cast<int>(type) << ", " << d.frequency << " Hz, Q " << d.q << ", gain "
                    << d.gain << ", coefficient " << k;
            }
        }
    }
}

TEST(BiquadFilter, MeasuredMagnitudeAtTheCentreFrequencyIsTheRequestedOne) {
    // Below about 1/1000 of the sample rate, cos(w0) in single precision moves the centre of a
    // narrow filter by a percent or more (tenths of a dB at 20 Hz, Q 10, 96 kHz), so the magnitude
    // is checked where single precision resolves it to a hundredth of a dB.
    const Design designs[] = {
        {48000, 1000.0, QFactor::reference, 0.0}, {48000, 100.0, 2.0, 6.0},   {44100, 250.0, 1.5, -9.5},
        {48000, 4000.0, 0.5, 12.0},               {48000, 12000.0, 2.0, 4.0}, {44100, 8000.0, 0.9, -15.0},
        {48000, 315.0, 20.0, 0.0},                {96000, 700.0, 5.0, -6.0},
    };
    for (BiquadFilterType type : AllTypes) {
        for (const Design& d : designs) {
            // The gain of the filters without one of their own only scales b0: measure them as
            // designed, at 0 dB.
            const bool hasGain = type == BiquadFilterType::PeakingEQ || type == BiquadFilterType::LowShelf ||
                                 type == BiquadFilterType::HighShelf;
            // A gain of 0 dB makes the factor on b0 equal to 1. With another gain the all-pass,
            // for example, would no longer measure 0 dB at its centre.
            const double gain = hasGain ? d.gain : 0.0;
            auto filter = BiquadFilter::Create(type, d.sampleRate, d.frequency, d.q, gain);
            // 65536 samples outlast the ringing of the narrow designs: at 315 Hz and Q 20 the
            // response shrinks by about 0.1 percent per sample, a factor of roughly e^-67 over the
            // whole length.
            const double measured = MeasuredDecibelsAtCentre(*filter, 1 << 16);
            const std::string what = "type " + std::to_string(static_cast<int>(type)) + ", " +
                                     std::to_string(d.frequency) + " Hz, Q " + std::to_string(d.q);
            // An ideal notch is zero at its centre, which has no finite level in dB, so an upper
            // bound replaces the comparison.
            if (type == BiquadFilterType::Notch) {
                EXPECT_LT(measured, -40.0) << what;
            } else {
                EXPECT_NEAR(measured, ExpectedDecibelsAtCentre(type, d.q, gain), 0.01) << what;
            }
        }
    }
}

TEST(BiquadFilter, PeakingEQWithoutGainPassesTheSignalAndNegatedGainUndoesIt) {
    // The fixed seed repeats the same random sequence on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> signal(4096);
    for (float& v : signal) {
        v = value(random);
    }
    struct Case {
        double frequency, q, gain;
    };
    const Case cases[] = {{1000.0, QFactor::reference, 6.0}, {120.0, 2.0, -12.0}, {5000.0, 8.0, 15.0},
                          {60.0, 0.5, 3.0}};
    for (const Case& c : cases) {
        PeakingEQ flat(48000, c.frequency, c.q, 0.0);
        const BiquadCoefficients& k = flat.Coefficients();
        // At 0 dB the numerator and denominator are built from the same terms, so these pairs must
        // agree exactly and not just within a tolerance. Any difference from a plain pass-through
        // then comes from b0 and from rounding in the recursion.
        EXPECT_EQ(k.b1, k.a1);
        EXPECT_EQ(k.b2, k.a2);
        // b0 is (1 + alpha) times the rounded 1 / (1 + alpha): 1 or the float just below.
        EXPECT_LE(std::abs(k.b0 - 1.0f), 6e-8f);
        // Process overwrites its argument, and the signal is needed again for the comparison and
        // for the next case.
        std::vector<float> passed = signal;
        flat.Process(passed);
        // Rounding errors of the recursion circulate through its poles, more so for low and
        // narrow filters, so the output equals the input only within a few parts in 10^4.
        for (std::size_t i = 0; i < signal.size(); ++i) {
            ASSERT_NEAR(passed[i], signal[i], 5e-4) << c.frequency << " Hz, sample " << i;
        }

        // An impulse through the boost and then the cut comes out as the impulse again.
        PeakingEQ boost(48000, c.frequency, c.q, c.gain);
        // The two filters run one after the other on the same buffer, so the poles of each are
        // cancelled by the zeros of the other.
        PeakingEQ cut(48000, c.frequency, c.q, -c.gain);
        std::vector<float> impulse(16384, 0.0f);
        impulse[0] = 1.0f;
        boost.Process(impulse);
        cut.Process(impulse);
        EXPECT_NEAR(impulse[0], 1.0f, 1e-5) << c.frequency << " Hz";
        // The largest deviation after sample 0. The loop starts at 1 because sample 0 carries the
        // impulse and is checked on its own.
        double residue = 0.0;
        for (std::size_t i = 1; i < impulse.size(); ++i) {
            residue = std::max(residue, static_cast<double>(std::abs(impulse[i])));
        }
        EXPECT_LT(residue, 1e-4) << c.frequency << " Hz";
    }
}

TEST(BiquadFilter, FastZeroTailGivesTheBitsOfThePlainRecursion) {
    std::mt19937 random(11);
    // Drawing the logarithm spreads the frequencies evenly over the octaves, so low corners with
    // long ringing come up as often as high ones.
    std::uniform_real_distribution<double> logFrequency(std::log10(15.0), std::log10(20000.0));
    std::uniform_real_distribution<double> q(0.05, 20.0);
    std::uniform_real_distribution<double> gain(-20.0, 20.0);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int trial = 0; trial < 60; ++trial) {
        // The type repeats every 8 trials and the sample rate every 3. As 3 and 8 share no factor,
        // the 60 trials run each type at both rates.
        const auto type = AllTypes[trial % 8];
        auto filter = BiquadFilter::Create(type, trial % 3 == 0 ? 44100 : 48000, std::pow(10.0, logFrequency(random)),
                                           q(random), gain(random));
        // An impulse, a burst followed by silence, silence with a -0 in it, and an interleaved pair.
        std::vector<float> impulse(65536, 0.0f);
        impulse[0] = 1.0f;
        std::vector<float> burst(20000, 0.0f);
        // 300 random samples fill the memory with ordinary values before the silence begins.
        for (std::size_t i = 0; i < 300; ++i) {
            burst[i] = value(random);
        }
        // -0 compares equal to 0 but has different bits, so a shortcut that looks for zeros meets
        // it in the middle of the tail.
        burst[5000] = -0.0f;
        std::vector<float> stereo(40000, 0.0f);
        // The filtered channel is the second one, with its impulse at index 1. The 0.5 in the
        // first channel has to survive, as the comparison covers the whole buffer.
        stereo[1] = 1.0f;
        stereo[0] = 0.5f;
        struct Input {
            std::vector<float>* samples;
            std::size_t first, stride;
        };
        for (Input input : {Input{&impulse, 0, 1}, Input{&burst, 0, 1}, Input{&stereo, 1, 2}}) {
            std::vector<float> expected = *input.samples;
            // A new state for each input, matched by the Reset below: the filter serves three
            // inputs in turn, and leftover memory would change the next output.
            BiquadState expectedState;
            PlainRun(filter->Coefficients(), expectedState, expected, input.first, input.stride);
            std::vector<float> actual = *input.samples;
            filter->Reset();
            filter->Process(actual, static_cast<int>(input.first), static_cast<int>(input.stride));
            ASSERT_TRUE(SameBits(actual, expected)) << filter->ToString() << ", type " << static_cast<int>(type);
            // The memory has to match as well, because a later call continues from it. A tail that
            // got the samples right but left different memory would show up here.
            ASSERT_TRUE(SameBits(filter->State(), expectedState)) << filter->ToString();
        }
    }
}

TEST(BiquadFilter, MemoryCarriesOverBetweenCallsUntilReset) {
    PeakingEQ filter(48000, 200.0, 3.0, 8.0);
    std::vector<float> whole(3000, 0.0f);
    whole[0] = 1.0f;
    whole[1000] = -0.5f;
    // The cut at 1234 falls after the second pulse at 1000, while the filter is still ringing, so
    // the second part comes out right only if the memory is carried over.
    std::vector<float> first(whole.begin(), whole.begin() + 1234);
    std::vector<float> second(whole.begin() + 1234, whole.end());
    filter.Process(first);
    filter.Process(second);
    first.insert(first.end(), second.begin(), second.end());

    PeakingEQ fresh(48000, 200.0, 3.0, 8.0);
    // One call over the undivided signal gives the reference; whole now holds output instead of
    // input.
    fresh.Process(whole);
    EXPECT_TRUE(SameBits(first, whole));

    // After Reset() the filter starts from silence again.
    filter.Reset();
    // The input is built again because whole was overwritten. Memory left from the earlier calls
    // would alter the first samples.
    std::vector<float> again(3000, 0.0f);
    again[0] = 1.0f;
    again[1000] = -0.5f;
    filter.Process(again);
    EXPECT_TRUE(SameBits(again, whole));
}

TEST(BiquadFilter, InterleavedProcessingTouchesOnlyItsChannel) {
    std::vector<float> interleaved(3 * 500);
    std::vector<float> middle(500);
    // A sine across the whole buffer gives the neighbouring channels non-trivial values, so a
    // write to the wrong slot is noticed.
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        interleaved[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    }
    for (std::size_t i = 0; i < middle.size(); ++i) {
        // The sample of channel 1 in frame i sits at 3 * i + 1: frame 2 is at index 7.
        middle[i] = interleaved[3 * i + 1];
    }
    const std::vector<float> original = interleaved;
    // Two filters of the same design keep their memories apart, so the second run also starts from
    // silence.
    Lowpass a(48000, 300.0);
    Lowpass b(48000, 300.0);
    a.Process(interleaved, 1, 3);
    b.Process(middle);
    for (std::size_t i = 0; i < middle.size(); ++i) {
        EXPECT_EQ(interleaved[3 * i], original[3 * i]);
        EXPECT_EQ(interleaved[3 * i + 1], middle[i]);
        EXPECT_EQ(interleaved[3 * i + 2], original[3 * i + 2]);
    }
    // A stride of 0 would not advance through the buffer, and a negative start lies before it.
    // They are reported with different exception types.
    EXPECT_THROW(a.Process(interleaved, 0, 0), std::invalid_argument);
    EXPECT_THROW(a.Process(interleaved, -1, 2), std::out_of_range);
}

TEST(BiquadFilter, CreateBuildsEachMemberAndRejectsOtherTypes) {
    for (BiquadFilterType type : AllTypes) {
        auto created = BiquadFilter::Create(type, 44100, 700.0, 1.3, -4.0);
        EXPECT_EQ(created->Type(), type);
        EXPECT_EQ(created->SampleRate(), 44100);
        // The comparisons are exact, so the settings have to be kept in double: 1.3 rounded to
        // single would not equal 1.3.
        EXPECT_EQ(created->CenterFreq(), 700.0);
        EXPECT_EQ(created->Q(), 1.3);
        EXPECT_EQ(created->Gain(), -4.0);
    }
    EXPECT_EQ(BiquadFilter::Create(BiquadFilterType::PeakingEQ, 44100, 700.0, 1.3, -4.0)->Coefficients(),
              PeakingEQ(44100, 700.0, 1.3, -4.0).Coefficients());
    EXPECT_EQ(BiquadFilter::Create(BiquadFilterType::LowShelf, 44100, 700.0, 1.3, -4.0)->Coefficients(),
              LowShelf(44100, 700.0, 1.3, -4.0).Coefficients());
    for (int bad : {-1, 8, 100}) {
        // The exception is caught by hand because its message is examined too: it has to contain
        // the word type. If nothing is thrown, ADD_FAILURE records the value that was accepted.
        try {
            BiquadFilter::Create(static_cast<BiquadFilterType>(bad), 48000, 1000.0, 1.0, 0.0);
            ADD_FAILURE() << bad << " was accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string(e.what()).find("type"), std::string::npos) << e.what();
        }
    }
}

TEST(BiquadFilter, ResetFormsAndSettersRecomputeTheDesign) {
    PeakingEQ filter(48000, 1000.0, 2.0, 6.0);
    // Settings left out return to their defaults instead of keeping the previous ones: Q goes from
    // 2 to the reference value and the gain from 6 to 0 dB. The default arguments of the
    // constructor give the same design.
    filter.Reset(500.0);
    EXPECT_EQ(filter.Q(), QFactor::reference);
    EXPECT_EQ(filter.Gain(), 0.0);
    EXPECT_EQ(filter.Coefficients(), PeakingEQ(48000, 500.0).Coefficients());
    filter.Reset(800.0, 3.0);
    EXPECT_EQ(filter.Gain(), 0.0);
    EXPECT_EQ(filter.Coefficients(), PeakingEQ(48000, 800.0, 3.0).Coefficients());
    filter.Reset(800.0, 3.0, -2.0);
    EXPECT_EQ(filter.Coefficients(), PeakingEQ(48000, 800.0, 3.0, -2.0).Coefficients());

    // Unlike the Reset forms, a setter changes one setting and keeps the rest. The steps build on
    // one another: 800 Hz and Q 3 stay while the gain becomes 5, then Q becomes 1, then the
    // frequency 90 Hz.
    filter.SetGain(5.0);
    EXPECT_EQ(filter.Coefficients(), PeakingEQ(48000, 800.0, 3.0, 5.0).Coefficients());
    filter.SetQ(1.0);
    EXPECT_EQ(filter.Coefficients(), PeakingEQ(48000, 800.0, 1.0, 5.0).Coefficients());
    filter.SetCenterFreq(90.0);
    EXPECT_EQ(filter.Coefficients(), PeakingEQ(48000, 90.0, 1.0, 5.0).Coefficients());
    EXPECT_EQ(filter.CenterFreq(), 90.0);
}

TEST(BiquadFilter, CloneKeepsTypeAndSettingsWithClearMemory) {
    for (BiquadFilterType type : AllTypes) {
        auto original = BiquadFilter::Create(type, 48000, 2500.0, 0.8, 3.0);
        // A constant non-zero input leaves something in the memory of the original, so that a
        // copied memory would be seen in the clone.
        std::vector<float> noise(100, 0.25f);
        original->Process(noise);

        auto same = original->Clone();
        EXPECT_EQ(same->Type(), type);
        EXPECT_EQ(same->SampleRate(), 48000);
        EXPECT_EQ(same->Coefficients(), original->Coefficients());
        EXPECT_TRUE(SameBits(same->State(), BiquadState{}));

        // With a new rate the settings in Hz, Q and dB stay and the coefficients are computed
        // again. At 2500 Hz the angle per sample halves from 0.327 to 0.164, so they must differ
        // from those of the original.
        auto other = original->Clone(96000);
        EXPECT_EQ(other->Type(), type);
        EXPECT_EQ(other->SampleRate(), 96000);
        EXPECT_EQ(other->CenterFreq(), 2500.0);
        EXPECT_EQ(other->Q(), 0.8);
        EXPECT_EQ(other->Gain(), 3.0);
        EXPECT_EQ(other->Coefficients(), BiquadFilter::Create(type, 96000, 2500.0, 0.8, 3.0)->Coefficients());
        EXPECT_NE(other->Coefficients(), original->Coefficients());
    }
}

TEST(BiquadFilter, TextFormsUseTheInvariantDefaultNumbers) {
    EXPECT_EQ(PeakingEQ(48000, 1000.0, QFactor::reference, -3.5).ToString(),
              "Biquad filter at 1000 Hz, Q: 0.707106781186547, gain: -3.5 dB");
    // Very small numbers switch to exponent form with a capital E and at least two exponent
    // digits.
    EXPECT_EQ(Lowpass(48000, 0.00001, 12.25).ToString(), "Biquad filter at 1E-05 Hz, Q: 12.25, gain: 0 dB");

    struct Case {
        BiquadFilterType type;
        double q;
        std::string line;
    };
    const double r = QFactor::reference;
    // The slope of the shelves is QFactor::ToSlope(2, 6) = 3.344...
    const std::string slope = Vorlen::Utilities::NumberText::Format(QFactor::ToSlope(2.0, 6.0));
    // The types differ in what they leave out. All-pass, notch and peaking lines write Q in both
    // cases; the band-pass drops it at the reference value; the low- and high-pass also change
    // their keyword from LPQ and HPQ to LP and HP. The shelves write a slope in place of Q. The
    // gain of 6 dB is given to every filter but appears only for the peaking filter and the
    // shelves.
    const Case cases[] = {
        {BiquadFilterType::Allpass, r, "Filter: ON AP Fc 123.5 Hz Q 0.707106781186547"},
        {BiquadFilterType::Allpass, 2.0, "Filter: ON AP Fc 123.5 Hz Q 2"},
        {BiquadFilterType::Bandpass, r, "Filter: ON BP Fc 123.5 Hz"},
        {BiquadFilterType::Bandpass, 2.0, "Filter: ON BP Fc 123.5 Hz Q 2"},
        {BiquadFilterType::Highpass, r, "Filter: ON HP Fc 123.5 Hz"},
        {BiquadFilterType::Highpass, 2.0, "Filter: ON HPQ Fc 123.5 Hz Q 2"},
        {BiquadFilterType::Lowpass, r, "Filter: ON LP Fc 123.5 Hz"},
        {BiquadFilterType::Lowpass, 2.0, "Filter: ON LPQ Fc 123.5 Hz Q 2"},
        {BiquadFilterType::HighShelf, r, "Filter: ON HS Fc 123.5 Hz Gain 6 dB"},
        {BiquadFilterType::HighShelf, 2.0, "Filter: ON HSC " + slope + " dB Fc 123.5 Hz Gain 6 dB"},
        {BiquadFilterType::LowShelf, r, "Filter: ON LS Fc 123.5 Hz Gain 6 dB"},
        {BiquadFilterType::LowShelf, 2.0, "Filter: ON LSC " + slope + " dB Fc 123.5 Hz Gain 6 dB"},
        {BiquadFilterType::Notch, r, "Filter: ON NO Fc 123.5 Hz Q 0.707106781186547"},
        {BiquadFilterType::Notch, 2.0, "Filter: ON NO Fc 123.5 Hz Q 2"},
        {BiquadFilterType::PeakingEQ, r, "Filter: ON PK Fc 123.5 Hz Gain 6 dB Q 0.707106781186547"},
        {BiquadFilterType::PeakingEQ, 2.0, "Filter: ON PK Fc 123.5 Hz Gain 6 dB Q 2"},
        // Only exactly 1/sqrt(2) selects the short forms.
        {BiquadFilterType::Lowpass, 0.7071067811865476, "Filter: ON LPQ Fc 123.5 Hz Q 0.707106781186548"},
    };
    // An existing line shows that the export appends and leaves earlier content in place.
    std::vector<std::string> config{"Preamp: -6 dB"};
    for (const Case& c : cases) {
        BiquadFilter::Create(c.type, 48000, 123.5, c.q, 6.0)->ExportToEqualizerAPO(config);
        EXPECT_EQ(config.back(), c.line);
    }
    EXPECT_EQ(config.front(), "Preamp: -6 dB");
    // One line per case is expected after the initial one: 17 cases make 18 lines.
    EXPECT_EQ(config.size(), 1 + std::size(cases));
    // The expected shelf lines are built with the library's own functions, so this literal checks
    // the number itself.
    EXPECT_EQ(slope, "3.34443167289215");
}

TEST(BiquadFilter, ImpulseResponseWithoutReadingTheBufferMatchesProcessing) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> logFrequency(std::log10(15.0), std::log10(20000.0));
    std::uniform_real_distribution<double> q(0.05, 20.0);
    std::uniform_real_distribution<double> gain(-20.0, 20.0);
    for (int trial = 0; trial < 24; ++trial) {
        PeakingEQ filter(48000, std::pow(10.0, logFrequency(random)), q(random), gain(random));
        // The reference needs a real impulse, 1 followed by zeros, because PlainRun reads its
        // input from the buffer.
        std::vector<float> expected(65536, 0.0f);
        expected[0] = 1.0f;
        BiquadState state;
        PlainRun(filter.Coefficients(), state, expected, 0, 1);
        // Whatever the buffer held before is overwritten.
        std::vector<float> actual(65536, 3.0f);
        // No filter object runs here: the function takes coefficients and a buffer, and the
        // buffer's size sets the length of the response.
        RunBiquadImpulse(filter.Coefficients(), actual);
        ASSERT_TRUE(SameBits(actual, expected)) << filter.ToString();
    }
}

TEST(BiquadFilter, ImpulseResponsesOfAPairAreEachFiltersOwn) {
    // Pairs where either side cycles first, neither cycles, and lengths differ.
    struct Case {
        double f1, q1, g1, f2, q2, g2;
        std::size_t n1, n2;
    };
    // The first two cases are the same pair in swapped order. Lengths 4096 and 70000 make one
    // response continue long after the other has ended, and lengths 2 and 3 cover buffers hardly
    // longer than the filter's memory.
    const Case cases[] = {
        {15000.0, 2.0, -6.0, 25.0, 18.0, 9.0, 65536, 65536},
        {25.0, 18.0, 9.0, 15000.0, 2.0, -6.0, 65536, 65536},
        {30.0, 15.0, -3.0, 22.0, 19.0, 4.0, 65536, 65536},
        {800.0, 5.0, 2.0, 9000.0, 1.0, 12.0, 4096, 70000},
        {800.0, 5.0, 2.0, 9000.0, 1.0, 12.0, 2, 3},
    };
    for (const Case& c : cases) {
        // Different sample rates as well as settings give the two filters distinct responses, so
        // mixing up their coefficients or memory would be noticed.
        PeakingEQ a(48000, c.f1, c.q1, c.g1), b(44100, c.f2, c.q2, c.g2);
        std::vector<float> expectedA(c.n1), expectedB(c.n2), actualA(c.n1, 7.0f), actualB(c.n2, -7.0f);
        // The single version serves as the reference here; the test before this one compares it
        // with the plain recursion.
        RunBiquadImpulse(a.Coefficients(), expectedA);
        RunBiquadImpulse(b.Coefficients(), expectedB);
        RunBiquadImpulsePair(a.Coefficients(), actualA, b.Coefficients(), actualB);
        EXPECT_TRUE(SameBits(actualA, expectedA)) << c.f1;
        EXPECT_TRUE(SameBits(actualB, expectedB)) << c.f2;
    }
}
