// Every IIR export format writes one fixture set (a 5.1.2 layout with several filters per channel,
// one level, one delay, one inverted and one unnamed channel), once under the invariant culture
// and once under a decimal-comma culture, and the files are compared byte for byte with reviewed
// copies in tests/golden/iir/<format>/<culture>/. After an intended change run
// tests/golden/regenerate and review the diff line by line before committing it.
#include "Vorlen/Format/FilterSet/AUNBandEQ.h"
#include "Vorlen/Format/FilterSet/BehringerNXFilterSet.h"
#include "Vorlen/Format/FilterSet/EmotivaFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerAPOIIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MiniDSP2x4FilterSet.h"
#include "Vorlen/Format/FilterSet/MonolithHTP1FilterSet.h"
#include "Vorlen/Format/FilterSet/Multiband31FilterSet.h"
#include "Vorlen/Format/FilterSet/StormAudioFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOLiteFilterSet.h"

#include "FilterSetTestSupport.h"
#include "Support/GoldenFiles.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

using namespace Vorlen::Format::FilterSet;
using namespace FilterSetTest;
using namespace TestSupport;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;
namespace Files = Vorlen::Utilities::Files;

const std::vector<ReferenceChannel> layout512 = {FrontLeft, FrontRight, FrontCenter, ScreenLFE,
                                                 SideLeft,  SideRight,  TopFrontLeft, TopFrontRight};

// Fills the fixture into a set of any IIR format, with filters designed at the set's rate.
void Fill(IIRFilterSet& set) {
    const int rate = set.SampleRate();
    // Front left: seven filters, so the two-block miniDSP files split them 5 + 2.
    set.SetupChannel(0,
                     Peaks(rate, {{63.5, 4.2, -3.2}, {99.99, 0.1, 2.675}, {100, 0.7071067811865475, -1.5},
                                  {250.45, 2.5, -6.25}, {999.96, 1.23, 0.5}, {1234.5, 12, -2.125}, {16000, 0.9, 1}}),
                     "Front left");
    set.SetupChannel(1, Peaks(rate, {{45, 5, -4}, {180, 1.5, 1.5}, {3150, 3.3, -0.05}}), "Front right");
    // The one channel level.
    set.SetupChannel(2, Peaks(rate, {{120, 2, -3}, {2000.4, 0.75, 2}}), -2.5, 0, false, "Center");
    // The one inverted channel.
    set.SetupChannel(3, Peaks(rate, {{25.3, 6, -8}, {38, 4.375, -4.5}, {55.55, 10.08, 3}, {79.5, 8, -1.25}}), 0, 0, true,
                     "LFE");
    // The one delay: 1.5 ms at any rate (72 samples at 48 kHz).
    set.SetupChannel(4, Peaks(rate, {{70, 4.125, -3.5}}), 0, rate * 3 / 2000, false, "Side left");
    set.SetupChannel(5, Peaks(rate, {}), "Side right");
    // More filters than most formats have slots.
    auto many = std::make_shared<BiquadFilterList>();
    for (int i = 0; i < 17; ++i) {
        many->push_back(std::make_unique<Vorlen::Filters::PeakingEQ>(rate, 30 * std::pow(1.35, i), 1 + 0.35 * i, 0.75 * i - 6));
    }
    set.SetupChannel(6, many, "Top front left");
    // The one unnamed channel.
    set.SetupChannel(7, Peaks(rate, {{440, 1.1, -0.5}, {8000, 2.2, 1.25}}));
}

struct Format {
    const char* folder;
    const char* mainFile;
    std::function<std::unique_ptr<IIRFilterSet>(const std::vector<ReferenceChannel>&)> make;
    // Extra texts that are not files of Export(path): (file name, text).
    std::function<std::vector<std::pair<std::string, std::string>>(IIRFilterSet&)> texts;
};

std::vector<Format> Formats() {
    auto none = [](IIRFilterSet&) { return std::vector<std::pair<std::string, std::string>>{}; };
    return {
        {"generic", "Room.txt", [](const auto& positions) { return std::make_unique<IIRFilterSet>(positions, 48000); },
         [](IIRFilterSet& set) {
             return std::vector<std::pair<std::string, std::string>>{{"summary full.txt", set.ExportText(false)},
                                                                     {"summary gains.txt", set.ExportText(true)}};
         }},
        {"aunbandeq", "AU N-Band EQ.txt", [](const auto& positions) { return std::make_unique<AUNBandEQ>(positions, 48000); }, none},
        {"equalizerapo", "config.txt",
         [](const auto& positions) {
             return std::make_unique<EqualizerAPOIIRFilterSet>(positions, 48000, std::vector<std::string>{"# Room correction"});
         },
         none},
        {"ypao", "YPAO.txt", [](const auto& positions) { return std::make_unique<YPAOFilterSet>(positions, 48000); }, none},
        {"multiband31", "31-band EQ.txt", [](const auto& positions) { return std::make_unique<Multiband31FilterSet>(positions, 48000); }, none},
        {"ypaolite", "YPAO fixed.txt", [](const auto& positions) { return std::make_unique<YPAOLiteFilterSet>(positions, 48000); }, none},
        {"minidsp-2x4", "Room.txt", [](const auto& positions) { return std::make_unique<MiniDSP2x4FilterSet>(positions); }, none},
        {"minidsp-2x4-lite", "Room.txt", [](const auto& positions) { return std::make_unique<MiniDSP2x4FilterSetLite>(positions); }, none},
        {"minidsp-2x4-hd", "Room.txt", [](const auto& positions) { return std::make_unique<MiniDSP2x4HDFilterSet>(positions); }, none},
        {"minidsp-2x4-hd-lite", "Room.txt", [](const auto& positions) { return std::make_unique<MiniDSP2x4HDFilterSetLite>(positions); }, none},
        {"minidsp-ddrc88a", "Room.txt", [](const auto& positions) { return std::make_unique<MiniDSPDDRC88AFilterSet>(positions); }, none},
        {"emotiva", "Room.emo", [](const auto& positions) { return std::make_unique<EmotivaFilterSet>(positions, 48000); }, none},
        {"htp1", "HTP-1.json", [](const auto& positions) { return std::make_unique<MonolithHTP1FilterSet>(positions, 48000); }, none},
        {"stormaudio", "Room.txt", [](const auto& positions) { return std::make_unique<StormAudioFilterSet>(positions, 48000); }, none},
        {"behringernx", "Room.nxp", [](const auto& positions) { return std::make_unique<BehringerNXFilterSet>(positions, 48000); }, none},
    };
}

