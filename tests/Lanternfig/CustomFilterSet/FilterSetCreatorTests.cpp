// Filter-set creation from a processed measurement: the export list, the sets of each target, the
// curve every channel receives by mode, and its conversion into the set's form.
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Support/SimulatedGenerators.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"
#include "Vorlen/Format/FilterSet/YPAOLiteFilterSet.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetCurveGeneratorExtensions;
using Lanternfig::TargetDevice;
using Lanternfig::CustomFilterSet::FilterSetCreator;
using Lanternfig::Language::Locale;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::LanternfigTarget;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::FilterSet;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Format::FilterSet::IIRFilterSet;
using Vorlen::Format::FilterSet::MultibandPEQFilterSet;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
using namespace TestSupport;

using T = FilterSetTarget;
using L = LanternfigTarget;

// The mode appears as its integer value, so a failure inside the sweep over targets and modes
// names both the target and the mode it came from.
std::string Describe(const TargetDevice& target, FilterGenerationMode mode) {
    return target.ToString() + " in mode " + std::to_string(static_cast<int>(mode));
}

// The export list of a calibrated measurement, in the order the application offers it.
const std::vector<TargetDevice>& CorrectionTargets() {
    // Built once, on the first call, and returned by reference afterwards. ExpectedTargets relies
    // on that: its begin() and end() come from two separate calls and must belong to the same
    // vector.
    static const std::vector<TargetDevice> targets = {
        {T::Generic, L::None, false},
        {T::GenericConvolution, L::None, false},
        {T::Generic, L::Multiband10, false, true},
        {T::Multiband31, L::None, false, true},
        {T::AUNBandEQ, L::None, false, true},
        {T::BehringerNX, L::None, false},
        {T::CamillaDSP, L::None, false},
        {T::Emotiva, L::None, false},
        {T::EqualizerAPO_EQ, L::None, false},
        {T::MiniDSP2x4Advanced, L::None, false},
        {T::MiniDSP2x4AdvancedLite, L::None, false},
        {T::MiniDSP2x4HD, L::None, false},
        {T::MiniDSP2x4HDLite, L::None, false},
        {T::MiniDSPDDRC88A, L::None, false},
        {T::StormAudio, L::MonolithHTP1, false},
        {T::MultEQXRaw, L::None, false},
        {T::MultEQXTarget, L::None, false},
        {T::StormAudio, L::None, false},
        {T::Generic, L::Trinnov, false, true},
        {T::YPAO, L::None, false, true},
        {T::YPAOLite, L::None, false, true},
    };
    return targets;
}

// Builds the expected list in its fixed order: three Dirac entries, the correction targets, the
// two analysis exports, then the measurement file. Without corrections and unsaved that is 5
// entries; corrections add 21 and a saved measurement adds 1, so the longest list has 27.
std::vector<TargetDevice> ExpectedTargets(bool corrections, bool saved) {
    std::vector<TargetDevice> targets = {
        {T::DiracLive, L::None, true},
        {T::DiracLiveBassControlCombined, L::None, true},
        {T::DiracLiveBassControl, L::None, true},
    };
    if (corrections) {
        // The corrections go in here, before the analysis exports are appended, because the lists
        // are compared element by element and a changed order fails as much as a missing target.
        targets.insert(targets.end(), CorrectionTargets().begin(), CorrectionTargets().end());
    }
    targets.emplace_back(T::Generic, L::MeasurementData, false);
    targets.emplace_back(T::Generic, L::SpeakerResponse, false);
    if (saved) {
        targets.emplace_back(T::Generic, L::LFM, false);
    }
    return targets;
}

