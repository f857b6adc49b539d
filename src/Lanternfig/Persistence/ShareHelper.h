#pragma once
// Naming and packing of the files the user shares: exports, saved measurements, traces. The share
// sheet itself belongs to the platform layer; these are the steps before it.
#include <filesystem>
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
};

} // namespace Lanternfig::Persistence
