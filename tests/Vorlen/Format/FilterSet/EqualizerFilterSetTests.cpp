// The generic curve format (one list per channel, the set's header and culture), its root-file
// lines and the convolution filters of curve sets.
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Vorlen/Format/FilterSet/MultEQXTargetFilterSet.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;

// Checks curve-based sets by filling them through SetupChannel and comparing what they export or
// compute with literal text or with EQGenerator's own result. Two cultures are in play: the
// exported lists follow the one given to the set, while the level lines of the root file follow
// the scoped current culture. Delays are given in samples at the set's own rate and only matter
// once a convolution filter is requested.
SharedCurve Curve(std::vector<Band> bands) {
    return std::make_shared<Equalizer>(std::move(bands), true);
}

TEST(EqualizerFilterSetTest, ExportWritesOneListPerChannelWithHeaderAndCulture) {
    // Only the set's culture reaches the lists; the current one does not.
    CurrentCulture current(Culture::Invariant());
    // Both classes run through the same expectations, so the MultEQ-X curve set has to produce the
    // same names and text as the generic one.
    for (bool target : {false, true}) {
        SCOPED_TRACE(target ? "MultEQ-X filter curves" : "generic");
        std::unique_ptr<EqualizerFilterSet> set;
        if (target) {
            set = std::make_unique<MultEQXTargetFilterSet>(3, 48000);
        } else {
            set = std::make_unique<EqualizerFilterSet>(3, 48000);
        }
        set->SetCulture(Comma());
        set->SetOptionalHeader("Target");
        set->SetupChannel(0, Curve({{20, -1.5}, {1000, 0.25}}), std::string("Left"));
        // Levels and delays are not part of the lists.
        set->SetupChannel(FrontRight, Curve({{31.5, 2}}), 6, 480);
        // The centre has no curve and no file.
        MemoryExportSink sink;
        set->Export("/out/Room.txt", sink);
        // A given name goes after the file's stem; without one, the label is CH plus the index
        // counted from one, so FrontRight at index 1 becomes CH2.
        EXPECT_EQ(sink.Paths(), (std::vector<std::filesystem::path>{"/out/Room Left.txt", "/out/Room CH2.txt"}));
        EXPECT_EQ(sink.Content("/out/Room Left.txt"), "Target\n20 -1,5\n1000 0,25\n");
        EXPECT_EQ(sink.Content("/out/Room CH2.txt"), "Target\n31,5 2\n");
    }
}

TEST(EqualizerFilterSetTest, RootFileListsLevelsInTheCurrentCulture) {
    CurrentCulture current(Comma());
    EqualizerFilterSet set(std::vector<ReferenceChannel>{FrontLeft, FrontRight}, 48000);
    set.SetupChannel(0, Curve({{20, 0}}), -2.25, 0, true, std::string("L"));
    set.SetupChannel(1, Curve({{20, 0}}), 0, 0, false, std::string("R"));
    std::string left;
    set.RootFileExtension(0, left);
    // The level keeps one decimal and the tie rounds away from zero: -2.25 becomes -2,3, not -2,2.
    EXPECT_EQ(left, "Level: -2,3 dB\n") << "no polarity line";
    std::string right;
    set.RootFileExtension(1, right);
    // A gain and a delay of zero add no text, which leaves channel R with just its heading in the
    // root file below.
    EXPECT_EQ(right, "");
    EXPECT_EQ(set.RootFileText("/out/Room.txt", "txt"),
              "Set up levels by this file. Load \"Room <channel>.txt\" files as EQ.\n"
              "Channel: L\n"
              "Level: -2,3 dB\n"
              "\n"
              "Channel: R\n");
}

TEST(EqualizerFilterSetTest, ConvolutionFilterIsTheCurvesMinimumPhaseResponseDelayed) {
    EqualizerFilterSet set(3, 48000);
    const auto curve = Curve({{20, -6}, {200, 3}, {2000, -2}, {20000, 0}});
    set.SetupChannel(0, curve);
    set.SetupChannel(1, curve, 0, 5);
    // The third channel has no curve: a unit impulse, delayed 2 samples at 48 kHz, 4 at 96 kHz.
    set.SetupChannel(2, nullptr, 0, 2);

    const auto waveform = set.GetConvolutionFilter(48000, 256);
    ASSERT_EQ(waveform.ChannelCount(), 3);
    // Exact equality is expected, so the reference must use the same curve, rate and length as the
    // set's own call.
    const std::vector<float> reference = EQGenerator::GetConvolution(*curve, 48000, 256, 1.0f);
    EXPECT_EQ(std::vector<float>(waveform[0].begin(), waveform[0].end()), reference);
    for (std::size_t i = 0; i < 256; ++i) {
        // The delay shifts the response inside the fixed length: sample 5 holds reference[0],
        // sample 255 holds reference[250], and the last five reference samples drop out.
        EXPECT_EQ(waveform[1][i], i < 5 ? 0.0f : reference[i - 5]) << i;
        EXPECT_EQ(waveform[2][i], i == 2 ? 1.0f : 0.0f) << i;
    }
    const auto doubled = set.GetConvolutionFilter(96000, 128);
    EXPECT_EQ(doubled[2][4], 1.0f);
    // The 5-sample delay doubles with the rate, so sample 9 is still silent and sample 10 is the
    // first of a response computed at 96 kHz, not of a resampled 48 kHz one.
    EXPECT_EQ(doubled[1][9], 0.0f);
    EXPECT_EQ(doubled[1][10], EQGenerator::GetConvolution(*curve, 96000, 128, 1.0f)[0]);
}

} // namespace