// Runs the creator over combinations of calibration, saved state and force. Corrections are
// expected when the first channel is calibrated or the caller forces them; the saved flag has no
// influence on them and only adds the LFM entry at the end.
TEST(FilterSetCreatorTest, OffersTheTargetsTheMeasurementSupports) {
    auto calibrated = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    auto uncalibrated = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    for (TargetCurveGenerator& g : uncalibrated) {
        g.SetCalibrated(false);
    }
    // An uncalibrated first channel decides, whatever the others say.
    auto mixed = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    mixed[0].SetCalibrated(false);
    // The curves are held by pointer, so several cases can share one measurement. The corrections
    // field is the expected outcome, while saved and force are inputs to the creator.
    struct Case {
        const char* what;
        std::vector<TargetCurveGenerator>* curves;
        bool saved;
        bool force;
        bool corrections;
    } cases[] = {
        {"uncalibrated, unsaved", &uncalibrated, false, false, false},
        {"uncalibrated, saved", &uncalibrated, true, false, false},
        {"first channel uncalibrated", &mixed, false, false, false},
        {"uncalibrated, forced", &uncalibrated, false, true, true},
        {"calibrated, unsaved", &calibrated, false, false, true},
        {"calibrated, saved", &calibrated, true, false, true},
    };
    for (const Case& c : cases) {
        FilterSetCreator creator(*c.curves, c.saved, c.force);
        EXPECT_EQ(creator.Targets(), ExpectedTargets(c.corrections, c.saved)) << c.what;
    }
    // With no channels there is no first one to ask about calibration. The creator has to handle
    // the empty list and offer the same 5 targets as for an uncalibrated, unsaved measurement.
    std::vector<TargetCurveGenerator> none;
    EXPECT_EQ(FilterSetCreator(none, false, false).Targets(), ExpectedTargets(false, false));
}

class CreatorFixture : public ::testing::Test {
protected:
    // The tests pass this to the creator explicitly. It is a reference to the one active locale,
    // so a new fixture object for each test does not create another set of texts.
    const Locale& english = Locale::Active();
};

// The LFM entry is in the export list but stands for the measurement file, so asking for a filter
// set has to fail with std::out_of_range. Code that walks over Targets() must skip it, as the
// sweep at the end does.
TEST_F(CreatorFixture, MeasurementFileTargetHasNoSet) {
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    FilterSetCreator creator(curves, true, false);
    // A try block is used instead of EXPECT_THROW because the message is checked too: it must
    // contain both the word "target" and the explanation. An exception of another type passes this
    // handler and GoogleTest reports it as a failure.
    try {
        creator.CreateFilterSet({T::Generic, L::LFM, false}, FilterGenerationMode::PerChannel, english);
        FAIL() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("target"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("LFMs shouldn't use filter sets."), std::string::npos);
    }
}

// Covers the two ways a set gets its channels: from the measurement, in measured order, or from
// the standard layout for the same number of channels. It also checks which sample rate the set
// ends up with.
TEST_F(CreatorFixture, SetsArePlacedAtTheMeasuredChannels) {
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontCenter,
                                    ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE});
    FilterSetCreator creator(curves, false, false);
    // Collects the reference positions in the set's own channel order, so the comparisons below
    // check the order as well as the membership.
    auto positions = [](const FilterSet& set) {
        std::vector<ReferenceChannel> result;
        for (const auto& channel : set.Channels()) {
            result.push_back(channel->reference);
        }
        return result;
    };
    const std::vector<ReferenceChannel> measured = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontCenter,
                                                    ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE};
    // Global mode still gives this set one record for each of the four measured channels. Only
    // self-calibrating targets are expected to shrink to a single channel in that mode, see
    // ExpectedNames.
    auto emotiva = creator.CreateFilterSet({T::Emotiva, L::None, false}, FilterGenerationMode::Global, english);
    EXPECT_EQ(positions(*emotiva), measured);
    EXPECT_EQ(emotiva->SampleRate(), 48000);
    // The MiniDSP 2x4 processors run at 96 kHz whatever is asked.
    EXPECT_EQ(creator.CreateFilterSet({T::MiniDSP2x4HD, L::None, false}, FilterGenerationMode::Global, english)
                  ->SampleRate(),
              96000);
    // The fixed-band targets of the application use the standard order of the channel count.
    auto tenBand = creator.CreateFilterSet({T::Generic, L::Multiband10, false, true}, FilterGenerationMode::PerChannel,
                                           english);
    // The expected value depends on the count of 4 alone and not on which four channels were
    // measured, so it is computed from the count and not from the measured list.
    EXPECT_EQ(positions(*tenBand), Vorlen::Channels::ChannelPrototype::GetStandardMatrix(4));
}

