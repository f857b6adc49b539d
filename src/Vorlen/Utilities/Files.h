#pragma once
// File helpers shared by every writer and reader. Everything the system writes for the user goes
// through AtomicFileWriter (or the WriteAll helpers built on it): the bytes go to a temporary file
// in the target's folder, are flushed to disk, and the file is renamed into place, so a crash
// leaves either the old file or the new one, never half of one. Failures raise IOError with the
// path in the message.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vorlen::Utilities::Files {

std::string ReadAllText(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);
// Lines split at "\r\n", "\n" or "\r"; a final line end does not start another (empty) line.
std::vector<std::string> ReadAllLines(const std::filesystem::path& path);
std::vector<std::string> SplitLines(std::string_view text);

void WriteAllText(const std::filesystem::path& path, std::string_view text);
void WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// Appends in one write call, creating the file when missing; never truncates.
void AppendAllText(const std::filesystem::path& path, std::string_view text);
// Copies the regular file `from` to `to` through an AtomicFileWriter, in pieces (a large file is
// never held in memory whole): `to` ends up either as it was or as a full copy. A source that is
// not a regular file (a folder, a FIFO that would block) raises IOError.
void CopyFile(const std::filesystem::path& from, const std::filesystem::path& to);

// A file name picked or typed by a user, joined to its folder. Rejects names that would leave the
// folder or name it (empty, ".", "..", or containing "/", "\\" or a NUL) with std::invalid_argument.
std::filesystem::path ChildPath(const std::filesystem::path& folder, std::string_view name);
bool IsSafeFileName(std::string_view name);

// Streams into a temporary file beside `target`; Commit() flushes, syncs and renames it into
// place, then syncs the folder, so the new file survives a power cut once Commit() has returned.
// Destroying an uncommitted writer removes the temporary file and leaves `target` as it was.
// The temporary file has an unguessable name; before creating it, the writer removes the
// temporary files of the same target that killed processes left behind. An existing `target`
// that is not a regular file (a folder, device, FIFO or socket) is never replaced: IOError.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    std::ostream& Stream();
    void Write(std::string_view bytes);
    void Write(const void* data, std::size_t size);
    // Position in the temporary file, for writers that patch a header on close.
    std::uint64_t Position();
    void Seek(std::uint64_t position);
    void Commit();
    const std::filesystem::path& Target() const { return target; }

private:
    class Buffer;
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::unique_ptr<Buffer> buffer;
    std::unique_ptr<std::ostream> stream;
    bool committed = false;
    void Check(const char* action);
};

} // namespace Vorlen::Utilities::Files
