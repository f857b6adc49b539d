/*
 * Checks Band as a pair of frequency and gain: CompareTo orders by the frequency alone and gives
 * -1, 0 or 1, while equality looks at both values. The arithmetic operators change the gain and
 * keep the frequency. The text form follows the current culture, which the last test switches and
 * then resets.
 */
#include "Vorlen/Roomcal/Equalization/Band.h"

#include "Vorlen/Utilities/Culture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Utilities::Culture;

TEST(BandTests, OrdersByFrequencyOnlyWithNaNFirst) {
    const double nan = std::nan("");
    struct Case {
        Band a, b;
        int expected;
    };
    const Case cases[] = {
        {{100, 5}, {200, -5}, -1},
        {{200, -5}, {100, 5}, 1},
        {{100, 5}, {100, -5}, 0},   // gains do not take part in the order
        {{nan, 0}, {-1e300, 0}, -1}, // NaN sorts first
        {{-1e300, 0}, {nan, 0}, 1},
        {{nan, 1}, {nan, 2}, 0},
        {{0.0, 0}, {-0.0, 0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.CompareTo(c.b), c.expected) << c.a.Frequency << " vs " << c.b.Frequency;
    }
    // std::sort needs a strict weak ordering, which a plain < on doubles no longer gives once NaN
    // is among them; a fixed place for NaN keeps the sort defined.
    std::vector<Band> bands = {{400, 0}, {nan, 1}, {100, 2}};
    std::sort(bands.begin(), bands.end(), [](const Band& x, const Band& y) { return x.CompareTo(y) < 0; });
    EXPECT_TRUE(std::isnan(bands[0].Frequency));
    EXPECT_EQ(bands[1].Frequency, 100);
}

TEST(BandTests, EqualityAndOperatorsWorkOnTheGain) {
    Band band(1000, -3);
    EXPECT_EQ(band + 2, Band(1000, -1));
    EXPECT_EQ(band - 2, Band(1000, -5));
    EXPECT_EQ(band * 2, Band(1000, -6));
    EXPECT_FALSE(band == Band(1000, -3.5));
    EXPECT_FALSE(band == Band(999, -3));
}

TEST(BandTests, TextFormUsesTheCurrentCulture) {
    Culture::SetCurrent(Culture::Invariant());
    EXPECT_EQ(Band(1000, -1.5).ToString(), "1000 Hz: -1.5 dB");
    Culture::SetCurrent(Culture(',', "de_DE.UTF-8"));
    EXPECT_EQ(Band(62.5, -1.5).ToString(), "62,5 Hz: -1,5 dB");
    // Without this, later tests in the same run would still write decimal commas.
    Culture::ResetCurrent();
}
