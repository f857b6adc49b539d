#include "Lanternfig/Persistence/ZipArchive.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <deque>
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

    void Add(const std::string& name, std::vector<std::uint8_t> bytes, std::time_t modified) {
        // libzip reads the data only when the archive is closed.
        contents.push_back(std::move(bytes));
        const std::vector<std::uint8_t>& data = contents.back();
        zip_source_t* entry = zip_source_buffer(zip, data.data(), data.size(), 0);
        if (!entry) {
            Fail(archive, zip_strerror(zip));
        }
        zip_int64_t index = zip_file_add(zip, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(entry);
            Fail(archive, zip_strerror(zip));
        }
        if (zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), modified, 0) != 0) {
            Fail(archive, zip_strerror(zip));
        }
    }

    // Finishes the archive and returns its bytes.
    std::vector<std::uint8_t> Close() {
        if (zip_close(zip) != 0) {
            Fail(archive, zip_strerror(zip));
        }
        zip = nullptr;
        if (zip_source_open(source) != 0 || zip_source_seek(source, 0, SEEK_END) != 0) {
            Fail(archive, ErrorText(zip_source_error(source)));
        }
        zip_int64_t size = zip_source_tell(source);
        if (size < 0 || zip_source_seek(source, 0, SEEK_SET) != 0) {
            Fail(archive, ErrorText(zip_source_error(source)));
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        zip_int64_t read = bytes.empty() ? 0 : zip_source_read(source, bytes.data(), bytes.size());
        zip_source_close(source);
        if (read != size) {
            Fail(archive, "the archive could not be read back");
        }
        return bytes;
    }

private:
    fs::path archive;
    zip_error_t error;
    zip_source_t* source = nullptr;
    zip_t* zip = nullptr;
    // Stable addresses: a deque never moves its elements when it grows at the end.
    std::deque<std::vector<std::uint8_t>> contents;
};

} // namespace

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
    if (files.empty()) {
        Files::WriteAllBytes(archive, emptyArchive);
        return;
    }
    ArchiveBuilder builder(archive);
    for (const auto& [name, path] : files) {
        builder.Add(name, Files::ReadAllBytes(path), ModificationTime(path));
    }
    std::vector<std::uint8_t> bytes = builder.Close();
    Files::WriteAllBytes(archive, bytes);
}

} // namespace Lanternfig::Persistence
