// Several exports of one measurement at once: each gives the archive or text it gives alone.
#include "Lanternfig/Process/ExportBatch.h"

#include "Lanternfig/CustomFilterSet/FitCache.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Support/SimulatedGenerators.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lanternfig::TargetDevice;
using Lanternfig::CustomFilterSet::FilterSetCreator;
using Lanternfig::CustomFilterSet::FitCache;
using Lanternfig::Language::Locale;
using Lanternfig::Process::ExportArchive;
using Lanternfig::Process::ExportBatch;
using Lanternfig::Process::ExportJob;
using Lanternfig::Process::ExportOptions;
using Lanternfig::Process::ExportOutcome;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterSetHandling;
using Lanternfig::Process::IProgressSink;
using Lanternfig::Process::LanternfigTarget;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
using namespace TestSupport;
namespace fs = std::filesystem;

// Needed only for the exports made alone through ExportArchive::Write, as ExportBatch::Run takes
// no sink.
struct NoProgress : IProgressSink {
    void SetProgressText(std::string) override {}
};

class ExportBatchTest : public ::testing::Test {
protected:
    // Both sides of each comparison start from these three channels, and the number of fits
    // expected further down follows from them.
    std::vector<Lanternfig::TargetCurveGenerator> curves =
        ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE});
    TempDir dir;
    NoProgress progress;
};

// Every target of the list, some of them in Global mode too (the one-curve self-calibrating case
// among them), and the generic target with the user's settings: the batch on four workers against each export alone,
// in order, through ExportArchive::Write and the creator's text export.
TEST_F(ExportBatchTest, EveryTargetGivesWhatItsOwnExportGives) {
    fs::path measurement = dir / "Room.lfm";
    // Saved before any job runs, because the measurement file target packs this stored file
    // instead of creating one.
    Lanternfig::MeasurementFile::Save(curves, measurement);
    FilterSetHandling handler(curves, true, true);
    // The job below keeps only a pointer to these settings, so they must outlive the batch and
    // also the later export of the same job alone.
    PeakingEqualizer generic(Equalizer(std::vector<Band>(6), true));
    generic.MinGain = -8;
    generic.MaxGain = 3;
    generic.GainPrecision = 0.25;
    generic.StartQ = 4;

    std::vector<ExportJob> jobs;
    for (FilterGenerationMode mode : {FilterGenerationMode::UnifiedSoundField, FilterGenerationMode::Global}) {
        for (const TargetDevice& target : handler.Targets()) {
            // In Global mode only the targets whose files it changes otherwise than the others'.
            if (mode == FilterGenerationMode::Global && !target.selfCalibrating &&
                target.lfTarget != LanternfigTarget::MeasurementData && target.device != FilterSetTarget::YPAO) {
                continue;
            }
            ExportJob job;
            job.options.target = target;
            job.options.mode = mode;
            jobs.push_back(job);
        }
    }
    ExportJob withSettings;
    withSettings.options.target = {FilterSetTarget::Generic, LanternfigTarget::None, false};
    withSettings.options.generic = &generic;
    withSettings.options.allowedPeak = 3;
    jobs.push_back(withSettings);
    // The index in each path keeps jobs that run at the same time out of each other's folders and
    // archives. The name can be shared, since it only names what is inside.
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        jobs[j].name = "Room";
        jobs[j].tempFolder = dir / ("batch temp " + std::to_string(j));
        jobs[j].archive = dir / ("batch " + std::to_string(j) + ".zip");
        jobs[j].measurementFile = measurement;
    }

    // Each outcome is found at the index of its job, whichever worker finishes first. The loop
    // below depends on that.
    std::vector<ExportOutcome> outcomes = ExportBatch::Run(handler, jobs, Locale::Active(), 4);
    ASSERT_EQ(outcomes.size(), jobs.size());
    int archives = 0, texts = 0;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const ExportJob& job = jobs[j];
        SCOPED_TRACE(std::to_string(j) + ": target " + std::to_string(static_cast<int>(job.options.target.device)) + "/" +
                     std::to_string(static_cast<int>(job.options.target.lfTarget)) + " mode " +
                     std::to_string(static_cast<int>(job.options.mode)));
        // Ends the test at the first failed job, since there would be no archive or text to
        // compare.
        ASSERT_FALSE(outcomes[j].error);
        if (job.options.target.manual) {
            // The qualified call reaches the base class's Export, which takes a locale where the
            // handler's own overload takes a progress sink.
            std::string alone = handler.FilterSetCreator::Export(job.options.target, job.options.mode, job.options.allowedPeak,
                                                                 job.options.generic, Locale::Active());
            EXPECT_FALSE(alone.empty());
            EXPECT_EQ(outcomes[j].text, alone);
            // A manual target is typed in by hand from its text, so the batch must not leave an
            // archive for it.
            EXPECT_FALSE(fs::exists(job.archive));
            ++texts;
            continue;
        }
        fs::path alone = dir / ("alone " + std::to_string(j) + ".zip");
        // One temporary folder is enough for all of these because they run one after another,
        // unlike the batch.
        ExportArchive::Write(handler, job.options, "Room", dir / "alone temp", alone, measurement, progress);
        ZipEntries expected = ReadZip(alone);
        ZipEntries batch = ReadZip(job.archive);
        EXPECT_FALSE(expected.names.empty());
        EXPECT_EQ(batch.names, expected.names);
        // Compared as a plain condition, so a mismatch reports false instead of printing every
        // file of both archives.
        EXPECT_TRUE(batch.contents == expected.contents);
        EXPECT_TRUE(outcomes[j].text.empty());
        EXPECT_FALSE(fs::exists(job.tempFolder));
        ++archives;
    }
    // Every kind of job was there: archives, texts, and the measurement file.
    EXPECT_EQ(texts, 6 + 1);
    EXPECT_EQ(archives, static_cast<int>(jobs.size()) - texts);
}

