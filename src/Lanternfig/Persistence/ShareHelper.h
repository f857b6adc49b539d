#pragma once
// Naming and packing of the files the user shares (exports, saved measurements, traces, the
// picture of the room curve) and handing them to the platform's share sheet and save dialog
// (Platform::Services).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace Lanternfig::Persistence {

struct ShareHelper {
    // The base name of a shared file: the file name of `saveFilePath` without its last extension
    // (the whole name when it has no "."); without a path (or with an empty one) `defaultFileName` when it is not empty,
    // else the active locale's "Calibration result".
    static std::string GetFileName(const std::optional<std::string>& saveFilePath,
                                   const std::string& defaultFileName = "");

    // Packs `files` as the archive "<zipName>.zip" in the data directory and returns its path:
    // the files are moved into the folder "<zipName>" there (same file names), an older archive of
    // that name is replaced, the folder is packed and deleted. `zipName` is a plain file name
    // (std::invalid_argument otherwise); a missing file raises Vorlen::IOError.
    static std::filesystem::path ZipFiles(std::span<const std::filesystem::path> files, const std::string& zipName);

    // Moves `from` to `to`, copying across file systems when a rename cannot.
    static void MoveFile(const std::filesystem::path& from, const std::filesystem::path& to);

    static constexpr const char* zipMimeType = "application/zip";
    static constexpr const char* imageMimeType = "image/png";

    // Hands the file to the share sheet as "application/zip", the type of every file the results
    // and load screens share (the backup measurement included).
    static void Share(const std::filesystem::path& fileName);
    static void Share(const std::filesystem::path& fileName, const std::string& mimeType);

    // ZipFiles, then Share of the archive; returns the archive's path.
    static std::filesystem::path ZipAndShare(std::span<const std::filesystem::path> files, const std::string& zipName);

    // The save dialog for files, proposing `fileName`; when the name has an extension, the only
    // filter is that extension. Title and button read "Save". `onSuccess` gets the chosen path;
    // `onCancel` runs when the user closes the dialog, and also when no dialog can be shown or it
    // failed (the user is left where they were either way). Both run later, on the frame loop.
    static void OpenSaver(const std::string& fileName, std::function<void(const std::filesystem::path&)> onSuccess,
                          std::function<void()> onCancel);

    // The name the room-curve picture is shared under: GetFileName(saveFilePath, "My room curve")
    // and ".png".
    static std::string CurveImageName(const std::optional<std::string>& saveFilePath);
    // The last steps of sharing the room-curve picture: the PNG bytes of the captured graph are
    // written to the data directory under CurveImageName (replacing an older picture of that name)
    // and the file is shared as "image/png"; returns its path. Waiting for the frame's end and
    // capturing the graph belong to the screen.
    static std::filesystem::path ShareCurveImage(std::span<const std::uint8_t> png, const std::optional<std::string>& saveFilePath);
};

} // namespace Lanternfig::Persistence
