// The analytic biquad response: the stored coefficients' response against a direct evaluation of
// the transfer function in extended precision, the double-precision peaking design against the
// properties of the design (exact gain at the centre, unity at DC and at the half sample rate,
// inverse for the negated gain), and the log-spaced frequencies.
#include "Vorlen/Filters/BiquadResponse.h"

#include "Vorlen/Filters/PeakingEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace {

using namespace Vorlen::Filters;

// |H(e^jw)| in dB from the coefficients, summed in long double (64-bit mantissa): eleven more bits
// than the double form under test, enough to show its error where the sums cancel.
double DirectDecibels(const BiquadCoefficients& c, double frequency, int sampleRate) {
    using Z = std::complex<long double>;
    const long double w = 2 * std::numbers::pi_v<long double> * frequency / sampleRate;
    const Z z1 = std::polar<long double>(1, -w);
    const Z z2 = z1 * z1;
    const Z numerator = static_cast<long double>(c.b0) + static_cast<long double>(c.b1) * z1 +
                        static_cast<long double>(c.b2) * z2;
    const Z denominator = 1.0L + static_cast<long double>(c.a1) * z1 + static_cast<long double>(c.a2) * z2;
    return static_cast<double>(20 * std::log10(std::abs(numerator / denominator)));
}

TEST(BiquadResponseTest, CoefficientResponseIsTheTransferFunction) {
    // Bass bells at 96 kHz are the hard case: b0 + b1 + b2 is of the order of w0^2, a few 1e-7.
    for (int sampleRate : {44100, 48000, 96000}) {
        for (double centre : {15.0, 31.5, 200.0, 4000.0}) {
            for (double q : {0.5, 5.0, 30.0}) {
                const PeakingEQ filter(sampleRate, centre, q, 7.5);
                for (double ratio : {0.25, 0.9, 1.0, 1.02, 3.0}) {
                    const double f = centre * ratio;
                    // Differences in dB scale with the relative error of |H|^2: 1e-9 dB is a
                    // relative error of 2e-10, far below what a device could realise.
                    EXPECT_NEAR(ResponseDecibels(filter.Coefficients(), f, sampleRate),
                                DirectDecibels(filter.Coefficients(), f, sampleRate), 1e-9)
                        << filter.ToString() << " at " << f << " Hz, " << sampleRate;
                }
            }
        }
    }
}

TEST(BiquadResponseTest, PeakingDesignHasItsGainAtTheCentreAndUnityAtTheEnds) {
    for (int sampleRate : {48000, 96000}) {
        for (double centre : {12.0, 63.0, 1000.0, 15000.0}) {
            for (double q : {0.7, 4.0, 20.0}) {
                for (double gain : {-12.0, -0.5, 3.0, 6.0}) {
                    SCOPED_TRACE(testing::Message() << centre << " Hz, Q " << q << ", " << gain << " dB, " << sampleRate);
                    const auto at = [&](double f, double g) {
                        return 10 * std::log10(BiquadPolynomials::PeakingDesign(centre, q, g, sampleRate)
                                                   .PowerAt(HalfAngleSquare(f, sampleRate)));
                    };
                    EXPECT_NEAR(at(centre, gain), gain, 1e-9);
                    EXPECT_NEAR(at(0, gain), 0, 1e-9);
                    EXPECT_NEAR(at(0.5 * sampleRate, gain), 0, 1e-9);
                    for (double ratio : {0.3, 0.95, 1.1, 2.5}) {
                        EXPECT_NEAR(at(centre * ratio, gain), -at(centre * ratio, -gain), 1e-9) << ratio;
                    }
                }
            }
        }
    }
}

TEST(BiquadResponseTest, StoredCoefficientsOfBassBellsDepartFromTheirDesign) {
    // The single-precision coefficients of a 20 Hz bell at 96 kHz realise a different filter than
    // its settings describe; a format that carries settings must not be judged by them.
    const PeakingEQ filter(96000, 20, 5, 6);
    double largest = 0;
    for (double f = 10; f < 40; f *= std::exp2(1.0 / 400)) {
        const double design =
            10 * std::log10(BiquadPolynomials::PeakingDesign(20, 5, 6, 96000).PowerAt(HalfAngleSquare(f, 96000)));
        largest = std::max(largest, std::abs(ResponseDecibels(filter.Coefficients(), f, 96000) - design));
    }
    EXPECT_GT(largest, 0.5);
}

TEST(BiquadResponseTest, LogSpacedFrequencies) {
    const std::vector<double> octave = LogSpacedFrequencies(100, 200, 4);
    ASSERT_EQ(octave.size(), 5u);
    EXPECT_EQ(octave.front(), 100);
    EXPECT_NEAR(octave[2], 100 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(octave.back(), 200, 1e-12);
    EXPECT_EQ(LogSpacedFrequencies(100, 50, 4), std::vector<double>{100});
    EXPECT_EQ(LogSpacedFrequencies(10, 20000, 768).size(), static_cast<std::size_t>(std::floor(768 * std::log2(2000.0))) + 1);
    EXPECT_THROW(LogSpacedFrequencies(0, 10, 4), std::invalid_argument);
    EXPECT_THROW(LogSpacedFrequencies(10, 20, 0), std::invalid_argument);
}

} // namespace