TEST_F(CreatorFixture, MonolithTargetIsTheStormAudioLayoutWithoutHeader) {
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    FilterSetCreator creator(curves, false, false);
    auto storm = creator.CreateFilterSet({T::StormAudio, L::None, false}, FilterGenerationMode::PerChannel, english);
    auto monolith =
        creator.CreateFilterSet({T::StormAudio, L::MonolithHTP1, false}, FilterGenerationMode::PerChannel, english);
    // typeid on the dereferenced pointers compares the dynamic types, so both targets must create
    // the very same class. The difference between them is then limited to the optional header
    // checked next.
    EXPECT_EQ(typeid(*storm), typeid(*monolith));
    EXPECT_TRUE(dynamic_cast<IIRFilterSet&>(*storm).Header().has_value());
    EXPECT_FALSE(dynamic_cast<IIRFilterSet&>(*monolith).Header().has_value());

    // The files: the StormAudio labels name them, and no header line says "Equaliser: StormAudio".
    for (bool htp1 : {false, true}) {
        // A new folder for each round keeps the two exports apart. With a shared one, the second
        // listing would also pick up the files of the first, and its header search would find the
        // StormAudio line there.
        TestSupport::TempDir folder;
        creator.Export(folder / "Room.txt", {T::StormAudio, htp1 ? L::MonolithHTP1 : L::None, false},
                       FilterGenerationMode::PerChannel, 6, nullptr, english);
        std::vector<std::string> files;
        bool header = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            files.push_back(entry.path().filename().string());
            // The flag is accumulated over the files of one export: a single file with the line is
            // enough to set it. The StormAudio export therefore needs it in at least one file,
            // while the Monolith export must not have it in any.
            header = header || Vorlen::Utilities::Files::ReadAllText(entry.path()).find("Equaliser: StormAudio") !=
                                   std::string::npos;
        }
        // A directory iterator returns entries in unspecified order, so the names are sorted
        // before they are compared with the fixed list.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"Room LF.txt", "Room RF.txt"})) << htp1;
        EXPECT_EQ(header, !htp1);
    }
}

// The band frequencies the fixed-band application targets write, LFE included.
TEST_F(CreatorFixture, FixedBandTargetsUseTheirNominalFrequencies) {
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight,
                                    ReferenceChannel::FrontCenter, ReferenceChannel::ScreenLFE});
    FilterSetCreator creator(curves, false, false);
    // Two bands at 0 dB make a flat curve over 20 Hz to 20 kHz. The gains are of no interest here,
    // since only the centre frequencies of the calculated filters are read.
    const Equalizer flat(std::vector<Band>{{20, 0}, {20000, 0}}, true);
    struct Case {
        TargetDevice target;
        std::vector<double> frequencies;
    } cases[] = {
        {{T::Generic, L::Multiband10, false, true}, {31, 62, 120, 250, 500, 1000, 2000, 4000, 8000, 16000}},
        {{T::Generic, L::Trinnov, false, true},
         {10,  12,  16,  20,  25,  31,   39,   50,   62,   79,   99,   120,  160,   200,   250,   310,   400,
          500, 630, 790, 1000, 1300, 1600, 2000, 2500, 3200, 4000, 5000, 6300, 7900, 10000, 13000, 16000, 20000}},
    };
    for (const Case& c : cases) {
        auto set = creator.CreateFilterSet(c.target, FilterGenerationMode::PerChannel, english);
        auto& multiband = dynamic_cast<MultibandPEQFilterSet&>(*set);
        // Both kinds of channel are tried against the same list: for these targets the LFE must
        // get the full set of bands, unlike the reduced graphic EQ tested below, which has fewer
        // for it.
        for (bool lfe : {false, true}) {
            std::vector<double> frequencies;
            for (const auto& filter : multiband.CalculateFilters(flat, lfe)) {
                frequencies.push_back(filter.CenterFreq());
            }
            // The vectors are compared exactly, without a tolerance, so a band computed as 62.5 Hz
            // instead of the nominal 62 fails, and so does a missing or an additional band.
            EXPECT_EQ(frequencies, c.frequencies) << c.target.ToString() << (lfe ? " LFE" : "");
        }
    }
}

TEST_F(CreatorFixture, FixedBandSetsFitTheLfeByTheSetsChannelPosition) {
    // The reduced graphic EQ has 7 bands, 2 of them for the LFE.
    Vorlen::Format::FilterSet::YPAOLiteFilterSet set(
        std::vector<ReferenceChannel>{ReferenceChannel::FrontLeft, ReferenceChannel::ScreenLFE}, 48000);
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::ScreenLFE});
    // The call gets only a channel index, so whether the LFE bands apply has to follow from the
    // position the set holds at that index. Index 0 is the front left with 7 filters and index 1
    // is the ScreenLFE with 2.
    FilterSetCreator::ApplyChannelEQ(set, nullptr, 0, curves[0].Filter()->Clone(), "Front Left");
    FilterSetCreator::ApplyChannelEQ(set, nullptr, 1, curves[1].Filter()->Clone(), "LFE");
    EXPECT_EQ(set.GetChannel(0).filters->size(), 7u);
    EXPECT_EQ(set.GetChannel(1).filters->size(), 2u);
    EXPECT_EQ(set.GetChannel(1).name, "LFE");
}