TEST(IIRFormatsGolden, FixtureSetInEveryFormatAndCulture) {
    const std::filesystem::path root = std::filesystem::path(LANTERNFIG_GOLDEN_DIR) / "iir";
    const std::pair<const char*, Culture> cultures[] = {{"invariant", Culture::Invariant()}, {"comma", Comma()}};
    for (const Format& format : Formats()) {
        for (const auto& [cultureName, culture] : cultures) {
            SCOPED_TRACE(std::string(format.folder) + " " + cultureName);
            CurrentCulture scope(culture);
            auto set = format.make(layout512);
            Fill(*set);
            MemoryExportSink sink;
            set->Export(std::filesystem::path("export") / format.mainFile, sink);
            std::map<std::string, std::string> files;
            for (const auto& path : sink.Paths()) {
                ASSERT_EQ(path.parent_path(), "export") << "every file goes beside the main file";
                files[path.filename().string()] = sink.Content(path);
            }
            for (auto& [name, text] : format.texts(*set)) {
                files[name] = text;
            }
            CompareWithGolden(root / format.folder / cultureName, files);
        }
    }
}

// Sets without channels, and sets whose positions no format names (a stored value that names no
// position at all included), export in every format under the fallback labels.
TEST(IIRFormatsEdgeCases, NoChannelsAndUnnamedPositions) {
    CurrentCulture scope(Culture::Invariant());
    const std::vector<ReferenceChannel> odd = {Unknown, HearingImpaired, static_cast<ReferenceChannel>(99), WideRight};
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.folder);
        MemoryExportSink none;
        auto empty = format.make({});
        ASSERT_NO_THROW(empty->Export(std::filesystem::path("export") / format.mainFile, none));
        for (const auto& path : none.Paths()) {
            EXPECT_EQ(path.filename(), format.mainFile) << "no channel, no channel file";
        }

        auto set = format.make(odd);
        for (int i = 0; i < set->ChannelCount(); ++i) {
            set->SetupChannel(i, Peaks(set->SampleRate(), {{100, 1, -1}}), 1, 0, false, std::nullopt);
        }
        MemoryExportSink sink;
        ASSERT_NO_THROW(set->Export(std::filesystem::path("export") / format.mainFile, sink));
        EXPECT_GE(sink.Count(), 1u);
    }
}

TEST(IIRFormatsEdgeCases, CreateMakesTheSameClassesAsTheGoldenFixtures) {
    // The factory and the golden fixtures must not drift apart: every target of this family
    // writes the same files as the class the golden test uses.
    const std::pair<FilterSetTarget, const char*> targets[] = {
        {FilterSetTarget::Generic, "generic"},         {FilterSetTarget::AUNBandEQ, "aunbandeq"},
        {FilterSetTarget::YPAO, "ypao"},               {FilterSetTarget::MiniDSP2x4Advanced, "minidsp-2x4"},
        {FilterSetTarget::MiniDSP2x4HD, "minidsp-2x4-hd"}, {FilterSetTarget::MiniDSPDDRC88A, "minidsp-ddrc88a"},
        {FilterSetTarget::Emotiva, "emotiva"},         {FilterSetTarget::BehringerNX, "behringernx"},
        {FilterSetTarget::StormAudio, "stormaudio"},   {FilterSetTarget::MonolithHTP1, "htp1"},
        {FilterSetTarget::Multiband31, "multiband31"}, {FilterSetTarget::YPAOLite, "ypaolite"},
    };
    CurrentCulture scope(Culture::Invariant());
    const auto formats = Formats();
    for (const auto& [target, folder] : targets) {
        SCOPED_TRACE(folder);
        const auto format = std::find_if(formats.begin(), formats.end(),
                                         [&](const Format& f) { return std::string(f.folder) == folder; });
        ASSERT_NE(format, formats.end());
        auto created = FilterSet::Create(target, layout512, 48000);
        auto* iir = dynamic_cast<IIRFilterSet*>(created.get());
        ASSERT_NE(iir, nullptr);
        Fill(*iir);
        auto reference = format->make(layout512);
        Fill(*reference);
        MemoryExportSink a, b;
        iir->Export("Room.txt", a);
        reference->Export("Room.txt", b);
        ASSERT_EQ(a.Paths(), b.Paths());
        for (const auto& path : a.Paths()) {
            EXPECT_EQ(a.Content(path), b.Content(path)) << path;
        }
    }
}

} // namespace
