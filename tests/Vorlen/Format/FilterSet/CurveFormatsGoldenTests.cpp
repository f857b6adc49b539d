// Every curve export format and the MultEQ-X formats write one fixture set (a 5.1.2 layout with a
// short curve or a few filters per channel, one level, one delay, one inverted and one unnamed
// channel), once under the invariant culture and once under a decimal-comma culture, and the
// files are compared byte for byte with reviewed copies in tests/golden/curves/<format>/<culture>/.
// The MultEQ-X project draws its channel identifiers from a fixed sequence here. After an
// intended change run tests/golden/regenerate and review the diff line by line before committing
// it.
#include "Vorlen/Filters/BiquadFilter.h"
#include "Vorlen/Format/FilterSet/DiracLiveBassControlFilterSet.h"
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOEqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXRawFilterSet.h"
#include "Vorlen/Format/FilterSet/MultEQXTargetFilterSet.h"
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Support/GoldenFiles.h"

#include "Vorlen/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using namespace TestSupport;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
using Vorlen::Filters::BiquadFilter;
using Vorlen::Filters::BiquadFilterType;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;

const std::vector<ReferenceChannel> layout512 = {FrontLeft, FrontRight, FrontCenter, ScreenLFE,
                                                 SideLeft,  SideRight,  TopFrontLeft, TopFrontRight};
const char* const names[] = {"Front left", "Front right", "Center", "LFE", "Side left", "Side right", "Top front left"};

// Six bands per channel, different gains for every channel; the front right curve has its own
// frequencies, so the front average takes bands from both curves.
SharedCurve Curve(int channel) {
    const double c = channel;
    const double third = channel == 1 ? 100 : 125;
    return std::make_shared<Equalizer>(std::vector<Band>{{20, -3.25 + c * 0.5},
                                                         {63.5, 1.5 - c * 0.25},
                                                         {third, -0.125 * c},
                                                         {1000, 2 - c},
                                                         {8000, -6.5 + c * 0.75},
                                                         {20000, 0.1 * c}},
                                       true);
}

// Level on the centre, delay on the side left (1.5 ms at 48 kHz), inversion on the LFE, and the
// last channel unnamed.
double GainOf(int channel) { return channel == 2 ? -2.5 : 0; }
int DelayOf(int channel) { return channel == 4 ? 72 : 0; }
bool InvertedOf(int channel) { return channel == 3; }
std::optional<std::string> NameOf(int channel) {
    return channel < 7 ? std::optional<std::string>(names[channel]) : std::nullopt;
}

void FillCurves(FilterSet& base) {
    auto& set = dynamic_cast<EqualizerFilterSet&>(base);
    for (int i = 0; i < set.ChannelCount(); ++i) {
        set.SetupChannel(i, Curve(i), GainOf(i), DelayOf(i), InvertedOf(i), NameOf(i));
    }
}

void FillMultiCurves(FilterSet& base) {
    auto& set = dynamic_cast<MultiCurveFilterSet&>(base);
    set.SetPostfix(" correction");
    for (int i = 0; i < set.ChannelCount(); ++i) {
        std::vector<AdditionalCurve> additional;
        if (i % 2 == 0) {
            additional.emplace_back(Curve(i + 1)->Clone(), " nearfield");
            additional.emplace_back(Curve(i + 2)->Clone(), " MLP");
        }
        if (i == 5) {
            // Only additional curves.
            set.SetupChannel(i, {{Curve(0)->Clone(), " room curve"}});
        } else {
            set.SetupChannel(i, Curve(i), additional, GainOf(i), DelayOf(i), InvertedOf(i), NameOf(i));
        }
    }
}

std::unique_ptr<BiquadFilter> Make(BiquadFilterType type, double frequency, double q, double gain) {
    return BiquadFilter::Create(type, 48000, frequency, q, gain);
}

void FillFilters(FilterSet& base) {
    auto& set = dynamic_cast<IIRFilterSet&>(base);
    for (int i = 0; i < set.ChannelCount(); ++i) {
        auto filters = std::make_shared<BiquadFilterList>();
        if (i == 0) {
            // Every filter type with a MultEQ-X code.
            filters->push_back(Make(BiquadFilterType::Highpass, 25, 0.7071067811865475, 0));
            filters->push_back(Make(BiquadFilterType::LowShelf, 105.5, 0.9, 3.25));
            filters->push_back(Make(BiquadFilterType::PeakingEQ, 63.5, 4.2, -3.2));
            filters->push_back(Make(BiquadFilterType::HighShelf, 8000, 0.75, -1.5));
            filters->push_back(Make(BiquadFilterType::Lowpass, 19000, 0.5, 0));
        } else if (i != 5) {
            // The side right channel has no filters.
            for (int k = 0; k <= i % 3; ++k) {
                filters->push_back(Make(BiquadFilterType::PeakingEQ, 40 * (k + 1) * (i + 1) + 0.25, 1 + 0.35 * k + 0.1 * i,
                                        -6 + 1.125 * k + 0.5 * i));
            }
        }
        set.SetupChannel(i, filters, GainOf(i), DelayOf(i), InvertedOf(i), NameOf(i));
    }
}