// The generic export fits as many filters as the user asked for, within the user's gain limits
// and rounding, where every other set uses its own.
TEST_F(CreatorFixture, GenericExportFitsWithTheUsersSettings) {
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    // Post-processing is applied to a clone, so the filter held by the generator is not the object
    // that changes. The result is the curve that both cases below fit.
    Equalizer correction = curves[0].Filter()->Clone();
    curves[0].PostProcessFilter(correction, 6);
    // The six identical 0 dB bands are placeholders: their number sets how many filters the user
    // asked for. The limits and the rounding step are then set on the same object, which is passed
    // by pointer as the user's settings.
    PeakingEqualizer generic(Equalizer(std::vector<Band>(6, Band(1000, 0)), true));
    generic.MaxGain = 2;
    generic.MinGain = -4;
    generic.GainPrecision = 0.5;
    // The second half of each row is what the fit must respect. With the user's settings that is 6
    // filters between -4 and 2 dB in steps of 0.5; with a null pointer the set's own values hold,
    // 20 filters within 20 dB either way in steps of 0.0001.
    struct Case {
        const PeakingEqualizer* generic;
        std::size_t bands;
        double minGain;
        double maxGain;
        double precision;
    } cases[] = {
        {&generic, 6, -4, 2, 0.5},
        {nullptr, 20, -20, 20, 0.0001},
    };
    for (const Case& c : cases) {
        IIRFilterSet set(1, 48000);
        // Each case receives its own clone and a new set, so both start from the same correction
        // and the first fit cannot influence the second.
        FilterSetCreator::ApplyChannelEQ(set, c.generic, 0, correction.Clone(), "Front Left");
        const auto& filters = *set.GetChannel(0).filters;
        // At most the slots there are; fewer when the fit repeats its last filter.
        EXPECT_LE(filters.size(), c.bands);
        // The lower bound stops a nearly empty fit from passing: at least 3 of 6 filters, or 10 of
        // 20.
        EXPECT_GE(filters.size(), c.bands / 2);
        bool limited = false;
        for (const auto& filter : filters) {
            EXPECT_LE(filter->Gain(), c.maxGain);
            EXPECT_GE(filter->Gain(), c.minGain);
            // A gain on the rounding grid divides into a whole number of steps: 1.5 dB at a
            // precision of 0.5 gives 3, while 1.3 dB gives 2.6 and fails. The small tolerance only
            // absorbs floating-point error in the division.
            double steps = filter->Gain() / c.precision;
            EXPECT_NEAR(steps, std::round(steps), 1e-6) << filter->Gain();
            limited = limited || filter->Gain() == c.minGain || filter->Gain() == c.maxGain;
        }
        // The simulated room needs more than the user allows somewhere.
        EXPECT_EQ(limited, c.generic != nullptr);
    }
}

// A set that derives straight from FilterSet and holds one plain ChannelData record, so it belongs
// to none of the families whose equalization the creator knows how to convert. The overrides do
// nothing and exist so that the class can be instantiated.
class UnknownFamily : public FilterSet {
public:
    UnknownFamily() : FilterSet(48000) { Initialize<Vorlen::Format::FilterSet::ChannelData>(1); }
    Vorlen::Format::MultichannelWaveform GetConvolutionFilter(int, int) const override { return {}; }

protected:
    void ExportFiles(const std::filesystem::path&, Vorlen::Format::FilterSet::ExportSink&) override {}
};

// A family the conversion does not know must be reported with NotImplementedError. Returning
// quietly would let an export go out with no correction in it.
TEST_F(CreatorFixture, UnknownFamiliesAreNotImplemented) {
    UnknownFamily set;
    EXPECT_THROW(FilterSetCreator::ApplyChannelEQ(set, nullptr, 0, Equalizer(std::vector<Band>{{100, 1}, {1000, 2}}, true), "x"), Vorlen::NotImplementedError);
}

