// YPAO free bands: nearest table frequency and Q, and the summary export.
#include "Vorlen/Format/FilterSet/YPAOFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;

TEST(YPAOFilterSetTest, NearestTableValue) {
    struct Case {
        float value, expected;
    };
    const Case frequencyCases[] = {
        {70, 62.5f},       // 7.5 Hz away, nearer than 78.7
        {1100, 1000},      // nearer than 1260
        {1130, 1260},      // equally close to 1000 and 1260: 1260 is probed first
        {1, 15.6f},        {100000, 16000}, {500, 500}, {15.6f, 15.6f}, {16000, 16000},
        {17.7f, 19.7f},    // just above the middle of 15.6 and 19.7
        {-5, 15.6f},
    };
    for (const Case& c : frequencyCases) {
        EXPECT_EQ(YPAOFilterSet::Nearest(YPAOFilterSet::frequencies, c.value), c.expected) << c.value;
    }
    const Case qCases[] = {{4.2f, 4}, {0.1f, 0.5f}, {0.7071068f, 0.63f}, {0.75f, 0.794f}, {20, 10.08f}, {1.26f, 1.26f}};
    for (const Case& c : qCases) {
        EXPECT_EQ(YPAOFilterSet::Nearest(YPAOFilterSet::qFactors, c.value), c.expected) << c.value;
    }
    // A plain nearest search over the whole table agrees wherever there is no tie.
    for (float f = 10; f < 20000; f *= 1.01f) {
        float best = YPAOFilterSet::frequencies[0];
        for (float candidate : YPAOFilterSet::frequencies) {
            if (std::fabs(candidate - f) < std::fabs(best - f)) {
                best = candidate;
            }
        }
        ASSERT_EQ(YPAOFilterSet::Nearest(YPAOFilterSet::frequencies, f), best) << f;
    }
    const float single[] = {3};
    EXPECT_EQ(YPAOFilterSet::Nearest(single, 100), 3);
    EXPECT_THROW(YPAOFilterSet::Nearest({}, 1), std::invalid_argument);
}

TEST(YPAOFilterSetTest, ExportMovesTheSetsFiltersToTheTables) {
    CurrentCulture culture(Culture::Invariant());
    YPAOFilterSet set(2, 48000);
    auto filters = Peaks(48000, {{70, 4.2, -3.5}, {1100, 0.7071067811865475, 2}});
    set.SetupChannel(0, filters, "Front");
    MemoryExportSink sink;
    set.Export("/y/YPAO.txt", sink);
    ASSERT_EQ(sink.Paths(), std::vector<std::filesystem::path>{"/y/YPAO.txt"});
    EXPECT_EQ(sink.Content("/y/YPAO.txt"),
              "Set up the channels according to this configuration.\n"
              "\n"
              "Front\n"
              "=====\n"
              "Filter 1:\n"
              "- Frequency: 63 Hz\n"
              "- Q factor: 4.00\n"
              "- Gain: -3.50 dB\n"
              "Filter 2:\n"
              "- Frequency: 1000 Hz\n"
              "- Q factor: 0.63\n"
              "- Gain: 2.00 dB\n"
              "\n"
              "CH2\n"
              "===\n");
    // The caller's list is the set's list, so it sees the re-designed filters.
    EXPECT_EQ((*filters)[0]->CenterFreq(), 62.5);
    EXPECT_EQ((*filters)[0]->Q(), 4.0);
    EXPECT_EQ((*filters)[0]->Gain(), -3.5);
    EXPECT_EQ((*filters)[0]->Coefficients(), Vorlen::Filters::PeakingEQ(48000, 62.5, 4, -3.5).Coefficients());
    EXPECT_EQ((*filters)[1]->Q(), static_cast<double>(0.63f));
    EXPECT_NE(set.ExportText(true).find("63 Hz:\t-3.50 dB\n1000 Hz:\t2.00 dB\n"), std::string::npos);
}

} // namespace