// One good job runs among three that fail for different reasons: no stored measurement, an archive
// path in a folder that doesn't exist, and a name that leads out of its folder. Run itself must
// return normally and hand over each error in the outcome of its own job.
TEST_F(ExportBatchTest, AFailingJobFailsAloneAndAsItsOwnExportWould) {
    FilterSetHandling handler(curves, false, true);
    std::vector<ExportJob> jobs(4);
    jobs[0].options.target = {FilterSetTarget::Generic, LanternfigTarget::LFM, false}; // not stored in a file
    jobs[1].options.target = {FilterSetTarget::Emotiva, LanternfigTarget::None, false};
    jobs[2].options.target = {FilterSetTarget::CamillaDSP, LanternfigTarget::None, false};
    jobs[2].archive = dir / "no such folder" / "c.zip";
    jobs[3].options.target = {FilterSetTarget::Emotiva, LanternfigTarget::None, false};
    jobs[3].name = "../outside";
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        // Only blank fields are filled in, so the bad name of job 3 and the bad archive path of
        // job 2 survive this loop.
        if (jobs[j].name.empty()) {
            jobs[j].name = "Room";
        }
        jobs[j].tempFolder = dir / "temp";
        if (jobs[j].archive.empty()) {
            jobs[j].archive = dir / ("job " + std::to_string(j) + ".zip");
        }
    }
    std::vector<ExportOutcome> outcomes = ExportBatch::Run(handler, jobs, Locale::Active(), 3);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_THROW(std::rethrow_exception(outcomes[0].error), Vorlen::InvalidOperationError);
    EXPECT_FALSE(outcomes[1].error);
    EXPECT_FALSE(ReadZip(dir / "job 1.zip").names.empty());
    // Rethrowing needs a non-null exception pointer, so the test stops here if the job has
    // unexpectedly succeeded.
    ASSERT_TRUE(outcomes[2].error);
    EXPECT_THROW(std::rethrow_exception(outcomes[2].error), Vorlen::IOError);
    ASSERT_TRUE(outcomes[3].error);
    EXPECT_THROW(std::rethrow_exception(outcomes[3].error), std::invalid_argument);
    // A failed job must not leave an archive under its name, not even a partial one.
    EXPECT_FALSE(fs::exists(dir / "job 0.zip"));
    EXPECT_FALSE(fs::exists(dir / "job 3.zip"));
}

