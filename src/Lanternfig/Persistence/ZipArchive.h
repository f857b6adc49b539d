#pragma once
// ZIP archives of exported files: a folder packed whole, entries named by their paths relative to
// the folder. The archive is built in memory and written through the atomic file writer, so a
// crash leaves the old archive or the new one, never a half-written one.
//
// Entries are compressed by what they hold: WAVE files (RIFF or RF64 headers) are stored as they
// are, since the samples of a filter shrink by less than a tenth under deflate at a large cost in
// time; everything else is deflated at the fastest level, which for the text of exports comes
// within a few percent of the default level's size.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Lanternfig::Persistence {

struct ZipArchive {
    // One file of an archive: its entry name ("/" between folders), its bytes (owned by the
    // caller until Pack returns) and its date.
    struct Entry {
        std::string name;
        std::span<const std::uint8_t> bytes;
        std::time_t modified = 0;
    };

    // Every regular file under `folder`, sorted by entry name, dated by its modification time;
    // sub-folders give entries such as "sub/file.txt". An empty folder gives an empty archive. A
    // missing folder, an unreadable file or a failing write raises Vorlen::IOError with the path.
    static void PackFolder(const std::filesystem::path& folder, const std::filesystem::path& archive);

    // The entries in the order given (no name twice). No entries give an empty archive. A failing
    // write raises Vorlen::IOError with the path; an entry name given twice raises
    // std::invalid_argument.
    static void Pack(std::span<const Entry> entries, const std::filesystem::path& archive);

    // Whether an entry of these bytes is stored rather than deflated: a WAVE file.
    static bool StoredUncompressed(std::span<const std::uint8_t> bytes);
};

} // namespace Lanternfig::Persistence