// What a run reported, in order.
struct EventLog {
    // Guards the event list, so Add may be called from several threads without corrupting it. The
    // test reads the list without the lock, after Prepare has returned.
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // The callbacks capture this log by pointer, so the log has to stay alive and in place for as
    // long as the creator may still run.
    void Attach(FilterSetCreator& creator) {
        creator.OnChannelFilteringStarted = [this](int i, int n) {
            Add("filter " + std::to_string(i) + "/" + std::to_string(n));
        };
        creator.OnChannelAlignmentStarted = [this](int i, int n) {
            Add("align " + std::to_string(i) + "/" + std::to_string(n));
        };
        creator.OnFinalizing = [this] { Add("final"); };
    }
};

TEST_F(CreatorFixture, EventsFollowTheChannelsInOrder) {
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE});
    FilterSetCreator creator(curves, false, false);
    EventLog log;
    log.Attach(creator);
    creator.Prepare({T::YPAO, L::None, false, true}, FilterGenerationMode::UnifiedSoundField, 6, nullptr, english);
    // Indices count from 0 while the second number is the total. All channels are filtered before
    // the first is aligned, and finalizing is reported once at the end; any interleaving of the
    // two loops would break this exact sequence.
    EXPECT_EQ(log.events, (std::vector<std::string>{"filter 0/3", "filter 1/3", "filter 2/3", "align 0/3", "align 1/3",
                                                   "align 2/3", "final"}));
}

// The filters of one IIR channel as numbers, to compare sets that hold different list objects.
using FilterValues = std::vector<std::tuple<std::string, double, double, double>>;

// The type name is part of each entry, so two filters of different kinds with equal frequency, Q
// and gain still count as different. A missing filter list gives the same empty result as a list
// with no filters.
FilterValues ValuesOf(const Vorlen::Format::FilterSet::IIRChannelData& channel) {
    FilterValues values;
    if (channel.filters) {
        for (const auto& filter : *channel.filters) {
            values.emplace_back(typeid(*filter).name(), filter->CenterFreq(), filter->Q(), filter->Gain());
        }
    }
    return values;
}

// Two missing curves count as equal, while one missing curve is a fatal failure. That assertion
// leaves only this helper, and it ensures that expected can be dereferenced once actual is known
// to be present.
void ExpectSameCurve(const Equalizer* actual, const Equalizer* expected, const std::string& what) {
    ASSERT_EQ(actual != nullptr, expected != nullptr) << what;
    if (actual) {
        EXPECT_EQ(actual->Bands(), expected->Bands()) << what;
    }
}

// Channel by channel: the same family, names, levels, delays and corrections.
void ExpectSameSet(const FilterSet& actual, const FilterSet& expected, const std::string& what) {
    namespace F = Vorlen::Format::FilterSet;
    // The fatal checks on the family and the channel count come first, because the loop below
    // reads both sets with the same index.
    ASSERT_EQ(typeid(actual), typeid(expected)) << what;
    ASSERT_EQ(actual.ChannelCount(), expected.ChannelCount()) << what;
    for (int i = 0; i < actual.ChannelCount(); ++i) {
        const std::string channel = what + ", channel " + std::to_string(i);
        const auto& a = actual.GetChannel(i);
        const auto& e = expected.GetChannel(i);
        // Once the record types are known to match, a cast that succeeds for the actual record
        // also succeeds for the expected one. This is why the expected side uses reference casts
        // below without a check of its own.
        ASSERT_EQ(typeid(a), typeid(e)) << channel;
        EXPECT_EQ(a.reference, e.reference) << channel;
        EXPECT_EQ(a.name, e.name) << channel;
        EXPECT_EQ(a.delaySamples, e.delaySamples) << channel;
        if (const auto* ai = dynamic_cast<const F::IIRChannelData*>(&a)) {
            const auto& ei = dynamic_cast<const F::IIRChannelData&>(e);
            EXPECT_EQ(ai->gain, ei.gain) << channel;
            EXPECT_EQ(ai->switchPolarity, ei.switchPolarity) << channel;
            EXPECT_EQ(ValuesOf(*ai), ValuesOf(ei)) << channel;
        } else if (const auto* af = dynamic_cast<const F::FIRChannelData*>(&a)) {
            const auto& ef = dynamic_cast<const F::FIRChannelData&>(e);
            ASSERT_TRUE(af->filter && ef.filter) << channel;
            EXPECT_EQ(*af->filter, *ef.filter) << channel;
        } else if (const auto* ac = dynamic_cast<const F::EqualizerChannelData*>(&a)) {
            const auto& ec = dynamic_cast<const F::EqualizerChannelData&>(e);
            EXPECT_EQ(ac->gain, ec.gain) << channel;
            EXPECT_EQ(ac->switchPolarity, ec.switchPolarity) << channel;
            ExpectSameCurve(ac->curve.get(), ec.curve.get(), channel);
            // Checked inside the equalizer branch and not as another alternative after it: a
            // multi-curve record also has a main curve, gain and polarity, which have just been
            // compared, and the additional curves come on top.
            if (const auto* am = dynamic_cast<const F::MultiCurveChannelData*>(&a)) {
                const auto& em = dynamic_cast<const F::MultiCurveChannelData&>(e);
                ASSERT_EQ(am->additionalCurves.has_value(), em.additionalCurves.has_value()) << channel;
                if (am->additionalCurves) {
                    ASSERT_EQ(am->additionalCurves->size(), em.additionalCurves->size()) << channel;
                    for (std::size_t c = 0; c < am->additionalCurves->size(); ++c) {
                        EXPECT_EQ((*am->additionalCurves)[c].second, (*em.additionalCurves)[c].second) << channel;
                        ExpectSameCurve(&(*am->additionalCurves)[c].first, &(*em.additionalCurves)[c].first,
                                        channel + (*em.additionalCurves)[c].second);
                    }
                }
            }
        } else {
            // A record type without a branch here would otherwise pass without its contents being
            // compared. Anyone adding a channel record has to extend this chain.
            ADD_FAILURE() << channel << ": no comparison for this channel record";
        }
    }
}

