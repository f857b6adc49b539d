// File exports packed as the one archive the user shares.
#include "Lanternfig/Process/ExportArchive.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Support/SimulatedGenerators.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Lanternfig::TargetDevice;
using Lanternfig::Persistence::DataDirectory;
using Lanternfig::Process::ExportArchive;
using Lanternfig::Process::ExportOptions;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterSetHandling;
using Lanternfig::Process::IProgressSink;
using Lanternfig::Process::LanternfigTarget;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::FilterSetTarget;
using namespace TestSupport;
namespace Files = Vorlen::Utilities::Files;
namespace fs = std::filesystem;

using T = FilterSetTarget;
using L = LanternfigTarget;

// Drops each progress text, so these tests judge an export by the files it leaves and the errors
// it throws.
struct NoProgress : IProgressSink {
    void SetProgressText(std::string) override {}
};

// Lists the direct children by name, subfolders included, so a temporary folder left behind would
// show up in the comparisons. Directory iteration has no fixed order, hence the sort.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// InDataDirectory takes no folder argument, so the override is what sends its archives into this
// fixture's own folder. TearDown runs before the members are destroyed, which clears the override
// while the folder object still exists.
class ExportArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { DataDirectory::SetOverride(data.path()); }
    void TearDown() override { DataDirectory::SetOverride(std::nullopt); }

    // Fields not set here keep their defaults. A test that needs another mode or parallel work
    // changes the returned copy.
    ExportOptions Options(TargetDevice target) {
        ExportOptions options;
        options.target = target;
        options.mode = FilterGenerationMode::PerChannel;
        return options;
    }

    TempDir data;
    // Two loudspeakers and the LFE, in this order. A target that writes one file per channel
    // therefore gives three files.
    std::vector<Lanternfig::TargetCurveGenerator> curves =
        ProcessedLocally({ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight, ReferenceChannel::ScreenLFE});
    NoProgress progress;
};

TEST_F(ExportArchiveTest, AnUnsavedCalibrationIsNamedCalibrationResult) {
    FilterSetHandling exporter(curves, false, false);
    // The old archive has a different name from the new one, so its removal can't come from plain
    // overwriting. The text file shows that the cleanup picks archives and doesn't empty the
    // folder.
    Files::WriteAllText(data / "older export.zip", "old");
    Files::WriteAllText(data / "notes.txt", "kept");
    // Without a stored file name, "Calibration result" becomes the base name for the archive and
    // for each entry in it.
    fs::path archive = ExportArchive::InDataDirectory(exporter, Options({T::Generic, L::None, false}), std::nullopt, progress);
    EXPECT_EQ(archive, data / "Calibration result.zip");
    // Every earlier archive goes, the temporary folder too; other files stay.
    EXPECT_EQ(FilesIn(data.path()), (std::vector<std::string>{"Calibration result.zip", "notes.txt"}));
    ZipEntries entries = ReadZip(archive);
    // No levels or delays, so no root file: the channel lists alone.
    EXPECT_EQ(entries.names, (std::vector<std::string>{"Calibration result Front Left.txt",
                                                       "Calibration result Front Right.txt",
                                                       "Calibration result LFE.txt"}));
    // If the entry were missing, the subscript would give an empty text, the search would find
    // nothing and this check would fail too.
    EXPECT_NE(entries.contents["Calibration result LFE.txt"].find("Filter  1: ON  PK"), std::string::npos);
}

TEST_F(ExportArchiveTest, EqualizerApoIsOneConfigurationAndTheNextExportReplacesIt) {
    FilterSetHandling exporter(curves, true, false);
    fs::path first = ExportArchive::InDataDirectory(exporter, Options({T::EqualizerAPO_EQ, L::None, false}), std::nullopt,
                                                    progress);
    EXPECT_EQ(first, data / "Calibration result.zip");
    ZipEntries entries = ReadZip(first);
    // Asserted rather than expected, because the next check reads this one entry.
    ASSERT_EQ(entries.names, std::vector<std::string>{"Calibration result.txt"});
    // A backward search that starts at position 0 can match only there, so the result 0 means that
    // the text begins with this header.
    EXPECT_EQ(entries.contents["Calibration result.txt"].rfind("Channel: L\nGraphicEQ: ", 0), 0u)
        << entries.contents["Calibration result.txt"];
    // A saved measurement's export is named after it, and the older archive is gone.
    Files::WriteAllText(data / "Den.lfm", "LFSV");
    fs::path second = ExportArchive::InDataDirectory(exporter, Options({T::CamillaDSP, L::None, false}),
                                                     std::string("Den.lfm"), progress);
    EXPECT_EQ(second, data / "Den.zip");
    EXPECT_EQ(FilesIn(data.path()), (std::vector<std::string>{"Den.lfm", "Den.zip"}));
    entries = ReadZip(second);
    // Only the configuration's name is pinned down here. Other entries in the same archive
    // wouldn't fail the test.
    EXPECT_NE(std::find(entries.names.begin(), entries.names.end(), "Den.yml"), entries.names.end());
}

