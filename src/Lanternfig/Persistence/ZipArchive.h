#pragma once
// ZIP archives of exported files: a folder packed whole, entries named by their paths relative to
// the folder. The archive is built in memory and written through the atomic file writer, so a
// crash leaves the old archive or the new one, never a half-written one.
#include <filesystem>

namespace Lanternfig::Persistence {

struct ZipArchive {
    // Every regular file under `folder`, sorted by entry name, compressed with deflate and dated
    // by its modification time; sub-folders give entries such as "sub/file.txt". An empty folder
    // gives an empty archive. A missing folder, an unreadable file or a failing write raises
    // Vorlen::IOError with the path.
    static void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);
};

} // namespace Lanternfig::Persistence
