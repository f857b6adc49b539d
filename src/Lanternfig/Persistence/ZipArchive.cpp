#include "Lanternfig/Persistence/ZipArchive.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
#include <set>
#include <stdexcept>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace Lanternfig::Persistence {

namespace fs = std::filesystem;
namespace Files = Vorlen::Utilities::Files;

namespace {

// The end-of-central-directory record alone: what an archive without entries consists of.
// Signature "PK\5\6", then 18 zero bytes (disk numbers, entry counts, directory size and offset,
// comment length).
constexpr std::uint8_t emptyArchive[22] = {0x50, 0x4b, 0x05, 0x06};

// zlib's fastest deflate level.
constexpr zip_uint32_t fastestLevel = 1;

[[noreturn]] void Fail(const fs::path& archive, const std::string& what) {
    throw Vorlen::IOError("Could not write the archive " + archive.string() + ": " + what);
}

std::string ErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}

std::time_t ModificationTime(const fs::path& file) {
    std::error_code ignored;
    fs::file_time_type written = fs::last_write_time(file, ignored);
    if (ignored) {
        return std::time(nullptr);
    }
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
}

// Owns the in-memory archive source and the archive being built on it.
class ArchiveBuilder {
public:
    explicit ArchiveBuilder(const fs::path& archive) : archive(archive) {
        zip_error_init(&error);
        source = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (!source) {
            Fail(archive, ErrorText(&error));
        }
        zip = zip_open_from_source(source, ZIP_TRUNCATE, &error);
        if (!zip) {
            std::string text = ErrorText(&error);
            zip_source_free(source);
            zip_error_fini(&error);
            Fail(archive, text);
        }
        // The source must survive zip_close, which writes the archive into it and lets go of it.
        zip_source_keep(source);
    }
    ~ArchiveBuilder() {
        if (zip) {
            zip_discard(zip);
        }
        zip_source_free(source);
        zip_error_fini(&error);
    }
    ArchiveBuilder(const ArchiveBuilder&) = delete;
    ArchiveBuilder& operator=(const ArchiveBuilder&) = delete;

    // libzip reads the data only when the archive is closed: `data` must live until then.
    void Add(const std::string& name, std::span<const std::uint8_t> data, std::time_t modified) {
        zip_source_t* entry = zip_source_buffer(zip, data.data(), data.size(), 0);
        if (!entry) {
            Fail(archive, zip_strerror(zip));
        }
        zip_int64_t index = zip_file_add(zip, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(entry);
            Fail(archive, zip_strerror(zip));
        }
        const auto at = static_cast<zip_uint64_t>(index);
        const bool stored = ZipArchive::StoredUncompressed(data);
        if (zip_set_file_compression(zip, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : fastestLevel) != 0) {
            Fail(archive, zip_strerror(zip));
        }
        if (zip_file_set_mtime(zip, at, modified, 0) != 0) {
            Fail(archive, zip_strerror(zip));
        }
    }

    // Finishes the archive and writes it through the atomic file writer, in pieces: the archive
    // is not copied whole once more on its way out.
    void CloseInto(const fs::path& target) {
        if (zip_close(zip) != 0) {
            Fail(archive, zip_strerror(zip));
        }
        zip = nullptr;
        if (zip_source_open(source) != 0) {
            Fail(archive, ErrorText(zip_source_error(source)));
        }
        try {
            Files::AtomicFileWriter writer(target);
            std::vector<std::uint8_t> piece(1 << 20);
            for (;;) {
                zip_int64_t read = zip_source_read(source, piece.data(), piece.size());
                if (read < 0) {
                    Fail(archive, ErrorText(zip_source_error(source)));
                }
                if (read == 0) {
                    break;
                }
                writer.Write(piece.data(), static_cast<std::size_t>(read));
            }
            writer.Commit();
        } catch (...) {
            zip_source_close(source);
            throw;
        }
        zip_source_close(source);
    }

private:
    fs::path archive;
    zip_error_t error;
    zip_source_t* source = nullptr;
    zip_t* zip = nullptr;
};

} // namespace

bool ZipArchive::StoredUncompressed(std::span<const std::uint8_t> bytes) {
    auto at = [&](std::size_t offset, const char* tag) {
        return std::equal(tag, tag + 4, bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    return bytes.size() >= 12 && (at(0, "RIFF") || at(0, "RF64")) && at(8, "WAVE");
}

void ZipArchive::Pack(std::span<const Entry> entries, const fs::path& archive) {
    std::set<std::string_view> names;
    for (const Entry& entry : entries) {
        if (!names.insert(entry.name).second) {
            throw std::invalid_argument("entries: the name " + entry.name + " is given twice");
        }
    }
    if (entries.empty()) {
        Files::WriteAllBytes(archive, emptyArchive);
        return;
    }
    ArchiveBuilder builder(archive);
    for (const Entry& entry : entries) {
        builder.Add(entry.name, entry.bytes, entry.modified);
    }
    builder.CloseInto(archive);
}

void ZipArchive::PackFolder(const fs::path& folder, const fs::path& archive) {
    std::error_code status;
    if (!fs::is_directory(folder, status)) {
        throw Vorlen::IOError("The folder " + folder.string() + " to pack does not exist.");
    }
    std::vector<std::pair<std::string, fs::path>> files;
    fs::recursive_directory_iterator it(folder, status);
    if (status) {
        throw Vorlen::IOError("Could not read the folder " + folder.string() + ": " + status.message());
    }
    for (const fs::directory_entry& entry : it) {
        if (entry.is_regular_file()) {
            // generic_string: "/" between folders, as ZIP entry names require.
            files.emplace_back(fs::relative(entry.path(), folder).generic_string(), entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    // Stable addresses for the entries' bytes: a deque never moves its elements when it grows at
    // the end.
    std::deque<std::vector<std::uint8_t>> contents;
    std::vector<Entry> entries;
    for (const auto& [name, path] : files) {
        contents.push_back(Files::ReadAllBytes(path));
        entries.push_back({name, contents.back(), ModificationTime(path)});
    }
    Pack(entries, archive);
}

} // namespace Lanternfig::Persistence