// Targets that fit the same curves with the same settings share the fits; others do not.
TEST_F(ExportBatchTest, EqualFitsAreComputedOnceAndGiveTheSameFilters) {
    FilterSetHandling handler(curves, false, true);
    const auto mode = FilterGenerationMode::UnifiedSoundField;
    // Runs the stages of an export by hand: filter every channel, combine, align every channel,
    // finish. With a null cache nothing is shared, which gives the reference result.
    auto prepared = [&](TargetDevice target, FitCache* fits) {
        FilterSetCreator::Preparation preparation(handler, target, mode, 6, nullptr, Locale::Active(), fits);
        for (int i = 0; i < preparation.Channels(); ++i) {
            preparation.Filter(i);
        }
        // Stands between the two loops because it works on the whole set: all channels are
        // filtered before it, and none is aligned until it is done.
        preparation.Combine();
        for (int i = 0; i < preparation.Channels(); ++i) {
            preparation.Align(i);
        }
        return preparation.Finish();
    };
    // The count covers both targets together. Three channels need 3 fits for the first target; the
    // second adds none if it can share them and 3 more if it can't, giving 3 or 6.
    struct Case {
        TargetDevice first, second;
        std::size_t computed;
    } cases[] = {
        // The HTP-1 is the StormAudio layout without its header line.
        {{FilterSetTarget::StormAudio, LanternfigTarget::None, false},
         {FilterSetTarget::StormAudio, LanternfigTarget::MonolithHTP1, false}, 3},
        // Ten bands at 96 kHz with the same limits.
        {{FilterSetTarget::MiniDSP2x4Advanced, LanternfigTarget::None, false},
         {FilterSetTarget::MiniDSP2x4HDLite, LanternfigTarget::None, false}, 3},
        // Ten bands with those limits, but at 48 kHz: nothing to share.
        {{FilterSetTarget::MiniDSP2x4Advanced, LanternfigTarget::None, false},
         {FilterSetTarget::MiniDSPDDRC88A, LanternfigTarget::None, false}, 6},
        {{FilterSetTarget::Emotiva, LanternfigTarget::None, false},
         {FilterSetTarget::BehringerNX, LanternfigTarget::None, false}, 6},
    };
    for (const Case& c : cases) {
        // A new cache for each case, so that the count starts at zero and no fit carries over from
        // the pair before.
        FitCache fits;
        auto first = prepared(c.first, &fits);
        auto second = prepared(c.second, &fits);
        EXPECT_EQ(fits.Computed(), c.computed);
        for (auto [shared, target] : {std::pair{first.get(), c.first}, {second.get(), c.second}}) {
            // The count alone wouldn't reveal a fit taken from the wrong channel. Comparing each
            // target with its own uncached export does.
            auto alone = prepared(target, nullptr);
            auto* a = dynamic_cast<Vorlen::Format::FilterSet::IIRFilterSet*>(alone.get());
            auto* b = dynamic_cast<Vorlen::Format::FilterSet::IIRFilterSet*>(shared);
            // Both casts must succeed, since ExportText is reached through the IIR filter set
            // type.
            ASSERT_TRUE(a && b);
            EXPECT_EQ(b->ExportText(), a->ExportText());
        }
    }
}

TEST(FitCacheTest, RequestsMatchOnEveryBitAndErrorsReachEveryRequest) {
    FitCache fits;
    int calls = 0;
    // The centre frequency records which call made the filter: 100 for the first, 200 for the
    // second. A result of 100 on a later request therefore proves that it came from the cache.
    auto fit = [&] {
        ++calls;
        return FitCache::Filters{Vorlen::Filters::PeakingEQ(48000, 100.0 * calls, 2, -3)};
    };
    FitCache::PeakingSettings settings;
    settings.sampleRate = 48000;
    settings.bands = 10;
    Equalizer curve(std::vector<Band>{{20, 0.0}, {1000, -2}}, true);
    Equalizer negativeZero(std::vector<Band>{{20, -0.0}, {1000, -2}}, true);
    EXPECT_EQ(fits.Peaking(settings, curve, fit).at(0).CenterFreq(), 100);
    // The clone is another object with the same content, so requests are matched by value and not
    // by address.
    EXPECT_EQ(fits.Peaking(settings, curve.Clone(), fit).at(0).CenterFreq(), 100);
    // -0 equals 0 but is not the same input.
    EXPECT_EQ(fits.Peaking(settings, negativeZero, fit).at(0).CenterFreq(), 200);
    FitCache::PeakingSettings other = settings;
    // A single changed flag makes a different request, although the curve is the same.
    other.holdAboveMeasured = true;
    EXPECT_EQ(fits.Peaking(other, curve, fit).at(0).CenterFreq(), 300);
    Equalizer subsonic = curve.Clone();
    // The bands are unchanged here, so the subsonic setting of the curve has to be part of the
    // match as well.
    subsonic.SetSubsonicFilter(true);
    EXPECT_EQ(fits.Peaking(settings, subsonic, fit).at(0).CenterFreq(), 400);
    // Five requests, of which only the clone found an earlier result.
    EXPECT_EQ(fits.Computed(), 4u);
    EXPECT_EQ(calls, 4);

    // A band count not used before, so the failing function really runs instead of being answered
    // from the cache.
    settings.bands = 11;
    auto failing = [&]() -> FitCache::Filters {
        ++calls;
        throw std::invalid_argument("bad");
    };
    EXPECT_THROW(fits.Peaking(settings, curve, failing), std::invalid_argument);
    // This function would succeed, but the stored error of the equal request is thrown again
    // without calling it. The calls go from 4 to 5 for the failing function and stay there.
    EXPECT_THROW(fits.Peaking(settings, curve, fit), std::invalid_argument);
    EXPECT_EQ(calls, 5);
}

} // namespace
