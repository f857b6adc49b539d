// Multi-curve sets: the main curve with its postfix, the additional curves with their suffixes,
// and the additionals-only mode.
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"

#include "FilterSetTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

// A curve of one band at 100 Hz, so that its exported file has a single data line, such as "100
// 2", and the gain tells which curve went into which file.
Equalizer Flat(double gain) {
    return Equalizer(std::vector<Band>{{100, gain}}, true);
}

TEST(MultiCurveFilterSetTest, WritesMainAndAdditionalCurves) {
    // Both modes run on the same setup. Forcing the additional curves leaves out the two main
    // curve files and must change nothing else.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "additionals only" : "all curves");
        MultiCurveFilterSet set(3, 48000);
        set.SetPostfix(" correction");
        set.SetForceAdditionals(force);
        set.SetOptionalHeader("Curve");
        set.SetupChannel(0, std::make_shared<Equalizer>(Flat(1)), {{Flat(2), " nearfield"}, {Flat(3), " MLP"}},
                         std::string("Left"));
        // No main curve: only the additional curves, under the base label.
        set.SetupChannel(1, std::vector<AdditionalCurve>{{Flat(4), " room curve"}});
        // A main curve without additional curves.
        set.SetupChannel(2, std::make_shared<Equalizer>(Flat(5)), {}, -3, 10, true, std::string("Centre"));
        MemoryExportSink sink;
        set.Export("/out/Data.txt", sink);
        std::vector<std::filesystem::path> expected;
        // Paths are compared in writing order: channel by channel, the main curve before its
        // additional ones. In the forced mode the third channel, which has just a main curve,
        // yields no file.
        if (!force) {
            expected.push_back("/out/Data Left correction.txt");
        }
        expected.insert(expected.end(), {"/out/Data Left nearfield.txt", "/out/Data Left MLP.txt",
                                         "/out/Data CH2 room curve.txt"});
        if (!force) {
            expected.push_back("/out/Data Centre correction.txt");
        }
        EXPECT_EQ(sink.Paths(), expected) << "no root file, although a channel has a level and a delay";
        EXPECT_EQ(sink.Content("/out/Data Left nearfield.txt"), "Curve\n100 2\n");
        // The second channel was given no name, so its label is CH and its index plus one. The
        // postfix is for main curves only and doesn't appear in its file name.
        EXPECT_EQ(sink.Content("/out/Data CH2 room curve.txt"), "Curve\n100 4\n");
        if (!force) {
            EXPECT_EQ(sink.Content("/out/Data Left correction.txt"), "Curve\n100 1\n");
            EXPECT_EQ(sink.Content("/out/Data Centre correction.txt"), "Curve\n100 5\n");
        }
    }
}

TEST(MultiCurveFilterSetTest, SetupFillsTheMultiCurveRecord) {
    MultiCurveFilterSet set(2, 48000);
    const auto main = std::make_shared<Equalizer>(Flat(1));
    set.SetupChannel(0, main, {{Flat(2), " a"}}, 1.5, 7);
    // Compares pointers: the set keeps the caller's curve object, not a copy of it.
    EXPECT_EQ(set.GetChannel(0).curve, main);
    EXPECT_EQ(set.GetChannel(0).gain, 1.5);
    EXPECT_EQ(set.GetChannel(0).delaySamples, 7);
    // An assertion, since the next line dereferences the optional list.
    ASSERT_TRUE(set.GetChannel(0).additionalCurves);
    EXPECT_EQ(set.GetChannel(0).additionalCurves->at(0).second, " a");
    // The plain curve setup of the base keeps the record a multi-curve one without additionals.
    set.SetupChannel(1, main, std::string("R"));
    EXPECT_FALSE(set.GetChannel(1).additionalCurves);
    EXPECT_EQ(set.GetLabel(1), "R");
    // A set of two channels ends at index 1, and an index past the end is refused.
    EXPECT_THROW(set.SetupChannel(2, std::vector<AdditionalCurve>{}), std::out_of_range);
}

} // namespace
