// Filter-set creation against an oracle that does not come from the code under test: one fixed
// simulated 5.1 measurement (seed 1, room curves and filters computed locally) is exported to
// every target the application offers, in each filter generation mode, and the files are compared
// with reviewed copies in tests/golden/filtersets/<target>/<mode>/. Manual targets keep the text
// the user is shown (manual.txt); a WAVE file is kept as a readable summary (<file>.wav.txt: its
// format as libsndfile reads it, the first samples, the energy per stretch of the response and a
// hash of every byte), since the responses themselves are 256 KiB each.
//
// Beside the comparison, each case checks what needs no oracle: the file names, the number of
// filters or bands and the gain limits of every channel, and the sample rate, with the values of
// the formats' own definitions written out below.
//
// After an intended change run tests/golden/regenerate and review the diff before committing it.
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Support/GoldenFiles.h"
#include "Support/SimulatedGenerators.h"
#include "Support/TempDir.h"
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MultiCurveFilterSet.h"
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"
#include "Vorlen/Utilities/Culture.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetDevice;
using Lanternfig::CustomFilterSet::FilterSetCreator;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::LanternfigTarget;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::FilterSet;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
namespace F = Vorlen::Format::FilterSet;

using T = FilterSetTarget;
using L = LanternfigTarget;
using Files = std::vector<std::string>;

// The channels of the 5.1 layout in measurement order (front left, centre, front right, surround
// right, surround left, LFE), by the names the files carry: the English display names, and the
// labels of the StormAudio layout and of Emotiva's speaker files.
const std::vector<std::string> displayNames = {"Front Left",     "Center",        "Front Right",
                                               "Surround Right", "Surround Left", "LFE"};
const std::vector<std::string> stormAudioNames = {"LF", "C", "RF", "RS", "LS", "SUB1"};
const std::vector<std::string> stormAudioLabels = {"LF", "CF", "RF", "RS", "LS", "SUB"};
const std::vector<std::string> emotivaLabels = {"leftFront",     "center",       "rightFront",
                                                "rightSurround", "leftSurround", "centerSubwoofer"};
constexpr int lfeIndex = 5;

// "Room <label><suffix>" for every label.
Files PerChannel(const std::vector<std::string>& labels, const std::string& suffix) {
    Files files;
    for (const std::string& label : labels) {
        files.push_back("Room " + label + suffix);
    }
    return files;
}

Files Joined(std::initializer_list<Files> parts) {
    Files files;
    for (const Files& part : parts) {
        files.insert(files.end(), part.begin(), part.end());
    }
    return files;
}

// How the correction of a channel is held, with the limits the format declares.
enum class Kind {
    FreeBands,   // fitted peaking filters: at most `bands`, gains within [minGain, maxGain] in steps of `precision`
    FixedBands,  // one filter per fixed band: `bands` per channel, `lfeBands` for the LFE
    Curve,       // a curve reduced to `bands` bands: every (count / bands)-th point of it is kept
    Impulse,     // an impulse response of `bands` samples
    Analysis,    // the analysis curves; nothing to fit
};

struct Limits {
    Kind kind;
    int bands = 0;
    int lfeBands = 0;
    double minGain = 0;
    double maxGain = 0;
    double precision = 0;
};

Limits FreeBands(int bands, double minGain, double maxGain, double precision) {
    return {Kind::FreeBands, bands, bands, minGain, maxGain, precision};
}
Limits FixedBands(int bands, int lfeBands, double minGain, double maxGain, double precision) {
    return {Kind::FixedBands, bands, lfeBands, minGain, maxGain, precision};
}
Limits CurvePoints(int points) { return {Kind::Curve, points, points}; }

struct GoldenTarget {
    const char* folder;
    TargetDevice target;
    int sampleRate;
    Limits limits;
    // The files of an export in the per-channel and unified modes; self-calibrating targets
    // write one "Global Target" file in the global mode. Empty for manual targets (manual.txt).
    Files files;
};

