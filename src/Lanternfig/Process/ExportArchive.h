#pragma once
// The file export of a measurement as one ZIP archive: the target's set writes its main file and
// companions as if into a temporary folder, and they are packed with entry names relative to it.
// The files go straight from memory into the archive: written into a real folder, each would be
// synced to disk only to be read back and deleted. The measurement-file target puts the stored
// measurement itself into the archive.
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Vorlen/Format/FilterSet/ExportSink.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Lanternfig::Process {

struct ExportOptions {
    TargetDevice target;
    FilterGenerationMode mode = FilterGenerationMode::UnifiedSoundField;
    // The largest boost, dB, a correction curve may keep.
    double allowedPeak = 6;
    // The fitting settings of the generic peaking-EQ export; null for every other target.
    const Vorlen::Roomcal::Equalization::PeakingEqualizer* generic = nullptr;
    // Channels on worker threads (0 workers: one per core); the files are the same either way.
    bool parallel = false;
    int workers = 0;
};

struct ExportArchive {
    // The main file's name in the archive: "<name>.<extension of the target's format>".
    static std::string MainFileName(const TargetDevice& target, const std::string& name);

    // Writes the export of `options.target` as MainFileName(target, name) in `tempFolder` (for
    // the measurement-file target: a copy of `measurementFile`, named "<name>.lfm") and packs
    // what was written into `archive`, entries named relative to `tempFolder`. The files are kept
    // in memory, not written into the folder; a folder of that name left by an earlier export is
    // removed. Raises what the export raises; the measurement-file target without a
    // `measurementFile` raises Vorlen::InvalidOperationError. A `name` that is not a plain file
    // name raises std::invalid_argument. The progress texts are those the last
    // FilterSetHandling::Setup arranged.
    static void Write(FilterSetHandling& exporter, const ExportOptions& options, const std::string& name,
                      const std::filesystem::path& tempFolder, const std::filesystem::path& archive,
                      const std::optional<std::filesystem::path>& measurementFile, IProgressSink& progress);

    // Packs files an export wrote into memory as if into `folder`: entries named by their paths
    // relative to it, in the order of the names, dated now.
    static void Pack(const Vorlen::Format::FilterSet::MemoryExportSink& files, const std::filesystem::path& folder,
                     const std::filesystem::path& archive);

    // The results screen's export into the data directory: the archive is "<name>.zip" with name =
    // ShareHelper::GetFileName(saveFilePath), the temporary folder "temp"; every "*.zip" of the
    // data directory goes first (the last export is the one kept). `saveFilePath` is the stored
    // measurement's file name in the data directory, when there is one. Returns the archive.
    static std::filesystem::path InDataDirectory(FilterSetHandling& exporter, const ExportOptions& options,
                                                 const std::optional<std::string>& saveFilePath,
                                                 IProgressSink& progress);
};

} // namespace Lanternfig::Process
