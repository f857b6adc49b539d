/*
 * Turns a measurement into one ZIP archive. InDataDirectory chooses the names, clears out earlier
 * archives and calls Write, which fills an in-memory sink from the stored measurement or from the
 * exporter; Pack then hands the sink's files to ZipArchive as entries. The temporary folder is
 * mainly a common root for the sink's paths, from which the entry names are derived. The sink must
 * outlive the packing, because the entries only refer to its bytes.
 */
#include "Lanternfig/Process/ExportArchive.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Lanternfig/Persistence/ZipArchive.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <span>
#include <system_error>
#include <vector>

namespace Lanternfig::Process {

namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

namespace {

// A folder that does not exist is no error for remove_all, so a first export passes; a folder that
// cannot be deleted raises.
void RemoveFolder(const fs::path& folder) {
    std::error_code status;
    fs::remove_all(folder, status);
    if (status) {
        throw Vorlen::IOError("Could not remove the folder " + folder.string() + ": " + status.message());
    }
}

} // namespace

std::string ExportArchive::MainFileName(const TargetDevice& target, const std::string& name) {
    // The format of the family decides the extension; only the application's measurement file
    // differs from it.
    if (target.lfTarget == LanternfigTarget::LFM) {
        return name + ".lfm";
    }
    // The set is created only to ask for its extension and is dropped at once; the dot is added
    // here.
    return name + "." + Vorlen::Format::FilterSet::FilterSet::Create(target.device, 0, 0)->FileExtension();
}

void ExportArchive::Write(FilterSetHandling& exporter, const ExportOptions& options, const std::string& name,
                          const fs::path& tempFolder, const fs::path& archive,
                          const std::optional<fs::path>& measurementFile, IProgressSink& progress) {
    fs::path mainFile = Files::ChildPath(tempFolder, MainFileName(options.target, name));
    // Tested before the folder is removed, so a refusal leaves that folder untouched, and the
    // dereference of `measurementFile` below is valid.
    if (options.target.lfTarget == LanternfigTarget::LFM && !measurementFile) {
        throw Vorlen::InvalidOperationError("The measurement is not stored in a file, so it cannot be exported as one.");
    }
    // The files are packed from memory: a folder of that name left by an earlier export goes.
    RemoveFolder(tempFolder);
    Vorlen::Format::FilterSet::MemoryExportSink files;
    if (options.target.lfTarget == LanternfigTarget::LFM) {
        files.WriteBytes(mainFile, Files::ReadAllBytes(*measurementFile));
    } else if (options.parallel) {
        // The qualified name picks the overload that takes a worker count. `progress` is not
        // passed to it, so a parallel export does not report through that sink.
        exporter.FilterSetCreator::Export(mainFile, files, options.target, options.mode, options.allowedPeak,
                                          options.generic, Language::Locale::Active(), true, options.workers);
    } else {
        exporter.Export(mainFile, files, options.target, options.mode, options.allowedPeak, options.generic, progress);
    }
    Pack(files, tempFolder, archive);
}

void ExportArchive::Pack(const Vorlen::Format::FilterSet::MemoryExportSink& files, const fs::path& folder,
                         const fs::path& archive) {
    std::vector<Persistence::ZipArchive::Entry> entries;
    entries.reserve(files.Count());
    // Taken once, so all entries carry the same date.
    const std::time_t now = std::time(nullptr);
    for (const fs::path& path : files.Paths()) {
        const std::string& content = files.Content(path);
        // lexically_relative compares the path texts alone, which matters because these files do
        // not exist on disk: "temp/sub/a.txt" against "temp" gives "sub/a.txt". The span borrows
        // the bytes, so `files` must not change until ZipArchive::Pack returns.
        entries.push_back({path.lexically_relative(folder).generic_string(),
                           std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()), now});
    }
    // In the order of the names, as a packed folder lists its files.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    Persistence::ZipArchive::Pack(entries, archive);
}

fs::path ExportArchive::InDataDirectory(FilterSetHandling& exporter, const ExportOptions& options,
                                        const std::optional<std::string>& saveFilePath, IProgressSink& progress) {
    fs::path data = Persistence::DataDirectory::Path();
    // The same name serves the archive and the main file inside it: "den.lfm" leads to "den.zip".
    std::string name = Persistence::ShareHelper::GetFileName(saveFilePath, "");
    fs::path archive = Files::ChildPath(data, name + ".zip");
    std::optional<fs::path> measurementFile;
    // With a null or empty path `measurementFile` stays unset, which Write refuses for the
    // measurement-file target.
    if (saveFilePath && !saveFilePath->empty()) {
        measurementFile = Files::ChildPath(data, *saveFilePath);
    }
    std::error_code status;
    // Looks at the top level only and compares the extension exactly: "den.zip" goes, "den.ZIP"
    // stays. If the directory cannot be opened, the loop has nothing to visit.
    for (const fs::directory_entry& entry : fs::directory_iterator(data, status)) {
        if (entry.is_regular_file() && entry.path().extension() == ".zip") {
            fs::remove(entry.path(), status);
        }
    }
    // Write deletes "temp" with all its contents, so nothing else may be kept under that name in
    // the data directory.
    Write(exporter, options, name, data / "temp", archive, measurementFile, progress);
    return archive;
}

} // namespace Lanternfig::Process