// The generic target is exported with the settings screen's defaults: at most 10 filters, 2 dB of
// boost (also the allowed peak of its correction curves), 4 dB of cut, gains rounded to 0.5 dB,
// Q up to 20 (the fit starts at half of it).
constexpr int genericBands = 10;
constexpr double genericMaxBoost = 2;
constexpr double genericMaxCut = 4;
constexpr double genericRounding = 0.5;
constexpr double genericMaxQ = 20;
// Every other target: 6 dB.
constexpr double allowedPeak = 6;

const std::vector<GoldenTarget>& GoldenTargets() {
    static const std::vector<GoldenTarget> targets = {
        {"dirac-live", {T::DiracLive, L::None, true}, 48000, CurvePoints(40), PerChannel(displayNames, ".txt")},
        // Fronts and surrounds are averaged by pair; centre and LFE keep their own files.
        {"dirac-live-bass-control", {T::DiracLiveBassControlCombined, L::None, true}, 48000, CurvePoints(40),
         {"Room Fronts.txt", "Room Side Surrounds.txt", "Room Center.txt", "Room LFE.txt"}},
        {"dirac-live-bass-control-ddrc-88a", {T::DiracLiveBassControl, L::None, true}, 48000, CurvePoints(40),
         {"Room Fronts.txt", "Room Side Surrounds.txt", "Room Center.txt", "Room LFE.txt"}},
        {"generic", {T::Generic, L::None, false}, 48000,
         FreeBands(genericBands, -genericMaxCut, genericMaxBoost, genericRounding), PerChannel(displayNames, ".txt")},
        {"convolution-wav", {T::GenericConvolution, L::None, false}, 48000, {Kind::Impulse, 65536},
         PerChannel(displayNames, ".wav")},
        {"10-band", {T::Generic, L::Multiband10, false, true}, 48000, FixedBands(10, 10, -12, 6, 0.01), {}},
        {"31-band", {T::Multiband31, L::None, false, true}, 48000, FixedBands(31, 9, -12, 6, 0.01), {}},
        {"au-n-band-eq", {T::AUNBandEQ, L::None, false, true}, 48000, FreeBands(16, -96, 24, 0.1), {}},
        // One preset per pair of channels in measurement order.
        {"behringer-nx", {T::BehringerNX, L::None, false}, 48000, FreeBands(8, -15, 6, 0.5),
         {"Room Front Left-Center.nxp", "Room Front Right-Surround Right.nxp", "Room Surround Left-LFE.nxp"}},
        {"camilladsp", {T::CamillaDSP, L::None, false}, 48000, {Kind::Impulse, 65536},
         Joined({{"Room.yml"}, PerChannel(displayNames, ".wav")})},
        {"emotiva", {T::Emotiva, L::None, false}, 48000, FreeBands(11, -12, 6, 0.5), PerChannel(emotivaLabels, ".emo")},
        {"equalizer-apo", {T::EqualizerAPO_EQ, L::None, false}, 48000, CurvePoints(120), {"Room.txt"}},
        {"minidsp-2x4-adv-full", {T::MiniDSP2x4Advanced, L::None, false}, 96000, FreeBands(10, -100, 20, 0.01),
         Joined({PerChannel(displayNames, " input.txt"), PerChannel(displayNames, " output.txt")})},
        {"minidsp-2x4-adv-half", {T::MiniDSP2x4AdvancedLite, L::None, false}, 96000, FreeBands(5, -100, 20, 0.01),
         PerChannel(displayNames, ".txt")},
        {"minidsp-2x4-hd-full", {T::MiniDSP2x4HD, L::None, false}, 96000, FreeBands(20, -100, 20, 0.01),
         Joined({PerChannel(displayNames, " input.txt"), PerChannel(displayNames, " output.txt")})},
        {"minidsp-2x4-hd-half", {T::MiniDSP2x4HDLite, L::None, false}, 96000, FreeBands(10, -100, 20, 0.01),
         PerChannel(displayNames, ".txt")},
        {"minidsp-ddrc-88a", {T::MiniDSPDDRC88A, L::None, false}, 48000, FreeBands(10, -100, 20, 0.01),
         PerChannel(displayNames, ".txt")},
        // The StormAudio set and limits, the channels named by the StormAudio labels.
        {"monolith-htp-1", {T::StormAudio, L::MonolithHTP1, false}, 48000, FreeBands(16, -18, 18, 0.5),
         PerChannel(stormAudioNames, ".txt")},
        {"multeq-x-eq", {T::MultEQXRaw, L::None, false}, 48000, FreeBands(10, -12, 6, 0.0001),
         PerChannel(displayNames, ".txt")},
        {"multeq-x-curves", {T::MultEQXTarget, L::None, false}, 48000, CurvePoints(120),
         PerChannel(displayNames, ".txt")},
        // Unnamed channels: the files take the format's own labels.
        {"stormaudio", {T::StormAudio, L::None, false}, 48000, FreeBands(16, -18, 18, 0.5),
         PerChannel(stormAudioLabels, ".txt")},
        {"trinnov", {T::Generic, L::Trinnov, false, true}, 48000, FixedBands(34, 34, -12, 6, 0.01), {}},
        {"ypao-peq", {T::YPAO, L::None, false, true}, 48000, FreeBands(7, -6, 6, 0.5), {}},
        {"ypao-geq", {T::YPAOLite, L::None, false, true}, 48000, FixedBands(7, 2, -6, 6, 0.5), {}},
        // The correction and the three measured curves of every channel, and the room average.
        {"measurement-data", {T::Generic, L::MeasurementData, false}, 48000, {Kind::Analysis},
         Joined({PerChannel(displayNames, " correction.txt"), PerChannel(displayNames, " nearfield.txt"),
                 PerChannel(displayNames, " MLP.txt"), PerChannel(displayNames, " room curve.txt"),
                 {"Room Room average correction.txt"}})},
        // Only the three response curves; the correction is not written.
        {"speaker-response", {T::Generic, L::SpeakerResponse, false}, 48000, {Kind::Analysis},
         Joined({PerChannel(displayNames, " on-axis.txt"), PerChannel(displayNames, " in-room.txt"),
                 PerChannel(displayNames, " in-room directivity index.txt")})},
    };
    return targets;
}