// Exported sets carry no levels, delays or inverted channels, so no root file is ever written.
void ExpectOnlyEqualisation(const FilterSet& set, const std::string& what) {
    namespace F = Vorlen::Format::FilterSet;
    for (int i = 0; i < set.ChannelCount(); ++i) {
        const std::string channel = what + ", channel " + std::to_string(i);
        EXPECT_EQ(set.GetChannel(i).delaySamples, 0) << channel;
        if (const auto* iir = dynamic_cast<const F::IIRChannelData*>(&set.GetChannel(i))) {
            EXPECT_EQ(iir->gain, 0) << channel;
            EXPECT_FALSE(iir->switchPolarity) << channel;
            ASSERT_TRUE(iir->filters) << channel;
            // Starting at 1 compares each filter with the one before it, so lists with no filter
            // or one filter need no special case. Equal neighbouring frequencies are allowed.
            for (std::size_t f = 1; f < iir->filters->size(); ++f) {
                EXPECT_LE((*iir->filters)[f - 1]->CenterFreq(), (*iir->filters)[f]->CenterFreq())
                    << channel << ": filters not sorted by frequency";
            }
        } else if (const auto* curve = dynamic_cast<const F::EqualizerChannelData*>(&set.GetChannel(i))) {
            EXPECT_EQ(curve->gain, 0) << channel;
            EXPECT_FALSE(curve->switchPolarity) << channel;
        }
    }
    // The root file is where levels, delays and polarities would go, so with all of them at their
    // neutral values the set must return no text for it at all.
    EXPECT_FALSE(set.RootFileText("Room.txt", "txt").has_value()) << what;
}

// Display names and StormAudio labels of the channels the tests measure.
struct ChannelNames {
    ReferenceChannel channel;
    const char* display;
    const char* storm;
};
// ExpectedNames searches this by channel, so the row order does not matter. The 12 rows cover the
// whole 7.1.4 layout; a test that measures another position needs a new row first.
constexpr ChannelNames channelNames[] = {
    {ReferenceChannel::FrontLeft, "Front Left", "LF"},
    {ReferenceChannel::FrontCenter, "Center", "C"},
    {ReferenceChannel::FrontRight, "Front Right", "RF"},
    {ReferenceChannel::SideRight, "Surround Right", "RS"},
    {ReferenceChannel::RearRight, "Surround Back Right", "RB"},
    {ReferenceChannel::RearLeft, "Surround Back Left", "LB"},
    {ReferenceChannel::SideLeft, "Surround Left", "LS"},
    {ReferenceChannel::TopFrontLeft, "Front Height Left", "LFH"},
    {ReferenceChannel::TopFrontRight, "Front Height Right", "RFH"},
    {ReferenceChannel::TopRearRight, "Rear Height Right", "RBH"},
    {ReferenceChannel::TopRearLeft, "Rear Height Left", "LBH"},
    {ReferenceChannel::ScreenLFE, "LFE", "SUB1"},
};

