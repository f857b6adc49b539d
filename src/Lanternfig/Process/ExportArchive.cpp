#include "Lanternfig/Process/ExportArchive.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Lanternfig/Persistence/ZipArchive.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <system_error>

namespace Lanternfig::Process {

namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

namespace {

// Removes a folder with its content when the export is done, whether it succeeded or not.
class FolderRemover {
public:
    explicit FolderRemover(fs::path folder) : folder(std::move(folder)) {}
    ~FolderRemover() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    FolderRemover(const FolderRemover&) = delete;
    FolderRemover& operator=(const FolderRemover&) = delete;

private:
    fs::path folder;
};

void CreateFreshFolder(const fs::path& folder) {
    std::error_code status;
    fs::remove_all(folder, status);
    if (!status) {
        fs::create_directories(folder, status);
    }
    if (status) {
        throw Vorlen::IOError("Could not create the folder " + folder.string() + ": " + status.message());
    }
}

} // namespace

std::string ExportArchive::MainFileName(const TargetDevice& target, const std::string& name) {
    // The format of the family decides the extension; only the application's measurement file
    // differs from it.
    if (target.lfTarget == LanternfigTarget::LFM) {
        return name + ".lfm";
    }
    return name + "." + Vorlen::Format::FilterSet::FilterSet::Create(target.device, 0, 0)->FileExtension();
}

void ExportArchive::Write(FilterSetHandling& exporter, const ExportOptions& options, const std::string& name,
                          const fs::path& tempFolder, const fs::path& archive,
                          const std::optional<fs::path>& measurementFile, IProgressSink& progress) {
    fs::path mainFile = Files::ChildPath(tempFolder, MainFileName(options.target, name));
    if (options.target.lfTarget == LanternfigTarget::LFM && !measurementFile) {
        throw Vorlen::InvalidOperationError("The measurement is not stored in a file, so it cannot be exported as one.");
    }
    CreateFreshFolder(tempFolder);
    FolderRemover remover(tempFolder);
    if (options.target.lfTarget == LanternfigTarget::LFM) {
        Files::WriteAllBytes(mainFile, Files::ReadAllBytes(*measurementFile));
    } else if (options.parallel) {
        exporter.FilterSetCreator::Export(mainFile, options.target, options.mode, options.allowedPeak, options.generic,
                                          Language::Locale::Active(), true, options.workers);
    } else {
        exporter.Export(mainFile, options.target, options.mode, options.allowedPeak, options.generic,
                        progress);
    }
    Persistence::ZipArchive::PackFolder(tempFolder, archive);
}

fs::path ExportArchive::InDataDirectory(FilterSetHandling& exporter, const ExportOptions& options,
                                        const std::optional<std::string>& saveFilePath, IProgressSink& progress) {
    fs::path data = Persistence::DataDirectory::Path();
    std::string name = Persistence::ShareHelper::GetFileName(saveFilePath, "");
    fs::path archive = Files::ChildPath(data, name + ".zip");
    std::optional<fs::path> measurementFile;
    if (saveFilePath && !saveFilePath->empty()) {
        measurementFile = Files::ChildPath(data, *saveFilePath);
    }
    std::error_code status;
    for (const fs::directory_entry& entry : fs::directory_iterator(data, status)) {
        if (entry.is_regular_file() && entry.path().extension() == ".zip") {
            fs::remove(entry.path(), status);
        }
    }
    Write(exporter, options, name, data / "temp", archive, measurementFile, progress);
    return archive;
}

} // namespace Lanternfig::Process