struct GoldenMode {
    const char* folder;
    FilterGenerationMode mode;
};
constexpr GoldenMode goldenModes[] = {
    {"per-channel", FilterGenerationMode::PerChannel},
    {"global", FilterGenerationMode::Global},
    {"unified", FilterGenerationMode::UnifiedSoundField},
};

// The default settings of the generic export's screen, packed as the screen packs them.
PeakingEqualizer GenericSettings() {
    PeakingEqualizer generic(Equalizer(std::vector<Band>(genericBands), true));
    generic.MinGain = -genericMaxCut;
    generic.MaxGain = genericMaxBoost;
    generic.GainPrecision = genericRounding;
    generic.StartQ = genericMaxQ * 0.5;
    return generic;
}

// The shortest text that reads back as the same float.
std::string Shortest(float value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// A WAVE file as reviewable text: what libsndfile (an independent reader) says it is, its first
// samples, the energy of the response by stretches of doubling length and a 64-bit FNV-1a hash of
// every byte, so that no changed bit passes unseen.
std::string WaveSummary(const std::filesystem::path& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) {
        ADD_FAILURE() << "libsndfile cannot read " << file << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t read = sf_readf_float(sound, samples.data(), info.frames);
    sf_close(sound);
    EXPECT_EQ(read, info.frames) << file;

    const bool floatWave = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                           (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::string text = std::string(floatWave ? "WAVE, 32-bit float" : "not a 32-bit float WAVE file") + ", " +
                       std::to_string(info.channels) + " channel(s), " + std::to_string(info.samplerate) + " Hz, " +
                       std::to_string(info.frames) + " frames\n";
    constexpr std::size_t head = 64;
    text += "first " + std::to_string(std::min(head, samples.size())) + " samples:\n";
    for (std::size_t i = 0; i < head && i < samples.size(); ++i) {
        text += Shortest(samples[i]) + "\n";
    }
    text += "energy (sum of squares) of the samples:\n";
    for (std::size_t from = 0, to = head; from < samples.size(); from = to, to *= 2) {
        double energy = 0;
        for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
            energy += static_cast<double>(samples[i]) * samples[i];
        }
        char value[32];
        auto end = std::to_chars(value, value + sizeof value, energy, std::chars_format::general, 9).ptr;
        text += std::to_string(from) + " to " + std::to_string(std::min(to, samples.size()) - 1) + ": " +
                std::string(value, end) + "\n";
    }
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : Vorlen::Utilities::Files::ReadAllText(file)) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    text += std::string("FNV-1a 64 of the file: ") + hex + "\n";
    return text;
}