TEST_F(ExportArchiveTest, TheMeasurementFileTargetSharesTheStoredFile) {
    FilterSetHandling exporter(curves, true, false);
    // The length has to be given because the fifth byte is followed by a zero. Built from the
    // literal alone, the string would end there with 5 bytes instead of 7.
    std::string stored("LFSV\x01\x00\x02", 7);
    Files::WriteAllText(data / "Den.lfm", stored);
    fs::path archive =
        ExportArchive::InDataDirectory(exporter, Options({T::Generic, L::LFM, false}), std::string("Den.lfm"), progress);
    EXPECT_EQ(archive, data / "Den.zip");
    ZipEntries entries = ReadZip(archive);
    EXPECT_EQ(entries.names, std::vector<std::string>{"Den.lfm"});
    // Equal bytes, the embedded zero included, show that the stored file itself is packed, not a
    // new file generated from the curves.
    EXPECT_EQ(entries.contents["Den.lfm"], stored);
    EXPECT_EQ(FilesIn(data.path()), (std::vector<std::string>{"Den.lfm", "Den.zip"}));
}

TEST_F(ExportArchiveTest, FailedExportsLeaveNoTemporaryFolderAndKeepTheEarlierArchive) {
    FilterSetHandling exporter(curves, true, false);
    Files::WriteAllText(data / "Last export.zip", "earlier");
    // Two different failures of the same target: with no stored name there is nothing to share,
    // which is an invalid operation, while a name whose file doesn't exist is an I/O error.
    EXPECT_THROW(ExportArchive::InDataDirectory(exporter, Options({T::Generic, L::LFM, false}), std::nullopt, progress),
                 Vorlen::InvalidOperationError);
    EXPECT_THROW(
        ExportArchive::InDataDirectory(exporter, Options({T::Generic, L::LFM, false}), std::string("Gone.lfm"), progress),
        Vorlen::IOError);
    // The archive of the last export that worked is still there to share again.
    EXPECT_EQ(FilesIn(data.path()), std::vector<std::string>{"Last export.zip"});
    EXPECT_EQ(Files::ReadAllText(data / "Last export.zip"), "earlier");
    // The test creates no file at the outside path either. Expecting invalid_argument instead of
    // the IOError above thus tells a refused name from a failed read.
    fs::remove(data / "Last export.zip");
    // A stored name that would leave the data directory is refused before anything is touched.
    EXPECT_THROW(ExportArchive::InDataDirectory(exporter, Options({T::Generic, L::LFM, false}),
                                                std::string("../outside.lfm"), progress),
                 std::invalid_argument);
}

TEST_F(ExportArchiveTest, ParallelChannelsWriteTheSameArchive) {
    FilterSetHandling exporter(curves, false, false);
    TempDir work;
    ExportOptions options = Options({T::Emotiva, L::None, false});
    options.mode = FilterGenerationMode::UnifiedSoundField;
    // Write gets its temporary folder and archive path from the caller, so both runs can work side
    // by side in one folder without replacing each other's archive.
    ExportArchive::Write(exporter, options, "Room", work / "one", work / "sequential.zip", std::nullopt, progress);
    options.parallel = true;
    options.workers = 3;
    ExportArchive::Write(exporter, options, "Room", work / "two", work / "parallel.zip", std::nullopt, progress);
    ZipEntries sequential = ReadZip(work / "sequential.zip");
    ZipEntries parallel = ReadZip(work / "parallel.zip");
    // Two empty archives would also be equal, so the comparisons below need this check to mean
    // anything.
    EXPECT_FALSE(sequential.names.empty());
    EXPECT_EQ(parallel.names, sequential.names);
    EXPECT_EQ(parallel.contents, sequential.contents);
    // Neither "one" nor "two" is listed, so each run has removed its own temporary folder.
    EXPECT_EQ(FilesIn(work.path()), (std::vector<std::string>{"parallel.zip", "sequential.zip"}));
}

} // namespace
