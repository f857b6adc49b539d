// FilterSet::Create: each target's class, channels and sample rate.
#include "Vorlen/Format/FilterSet/FilterSet.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/AUNBandEQ.h"
#include "Vorlen/Format/FilterSet/BehringerNXFilterSet.h"
#include "Vorlen/Format/FilterSet/EmotivaFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MiniDSP2x4FilterSet.h"
#include "Vorlen/Format/FilterSet/MonolithHTP1FilterSet.h"
#include "Vorlen/Format/FilterSet/Multiband31FilterSet.h"
#include "Vorlen/Format/FilterSet/StormAudioFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOLiteFilterSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeindex>

namespace {

using namespace Vorlen::Format::FilterSet;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

// Checks which class, channel layout and sample rate the factory gives for the peaking EQ and
// device targets, again through the count and the position overloads. A row's rate of 0 is
// replaced by the requested 44100 before comparison, while a nonzero one states a rate the target
// imposes whatever the caller asks for. Further tests read the header and band grid of the created
// sets through their base classes, and check that values outside the enumeration throw.
struct Expected {
    FilterSetTarget target;
    std::type_index type;
    int sampleRate;  // 0: the requested rate
};

TEST(FilterSetFactoryTest, EachTargetCreatesItsClass) {
    // For the 44100 Hz request below, the 2x4 rows must give 96000, the DDRC-88A row 48000 and the
    // rest 44100.
    const Expected table[] = {
        {FilterSetTarget::Generic, typeid(IIRFilterSet), 0},
        {FilterSetTarget::EqualizerAPO_IIR, typeid(EqualizerAPOIIRFilterSet), 0},
        {FilterSetTarget::AUNBandEQ, typeid(AUNBandEQ), 0},
        {FilterSetTarget::MiniDSP2x4Advanced, typeid(MiniDSP2x4FilterSet), 96000},
        {FilterSetTarget::MiniDSP2x4AdvancedLite, typeid(MiniDSP2x4FilterSetLite), 96000},
        {FilterSetTarget::MiniDSP2x4HD, typeid(MiniDSP2x4HDFilterSet), 96000},
        {FilterSetTarget::MiniDSP2x4HDLite, typeid(MiniDSP2x4HDFilterSetLite), 96000},
        {FilterSetTarget::MiniDSPDDRC88A, typeid(MiniDSPDDRC88AFilterSet), 48000},
        {FilterSetTarget::Emotiva, typeid(EmotivaFilterSet), 0},
        {FilterSetTarget::MonolithHTP1, typeid(MonolithHTP1FilterSet), 0},
        {FilterSetTarget::StormAudio, typeid(StormAudioFilterSet), 0},
        {FilterSetTarget::BehringerNX, typeid(BehringerNXFilterSet), 0},
        {FilterSetTarget::YPAO, typeid(YPAOFilterSet), 0},
        {FilterSetTarget::YPAOLite, typeid(YPAOLiteFilterSet), 0},
        {FilterSetTarget::Multiband31, typeid(Multiband31FilterSet), 0},
    };
    // Unknown is part of the list because the factory must keep such a position as it is, neither
    // rejecting nor replacing it.
    const std::vector<ReferenceChannel> positions = {TopFrontLeft, FrontCenter, Unknown};
    for (const Expected& e : table) {
        SCOPED_TRACE(static_cast<int>(e.target));
        const int rate = e.sampleRate ? e.sampleRate : 44100;

        auto byCount = FilterSet::Create(e.target, 6, 44100);
        ASSERT_TRUE(byCount);
        const FilterSet& countSet = *byCount;
        // The comparison is by exact dynamic type, so a Lite class can't stand in for its full
        // counterpart or the other way round.
        EXPECT_EQ(std::type_index(typeid(countSet)), e.type);
        EXPECT_EQ(byCount->SampleRate(), rate);
        ASSERT_EQ(byCount->ChannelCount(), 6);
        // Six channels mean a 5.1 layout, with the LFE at index 3 and the side pair at the end.
        EXPECT_EQ(byCount->GetChannel(3).reference, ScreenLFE);
        EXPECT_EQ(byCount->GetChannel(5).reference, SideRight);

        auto byPositions = FilterSet::Create(e.target, positions, 44100);
        const FilterSet& positionSet = *byPositions;
        EXPECT_EQ(std::type_index(typeid(positionSet)), e.type);
        EXPECT_EQ(byPositions->SampleRate(), rate);
        ASSERT_EQ(byPositions->ChannelCount(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(byPositions->GetChannel(i).reference, positions[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(FilterSetFactoryTest, TargetSpecificPreparation) {
    auto storm = FilterSet::Create(FilterSetTarget::StormAudio, 2, 48000);
    EXPECT_EQ(dynamic_cast<IIRFilterSet&>(*storm).Header(), "Equaliser: StormAudio");
    // The generic set has no header at all, so the StormAudio line above doesn't come from a
    // default common to IIR sets.
    EXPECT_FALSE(dynamic_cast<IIRFilterSet&>(*FilterSet::Create(FilterSetTarget::Generic, 2, 48000)).Header());

    auto ypaoLite = FilterSet::Create(FilterSetTarget::YPAOLite, 6, 48000);
    // The reference only borrows the set; ypaoLite has to stay in scope while the band values are
    // read.
    auto& lite = dynamic_cast<MultibandPEQFilterSet&>(*ypaoLite);
    EXPECT_EQ(lite.BandCount(), 7);
    EXPECT_EQ(lite.LFEBands(), 2);
    EXPECT_EQ(lite.FirstBand(), 62.5);
    // At 0.75 bands per octave, neighbours lie 4/3 of an octave apart: from 62.5 Hz, the fourth
    // band falls on 1000 Hz and the seventh on 16000 Hz.
    EXPECT_EQ(lite.BandsPerOctave(), 0.75);
    EXPECT_TRUE(lite.RoundedBands());
    EXPECT_FALSE(lite.FreqOverrides());

    auto thirtyOne = FilterSet::Create(FilterSetTarget::Multiband31, 2, 48000);
    auto& graphic = dynamic_cast<MultibandPEQFilterSet&>(*thirtyOne);
    EXPECT_EQ(graphic.BandCount(), 31);
    EXPECT_EQ(graphic.LFEBands(), 9);
    // This start puts the 18th band on 1000 Hz, as 19.6862664 * 2^(17/3) is about 1000. The 31st
    // lies ten octaves above the first, near 20159 Hz.
    EXPECT_EQ(graphic.FirstBand(), 19.6862664);
    EXPECT_EQ(graphic.BandsPerOctave(), 3);
    EXPECT_TRUE(graphic.RoundedBands());
    // The overrides are optional, and the assertion keeps the lines below from dereferencing an
    // empty one.
    ASSERT_TRUE(graphic.FreqOverrides());
    EXPECT_EQ(graphic.FreqOverrides()->size(), 11u);
    // The third band computes to 31.25 Hz and the 29th to about 12699 Hz; at two significant
    // digits these are 31 and 13000, the first values of the two pairs checked here.
    EXPECT_EQ(graphic.FreqOverrides()->front(), (FrequencyOverride{31, 31.5}));
    EXPECT_EQ(graphic.FreqOverrides()->back(), (FrequencyOverride{13000, 12500}));

    EXPECT_EQ(FilterSet::Create(FilterSetTarget::MiniDSP2x4HD, 2, 48000)->SampleRate(), 96000);
}

TEST(FilterSetFactoryTest, ValuesThatNameNoTargetAreNotSupported) {
    const std::vector<ReferenceChannel> stereo = {FrontLeft, FrontRight};
    // 26 is one past Multiband31, the last defined target, so adding a target means moving this
    // value along with the enumeration.
    for (int value : {-1, 26, 1000}) {
        SCOPED_TRACE(value);
        // Both overloads must throw for such a value; returning a null set would fail here.
        EXPECT_THROW(FilterSet::Create(static_cast<FilterSetTarget>(value), 2, 48000), Vorlen::NotSupportedError);
        EXPECT_THROW(FilterSet::Create(static_cast<FilterSetTarget>(value), stereo, 48000), Vorlen::NotSupportedError);
    }
}

} // namespace