std::string Describe(const GoldenTarget& target, const GoldenMode& mode) {
    return std::string(target.folder) + " in " + mode.folder;
}

// Whether a gain is a whole number of steps (within what the decimal steps allow in binary).
bool OnGrid(double gain, double step) {
    double steps = gain / step;
    return std::abs(steps - std::round(steps)) < 1e-6;
}

// Filter counts, gains, curve lengths and the sample rate against the format's definition.
void ExpectWithinLimits(const FilterSet& set, const GoldenTarget& golden, const std::string& what) {
    EXPECT_EQ(set.SampleRate(), golden.sampleRate) << what;
    const Limits& limits = golden.limits;
    for (int i = 0; i < set.ChannelCount(); ++i) {
        const std::string channel = what + ", channel " + std::to_string(i);
        const F::ChannelData& record = set.GetChannel(i);
        switch (limits.kind) {
        case Kind::FreeBands:
        case Kind::FixedBands: {
            const auto& iir = dynamic_cast<const F::IIRChannelData&>(record);
            ASSERT_TRUE(iir.filters) << channel;
            const std::size_t count = iir.filters->size();
            if (limits.kind == Kind::FixedBands) {
                EXPECT_EQ(count, static_cast<std::size_t>(record.reference == ReferenceChannel::ScreenLFE ? limits.lfeBands
                                                                                                       : limits.bands))
                    << channel;
            } else {
                EXPECT_GE(count, 1u) << channel;
                EXPECT_LE(count, static_cast<std::size_t>(limits.bands)) << channel;
            }
            for (const auto& filter : *iir.filters) {
                EXPECT_GE(filter->Gain(), limits.minGain) << channel << " at " << filter->CenterFreq() << " Hz";
                EXPECT_LE(filter->Gain(), limits.maxGain) << channel << " at " << filter->CenterFreq() << " Hz";
                EXPECT_TRUE(OnGrid(filter->Gain(), limits.precision))
                    << channel << ": " << filter->Gain() << " dB is not a multiple of " << limits.precision;
                EXPECT_EQ(filter->SampleRate(), golden.sampleRate) << channel;
            }
            break;
        }
        case Kind::Curve: {
            const auto& curve = dynamic_cast<const F::EqualizerChannelData&>(record);
            ASSERT_TRUE(curve.curve) << channel;
            // Keeping every k-th of c points (k = c / n, rounded down) leaves from n to 2n - 1 of them.
            EXPECT_GE(curve.curve->Bands().size(), static_cast<std::size_t>(limits.bands)) << channel;
            EXPECT_LT(curve.curve->Bands().size(), static_cast<std::size_t>(2 * limits.bands)) << channel;
            break;
        }
        case Kind::Impulse: {
            const auto& fir = dynamic_cast<const F::FIRChannelData&>(record);
            ASSERT_TRUE(fir.filter) << channel;
            EXPECT_EQ(fir.filter->size(), static_cast<std::size_t>(limits.bands)) << channel;
            break;
        }
        case Kind::Analysis: break;
        }
    }
}