// Derives the names from the measurement and the target alone, independently of the set under
// test. The result has one entry per channel in measured order, apart from the single global
// channel and the additional room average.
std::vector<std::optional<std::string>> ExpectedNames(const std::vector<TargetCurveGenerator>& curves,
                                                      const TargetDevice& target, FilterGenerationMode mode) {
    // A self-calibrating target in Global mode receives one curve for the entire system, so the 12
    // measured channels shrink to this single name.
    if (target.selfCalibrating && mode == FilterGenerationMode::Global) {
        return {"Global Target"};
    }
    std::vector<std::optional<std::string>> names;
    for (const TargetCurveGenerator& generator : curves) {
        const ChannelNames* known = nullptr;
        for (const ChannelNames& entry : channelNames) {
            if (entry.channel == generator.Channel()) {
                known = &entry;
            }
        }
        // A position missing from the table is reported here. The empty return also makes the
        // caller's comparison fail, so the gap cannot go unnoticed.
        if (!known) {
            ADD_FAILURE() << "no expected name for a channel";
            return {};
        }
        if (target.device == T::StormAudio) {
            // The application's StormAudio-based targets use the labels; the plain StormAudio set
            // names every standard position itself.
            names.push_back(target.lfTarget == L::None ? std::nullopt : std::optional<std::string>(known->storm));
        } else {
            names.push_back(known->display);
        }
    }
    // The measurement export has one channel more than the measurement, placed after the others:
    // 12 measured channels give 13 names.
    if (target.lfTarget == L::MeasurementData) {
        names.push_back("Room average");
    }
    return names;
}

// The names stay optional, so a channel that was never named remains distinct from one with an
// empty name. The plain StormAudio set depends on this difference.
std::vector<std::optional<std::string>> NamesOf(const FilterSet& set) {
    std::vector<std::optional<std::string>> names;
    for (const auto& channel : set.Channels()) {
        names.push_back(channel->name);
    }
    return names;
}

// The headroom is measured for corrections only and written, when asked, where the format has a
// place: then every channel carries minus the overall headroom, and nothing else changes.
TEST_F(CreatorFixture, HeadroomOfCorrectionsIsReportedAndWrittenWhenAsked) {
    namespace F = Vorlen::Format::FilterSet;
    auto curves = ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE});
    FilterSetCreator creator(curves, true, false);
    const auto mode = FilterGenerationMode::PerChannel;
    EXPECT_FALSE(creator.LastHeadroom()) << "nothing prepared yet";
    // Both kinds of export that do not correct anything are prepared with the same creator, and
    // neither may leave a headroom report behind.
    for (const TargetDevice& target : {TargetDevice(T::DiracLive, L::None, true), TargetDevice(T::Generic, L::MeasurementData, false)}) {
        creator.Prepare(target, mode, 6, nullptr, english);
        EXPECT_FALSE(creator.LastHeadroom()) << target.ToString() << ": not a correction";
    }

    const TargetDevice graphic(T::EqualizerAPO_EQ, L::None, false);
    std::unique_ptr<FilterSet> plain = creator.Prepare(graphic, mode, 6, nullptr, english);
    ASSERT_TRUE(creator.LastHeadroom());
    // Copied by value because the creator is used again below, and the later assertions still need
    // the figures of this first run.
    const F::HeadroomReport report = *creator.LastHeadroom();
    EXPECT_TRUE(report.formatHasPlace);
    EXPECT_FALSE(report.written);
    ASSERT_EQ(report.channels.size(), 3u);
    // The largest band gain of the curve each channel of the file holds; post-processing caps the
    // corrections at 6 dB.
    for (int i = 0; i < 3; ++i) {
        const auto& record = dynamic_cast<const F::EqualizerChannelData&>(plain->GetChannel(i));
        // The start value lies far below any real gain, so a channel whose bands are all negative
        // still yields its true maximum. Starting from 0 would hide that case.
        double largest = -1e9;
        for (const Band& band : record.curve->Bands()) {
            largest = std::max(largest, band.Gain);
        }
        ASSERT_TRUE(report.channels[static_cast<std::size_t>(i)].peakGain) << i;
        EXPECT_EQ(*report.channels[static_cast<std::size_t>(i)].peakGain, largest) << i;
        EXPECT_LE(largest, 6) << i;
        EXPECT_EQ(record.gain, 0) << i;
    }
    // Without a positive headroom, the gains checked below would be 0 whether or not they had been
    // written, and the comparison would prove nothing.
    ASSERT_GT(report.Needed(), 0);

    creator.SetWriteHeadroom(true);
    std::unique_ptr<FilterSet> written = creator.Prepare(graphic, mode, 6, nullptr, english);
    EXPECT_TRUE(creator.LastHeadroom()->written);
    for (int i = 0; i < written->ChannelCount(); ++i) {
        const auto& record = dynamic_cast<const F::EqualizerChannelData&>(written->GetChannel(i));
        // All channels must carry the same offset, taken from the first run, and not one based on
        // their own peak; this keeps the balance between them. The curves themselves must equal
        // those of the plain export.
        EXPECT_EQ(record.gain, -report.Needed()) << i;
        EXPECT_EQ(record.curve->Bands(), dynamic_cast<const F::EqualizerChannelData&>(plain->GetChannel(i)).curve->Bands()) << i;
    }
    // The request to write the headroom is still active here. A format without a place for it must
    // still have it measured and reported, but not marked as written, and the set must stay free
    // of levels.
    std::unique_ptr<FilterSet> emotiva = creator.Prepare({T::Emotiva, L::None, false}, mode, 6, nullptr, english);
    ASSERT_TRUE(creator.LastHeadroom());
    EXPECT_FALSE(creator.LastHeadroom()->formatHasPlace);
    EXPECT_FALSE(creator.LastHeadroom()->written);
    ExpectOnlyEqualisation(*emotiva, "Emotiva with the headroom asked for");
}

