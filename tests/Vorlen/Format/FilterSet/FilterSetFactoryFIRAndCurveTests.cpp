// FilterSet::Create for the FIR, curve and MultEQ-X targets, and every defined target value.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include "Vorlen/Format/FilterSet/CamillaDSPFilterSet.h"
#include "Vorlen/Format/FilterSet/DiracLiveBassControlFilterSet.h"
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOFIRFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXRawFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXTargetFilterSet.h"

#include <gtest/gtest.h>

#include <set>
#include <typeindex>

namespace {

using namespace Vorlen::Format::FilterSet;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

// Runs the factory through its two overloads, one taking a channel count and one taking a list of
// positions, and checks that both build the same class for a target. Each table row pairs a target
// with the exact class and file extension it must yield. Settings that the class alone can't
// reveal, such as height combining or band limits, are checked separately after a cast to the
// concrete or base type. A final sweep over the numeric target values checks that each one yields
// a set at all.
struct Expected {
    FilterSetTarget target;
    std::type_index type;
    std::string extension;
};

TEST(FilterSetFactoryFIRAndCurveTest, EachTargetCreatesItsClass) {
    // The two bass control targets share a class and an extension, so this table can't tell them
    // apart; CombineHeights in the next test does.
    const Expected table[] = {
        {FilterSetTarget::GenericConvolution, typeid(FIRFilterSet), "wav"},
        {FilterSetTarget::GenericEqualizer, typeid(EqualizerFilterSet), "txt"},
        {FilterSetTarget::EqualizerAPO_EQ, typeid(EqualizerAPOEqualizerFilterSet), "txt"},
        {FilterSetTarget::EqualizerAPO_FIR, typeid(EqualizerAPOFIRFilterSet), "txt"},
        {FilterSetTarget::CamillaDSP, typeid(CamillaDSPFilterSet), "yml"},
        {FilterSetTarget::DiracLive, typeid(DiracLiveFilterSet), "txt"},
        {FilterSetTarget::DiracLiveBassControl, typeid(DiracLiveBassControlFilterSet), "txt"},
        {FilterSetTarget::DiracLiveBassControlCombined, typeid(DiracLiveBassControlFilterSet), "txt"},
        {FilterSetTarget::MultEQX, typeid(MultEQXFilterSet), "mqx"},
        {FilterSetTarget::MultEQXRaw, typeid(MultEQXRawFilterSet), "txt"},
        {FilterSetTarget::MultEQXTarget, typeid(MultEQXTargetFilterSet), "txt"},
    };
    // A height channel comes first in this list, so a factory that put its own layout in place of
    // the caller's order would fail the loop below.
    const std::vector<ReferenceChannel> positions = {TopFrontLeft, FrontCenter, WideRight};
    for (const Expected& e : table) {
        SCOPED_TRACE(static_cast<int>(e.target));
        auto byCount = FilterSet::Create(e.target, 6, 44100);
        // typeid on a reference to a polymorphic object gives its dynamic type, so the comparison
        // is exact: a MultEQXTargetFilterSet, though usable as an EqualizerFilterSet, would not
        // pass for GenericEqualizer.
        const FilterSet& countSet = *byCount;
        EXPECT_EQ(std::type_index(typeid(countSet)), e.type);
        EXPECT_EQ(byCount->FileExtension(), e.extension);
        EXPECT_EQ(byCount->SampleRate(), 44100);
        // The assertion ends the test on a wrong count, before channels 3 and 5 are read.
        ASSERT_EQ(byCount->ChannelCount(), 6);
        EXPECT_EQ(byCount->GetChannel(3).reference, ScreenLFE);
        EXPECT_EQ(byCount->GetChannel(5).reference, SideRight);

        auto byPositions = FilterSet::Create(e.target, positions, 44100);
        const FilterSet& positionSet = *byPositions;
        EXPECT_EQ(std::type_index(typeid(positionSet)), e.type);
        ASSERT_EQ(byPositions->ChannelCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(byPositions->GetChannel(i).reference, positions[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(FilterSetFactoryFIRAndCurveTest, TargetSpecificPreparation) {
    // A cast to a reference throws std::bad_cast if the class is wrong, which fails the test. The
    // temporary set lives until the end of the full expression, so the call on it is valid.
    EXPECT_FALSE(dynamic_cast<DiracLiveBassControlFilterSet&>(*FilterSet::Create(FilterSetTarget::DiracLiveBassControl, 8, 48000))
                     .CombineHeights());
    EXPECT_TRUE(
        dynamic_cast<DiracLiveBassControlFilterSet&>(*FilterSet::Create(FilterSetTarget::DiracLiveBassControlCombined, 8, 48000))
            .CombineHeights());

    // Every MultEQ-X project set draws its own identifiers.
    auto first = FilterSet::Create(FilterSetTarget::MultEQX, 3, 48000);
    auto second = FilterSet::Create(FilterSetTarget::MultEQX, std::vector<ReferenceChannel>{FrontLeft, FrontRight}, 48000);
    std::set<std::string> guids;
    for (const auto* set : {first.get(), second.get()}) {
        const auto& project = dynamic_cast<const MultEQXFilterSet&>(*set);
        EXPECT_TRUE(project.Valid());
        // There is one identifier per channel, which gives three from the first set and two from
        // the second.
        ASSERT_EQ(static_cast<int>(project.Guids().size()), project.ChannelCount());
        guids.insert(project.Guids().begin(), project.Guids().end());
    }
    // The std::set drops duplicates, so a size of 5 (3 + 2) proves that no identifier repeats
    // within a project or between the two.
    EXPECT_EQ(guids.size(), 5u);

    const auto rawSet = FilterSet::Create(FilterSetTarget::MultEQXRaw, 2, 48000);
    // The limits are read through the IIRFilterSet base. The reference doesn't own the object, so
    // rawSet must outlive it.
    const auto& raw = dynamic_cast<const IIRFilterSet&>(*rawSet);
    EXPECT_EQ(raw.Bands(), 10);
    EXPECT_EQ(raw.MinGain(), -12);
    EXPECT_EQ(raw.MaxGain(), 6);
    EXPECT_EQ(raw.GainPrecision(), 0.0001);
}

TEST(FilterSetFactoryFIRAndCurveTest, EveryDefinedTargetCreatesASet) {
    const std::vector<ReferenceChannel> stereo = {FrontLeft, FrontRight};
    // The sweep relies on Multiband31 being the highest value and on there being no gaps below it.
    // A target added after it would not be covered until this bound moves.
    for (int value = 0; value <= static_cast<int>(FilterSetTarget::Multiband31); ++value) {
        SCOPED_TRACE(value);
        const auto target = static_cast<FilterSetTarget>(value);
        auto byCount = FilterSet::Create(target, 2, 48000);
        // A null result stops the test here instead of being dereferenced on the next line.
        ASSERT_TRUE(byCount);
        EXPECT_EQ(byCount->ChannelCount(), 2);
        auto byPositions = FilterSet::Create(target, stereo, 48000);
        ASSERT_TRUE(byPositions);
        EXPECT_EQ(byPositions->GetChannel(1).reference, FrontRight);
    }
}

} // namespace