class FilterSetCreatorGolden : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
protected:
    void SetUp() override { Vorlen::Utilities::Culture::SetCurrent(Vorlen::Utilities::Culture::Invariant()); }
    void TearDown() override { Vorlen::Utilities::Culture::ResetCurrent(); }
};

TEST_P(FilterSetCreatorGolden, FilesOfTheSimulated51Room) {
    const GoldenTarget& golden = GoldenTargets()[std::get<0>(GetParam())];
    const GoldenMode& mode = goldenModes[std::get<1>(GetParam())];
    const std::string what = Describe(golden, mode);

    std::vector<TargetCurveGenerator> curves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels("5.1"), 1);
    ASSERT_EQ(curves.size(), 6u);
    ASSERT_EQ(curves[lfeIndex].Channel(), ReferenceChannel::ScreenLFE);
    FilterSetCreator creator(curves, false, false);
    ASSERT_NE(std::find(creator.Targets().begin(), creator.Targets().end(), golden.target), creator.Targets().end())
        << what << " is not offered";

    const bool generic = golden.target == TargetDevice(T::Generic, L::None, false);
    const PeakingEqualizer settings = GenericSettings();
    // FilterSetCreator::Export in two steps, so that the set can be inspected before it is written.
    std::unique_ptr<FilterSet> set =
        creator.Prepare(golden.target, mode.mode, generic ? genericMaxBoost : allowedPeak, generic ? &settings : nullptr,
                        Lanternfig::Language::Locale::Active());
    ExpectWithinLimits(*set, golden, what);

    TestSupport::FileMap files;
    if (golden.target.manual) {
        auto* iir = dynamic_cast<F::IIRFilterSet*>(set.get());
        ASSERT_NE(iir, nullptr) << what;
        files["manual.txt"] = iir->ExportText();
    } else {
        TestSupport::TempDir folder;
        set->Export(folder / ("Room." + set->FileExtension()));
        Files written;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            written.push_back(name);
            files[name.ends_with(".wav") ? name + ".txt" : name] =
                name.ends_with(".wav") ? WaveSummary(entry.path()) : Vorlen::Utilities::Files::ReadAllText(entry.path());
        }
        Files expected = golden.target.selfCalibrating && mode.mode == FilterGenerationMode::Global
                             ? Files{"Room Global Target.txt"}
                             : golden.files;
        std::sort(written.begin(), written.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected) << what;
    }
    TestSupport::CompareWithGolden(std::filesystem::path(LANTERNFIG_GOLDEN_DIR) / "filtersets" / golden.folder / mode.folder,
                                   files);
}

INSTANTIATE_TEST_SUITE_P(
    EveryTargetAndMode, FilterSetCreatorGolden,
    ::testing::Combine(::testing::Range<std::size_t>(0, GoldenTargets().size()), ::testing::Range<std::size_t>(0, 3)),
    [](const auto& info) {
        std::string name = std::string(GoldenTargets()[std::get<0>(info.param)].folder) + "_" +
                           goldenModes[std::get<1>(info.param)].folder;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Every target of the export list has its golden files: a target added to the list without them
// fails here instead of going unchecked.
TEST(FilterSetCreatorGoldenList, CoversEveryOfferedTarget) {
    std::vector<TargetCurveGenerator> curves = TestSupport::ProcessedLocally(TestSupport::LayoutChannels("5.1"), 1);
    FilterSetCreator creator(curves, true, false);
    for (const TargetDevice& target : creator.Targets()) {
        if (target.lfTarget == L::LFM) {
            continue;  // the measurement file itself, no filter set
        }
        bool covered = std::any_of(GoldenTargets().begin(), GoldenTargets().end(),
                                   [&](const GoldenTarget& golden) { return golden.target == target; });
        EXPECT_TRUE(covered) << target.ToString();
    }
}

} // namespace