// Identifiers that stand out in the files and stay the same from run to run.
MultEQXFilterSet::GuidSource FixedGuids() {
    auto next = std::make_shared<int>(0);
    return [next] {
        const std::string number = std::to_string(++*next);
        return "00000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number;
    };
}

struct Format {
    const char* folder;
    const char* mainFile;
    std::function<std::unique_ptr<FilterSet>(const std::vector<ReferenceChannel>&)> make;
    std::function<void(FilterSet&)> fill;
};

std::vector<Format> Formats() {
    return {
        {"generic", "Room.txt",
         [](const auto& positions) {
             auto set = std::make_unique<EqualizerFilterSet>(positions, 48000);
             set->SetOptionalHeader("Room correction");
             return set;
         },
         FillCurves},
        {"equalizerapo", "config.txt",
         [](const auto& positions) {
             auto set = std::make_unique<EqualizerAPOEqualizerFilterSet>(positions, 48000);
             set->prepend = std::vector<std::string>{"# Room correction", "Preamp: -6 dB"};
             set->append = std::vector<std::string>{"# End of room correction"};
             return set;
         },
         FillCurves},
        {"multicurve", "Room.txt", [](const auto& positions) { return std::make_unique<MultiCurveFilterSet>(positions, 48000); }, FillMultiCurves},
        {"dirac", "Dirac.txt",
         [](const auto& positions) {
             auto set = std::make_unique<DiracLiveFilterSet>(positions, 48000);
             set->SetOptionalHeader("Room correction");
             return set;
         },
         FillCurves},
        {"diracbasscontrol", "Dirac.txt", [](const auto& positions) { return std::make_unique<DiracLiveBassControlFilterSet>(positions, 48000); },
         FillCurves},
        {"diracbasscontrolcombined", "Dirac.txt",
         [](const auto& positions) {
             auto set = std::make_unique<DiracLiveBassControlFilterSet>(positions, 48000);
             set->SetCombineHeights(true);
             return set;
         },
         FillCurves},
        {"multeqxtarget", "MultEQ-X.txt", [](const auto& positions) { return std::make_unique<MultEQXTargetFilterSet>(positions, 48000); },
         FillCurves},
        {"multeqxraw", "MultEQ-X.txt", [](const auto& positions) { return std::make_unique<MultEQXRawFilterSet>(positions, 48000); }, FillFilters},
        {"multeqx", "Room.mqx", [](const auto& positions) { return std::make_unique<MultEQXFilterSet>(positions, 48000, FixedGuids()); },
         FillFilters},
    };
}

TEST(CurveFormatsGolden, FixtureSetInEveryFormatAndCulture) {
    const auto formats = Formats();
    const std::filesystem::path root = std::filesystem::path(LANTERNFIG_GOLDEN_DIR) / "curves";
    const std::pair<const char*, Culture> cultures[] = {{"invariant", Culture::Invariant()}, {"comma", Comma()}};
    for (const Format& format : formats) {
        for (const auto& [cultureName, culture] : cultures) {
            SCOPED_TRACE(std::string(format.folder) + " " + cultureName);
            CurrentCulture scope(culture);
            auto set = format.make(layout512);
            format.fill(*set);
            MemoryExportSink sink;
            set->Export(std::filesystem::path("export") / format.mainFile, sink);
            FileMap files;
            for (const auto& path : sink.Paths()) {
                ASSERT_EQ(path.parent_path(), "export") << "every file goes beside the main file";
                files[path.filename().string()] = sink.Content(path);
            }
            CompareWithGolden(root / format.folder / cultureName, files);
        }
    }
}

// Sets without channels and sets whose positions no format names (a stored value that names no
// position at all included) export in every format under the fallback labels; only the MultEQ-X
// project refuses positions outside its channel table.
TEST(CurveFormatsEdgeCases, NoChannelsAndUnnamedPositions) {
    CurrentCulture scope(Culture::Invariant());
    const std::vector<ReferenceChannel> odd = {Unknown, HearingImpaired, static_cast<ReferenceChannel>(99), WideRight};
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.folder);
        MemoryExportSink none;
        ASSERT_NO_THROW(format.make({})->Export(std::filesystem::path("export") / format.mainFile, none));
        for (const auto& path : none.Paths()) {
            EXPECT_EQ(path.filename(), format.mainFile) << "no channel, no channel file";
        }
        auto set = format.make(odd);
        format.fill(*set);
        MemoryExportSink sink;
        if (std::string(format.folder) == "multeqx") {
            EXPECT_THROW(set->Export(std::filesystem::path("export") / format.mainFile, sink), Vorlen::IOError);
            EXPECT_EQ(sink.Count(), 0u);
        } else {
            ASSERT_NO_THROW(set->Export(std::filesystem::path("export") / format.mainFile, sink));
            EXPECT_GE(sink.Count(), 1u);
        }
    }
}

} // namespace
