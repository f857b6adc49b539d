/*
 * Names files for sharing, packs them into a ZIP in the data directory and passes paths to the
 * platform's share sheet or save dialog. ZipAndShare chains ZipFiles and Share, while
 * ShareCurveImage names, writes and shares a picture. The functions hold no state between calls:
 * what carries over is on disk, and a shared file must be written before its path is handed on.
 */
#include "Lanternfig/Persistence/ShareHelper.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ZipArchive.h"
#include "Platform/FileFilter.h"
#include "Platform/Services.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <system_error>

namespace Lanternfig::Persistence {

namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

std::string ShareHelper::GetFileName(const std::optional<std::string>& saveFilePath, const std::string& defaultFileName) {
    // An empty path names no stored measurement.
    if (saveFilePath && !saveFilePath->empty()) {
        // filename() drops the folders first, so a dot in a folder name does not count: "a.b/room"
        // gives "room", and "room.v2.lfm" gives "room.v2".
        std::string name = fs::path(*saveFilePath).filename().string();
        std::size_t dot = name.rfind('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }
    if (!defaultFileName.empty()) {
        return defaultFileName;
    }
    return Language::Locale::Active().CalResult();
}

void ShareHelper::MoveFile(const fs::path& from, const fs::path& to) {
    std::error_code status;
    fs::rename(from, to, status);
    if (!status) {
        return;
    }
    // Only a move between file systems falls through to the copy; other rename errors, such as a
    // missing source, end here.
    if (status != std::errc::cross_device_link) {
        throw Vorlen::IOError("Could not move " + from.string() + " to " + to.string() + ": " + status.message());
    }
    // The source is deleted only after the copy is written, so an exception while reading or
    // writing leaves it in place.
    Files::WriteAllBytes(to, Files::ReadAllBytes(from));
    fs::remove(from, status);
    if (status) {
        throw Vorlen::IOError("Could not remove " + from.string() + ": " + status.message());
    }
}

fs::path ShareHelper::ZipFiles(std::span<const fs::path> files, const std::string& zipName) {
    fs::path data = DataDirectory::Path();
    // Both paths are built before anything is created or moved, so a rejected `zipName` leaves the
    // disk as it was.
    fs::path folder = Files::ChildPath(data, zipName);
    fs::path archive = Files::ChildPath(data, zipName + ".zip");
    std::error_code status;
    fs::create_directories(folder, status);
    // The status is tested, not the return value, which is false also when the folder already
    // exists.
    if (status) {
        throw Vorlen::IOError("Could not create the folder " + folder.string() + ": " + status.message());
    }
    for (const fs::path& file : files) {
        // The caller's paths are gone after this step: "x/left.txt" becomes "<zipName>/left.txt"
        // in the data directory.
        MoveFile(file, folder / file.filename());
    }
    // PackFolder replaces an older archive only once the new one is complete: removing it first
    // would lose it when packing fails (a full disk).
    ZipArchive::PackFolder(folder, archive);
    // The status is not checked: the archive is complete by now, so a folder that cannot be
    // deleted does not fail the call.
    fs::remove_all(folder, status);
    return archive;
}

void ShareHelper::Share(const fs::path& fileName) {
    Share(fileName, zipMimeType);
}

void ShareHelper::Share(const fs::path& fileName, const std::string& mimeType) {
    Platform::Services::ShareService()->Share({fileName, mimeType});
}

fs::path ShareHelper::ZipAndShare(std::span<const fs::path> files, const std::string& zipName) {
    fs::path archive = ZipFiles(files, zipName);
    Share(archive);
    return archive;
}

void ShareHelper::OpenSaver(const std::string& fileName, std::function<void(const fs::path&)> onSuccess,
                            std::function<void()> onCancel) {
    Platform::SaveFileRequest request;
    request.title = "Save";
    request.acceptLabel = "Save";
    request.proposedName = fileName;
    request.filter = Platform::FileFilter::ForFileName(fileName);
    Platform::Services::FileDialog()->SaveFile(
        request, [onSuccess = std::move(onSuccess), onCancel = std::move(onCancel)](const Platform::FileDialogResult& result) {
            if (result.Chosen()) {
                // Either callback may be empty; calling an empty std::function would throw
                // std::bad_function_call.
                if (onSuccess) {
                    onSuccess(result.path);
                }
            } else if (onCancel) {
                onCancel();
            }
        });
}

std::string ShareHelper::CurveImageName(const std::optional<std::string>& saveFilePath) {
    // "den.lfm" gives "den.png". The default is not empty, so the locale's text is never used
    // here.
    return GetFileName(saveFilePath, "My room curve") + ".png";
}

fs::path ShareHelper::ShareCurveImage(std::span<const std::uint8_t> png, const std::optional<std::string>& saveFilePath) {
    // ChildPath: a measurement saved under a name with a separator must not place the picture
    // elsewhere.
    fs::path image = Files::ChildPath(DataDirectory::Path(), CurveImageName(saveFilePath));
    Files::WriteAllBytes(image, png);
    Share(image, imageMimeType);
    return image;
}

} // namespace Lanternfig::Persistence