class EveryTargetTest : public ::testing::TestWithParam<FilterGenerationMode> {};

// The sanitizers slow the fits down several times over; their build sweeps the 7.1.4 measurement
// in the default mode only (both channel loops and the unified step run in it); the golden tests
// of the 5.1 measurement still cover every mode there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
// GCC defines the macros tested above when it builds with the address or thread sanitizer. A
// constant is used so that the test body is compiled in both kinds of build and the skip is
// decided at run time.
constexpr bool sanitized = false;
#endif

// Every target of a 7.1.4 measurement in each mode: the channels carry the expected names, no
// level, delay or polarity is set, and the channels prepared on worker threads equal those
// prepared in order. What each set holds is compared with reviewed files of a 5.1 measurement in
// FilterSetCreatorGoldenTests.cpp. The slowest tests of the suite (CTest label "slow").
TEST_P(EveryTargetTest, A714Measurement) {
    const FilterGenerationMode mode = GetParam();
    if (sanitized && mode != FilterGenerationMode::UnifiedSoundField) {
        GTEST_SKIP() << "swept in the ordinary build";
    }
    auto curves = ProcessedLocally(LayoutChannels("7.1.4"), 3);
    // 7.1.4 means 7 + 1 + 4 channels. The check is fatal because a wrong layout would turn every
    // later comparison into noise.
    ASSERT_EQ(curves.size(), 12u);
    const double allowedPeak = 6;
    FilterSetCreator creator(curves, true, false);
    for (const TargetDevice& target : creator.Targets()) {
        // The creator was told that the measurement is saved, so its list includes the measurement
        // file, for which creating a filter set throws.
        if (target.lfTarget == L::LFM) {
            continue;
        }
        std::string what = Describe(target, mode);
        std::unique_ptr<FilterSet> sequential = creator.Prepare(target, mode, allowedPeak, nullptr, Locale::Active(), false);
        std::unique_ptr<FilterSet> parallel = creator.Prepare(target, mode, allowedPeak, nullptr, Locale::Active(), true, 4);
        // The sequential result is the reference. Names and neutral levels are then checked on it
        // alone, since the parallel set has just been compared with it channel by channel.
        ExpectSameSet(*parallel, *sequential, what + ", parallel");
        EXPECT_EQ(NamesOf(*sequential), ExpectedNames(curves, target, mode)) << what;
        ExpectOnlyEqualisation(*sequential, what);
    }
}

// GoogleTest accepts only unique parameter names made of letters, digits and underscores, so the
// text of each mode has to meet that rule. The names also make it possible to select a single mode
// with a test filter.
INSTANTIATE_TEST_SUITE_P(Modes, EveryTargetTest,
                         ::testing::Values(FilterGenerationMode::PerChannel, FilterGenerationMode::Global,
                                           FilterGenerationMode::UnifiedSoundField),
                         [](const auto& info) { return Lanternfig::Process::ToString(info.param); });

} // namespace
