#include "Vorlen/Utilities/Files.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Text.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <random>
#include <streambuf>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vorlen::Utilities::Files {

namespace {

std::string Describe(const char* action, const std::filesystem::path& path, int error) {
    return std::string("Could not ") + action + " \"" + path.string() + "\": " + std::strerror(error);
}

class Descriptor {
public:
    Descriptor(const std::filesystem::path& path, int flags, const char* action) : fd(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
        if (fd < 0) {
            throw IOError(Describe(action, path, errno));
        }
    }
    // Takes over a descriptor that is already open.
    explicit Descriptor(int adopted) : fd(adopted) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

void WriteFully(int fd, const char* data, std::size_t size, const std::filesystem::path& path) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IOError(Describe("write", path, errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The message for a file over `maxBytes`.
std::string TooLarge(const std::filesystem::path& path, std::uint64_t maxBytes) {
    return "Could not read \"" + path.string() + "\": larger than " + std::to_string(maxBytes) + " bytes";
}

// Appends what is left of `file` to `result`; a file that grows past `maxBytes` while it is read
// fails with TooLarge.
template <typename Container>
void ReadRest(Descriptor& file, const std::filesystem::path& path, Container& result,
              std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max()) {
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IOError(Describe("read", path, errno));
        }
        if (got == 0) {
            break;
        }
        if (result.size() + static_cast<std::size_t>(got) > maxBytes) {
            throw IOError(TooLarge(path, maxBytes));
        }
        result.insert(result.end(), chunk, chunk + got);
    }
}

template <typename Container>
Container ReadAll(const std::filesystem::path& path) {
    Descriptor file(path, O_RDONLY, "read");
    Container result;
    ReadRest(file, path, result);
    return result;
}

// Temporary files are named ".<target name>.tmp-<process id>-<random hex>": hidden from listings,
// tied to the target by name, and telling whether the process that wrote them still runs. The
// random part makes the name unguessable, so neither a leftover of an earlier process that had
// the same id nor a file someone put there on purpose can make a write fail with "File exists".
constexpr const char* temporaryMark = ".tmp-";
// Creating a temporary file is retried under new names this often before the write gives up.
constexpr int temporaryAttempts = 32;

std::string TemporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + temporaryMark;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::uint64_t RandomBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
        return bits;
    }
    // Without the kernel's generator (very early in boot, or filtered by a sandbox): still
    // different per call; the retry on an existing name covers what this does not.
    thread_local std::mt19937_64 fallback(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                                          (static_cast<std::uint64_t>(::getpid()) << 32));
    return fallback();
}

std::string Hex(std::uint64_t value) {
    constexpr const char* digits = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// The writer's process id in the tail of a temporary name ("<pid>-<hex digits>", which is also
// what the counter-numbered names of earlier versions look like); none for any other tail, which
// also keeps the temporaries of a target whose own name starts like "<name>.tmp-" apart.
std::optional<pid_t> WriterOf(std::string_view tail) {
    std::size_t dash = tail.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == tail.size()) {
        return std::nullopt;
    }
    long long pid = 0;
    for (char c : tail.substr(0, dash)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    for (char c : tail.substr(dash + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return std::nullopt;
        }
    }
    if (pid <= 0) {
        return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of `target` whose writer no longer runs (killed, or a power cut):
// they can never be committed and only take space. A writer counts as running while a process
// with its id exists (EPERM: one of another user) or while its file is locked, which the writer
// keeps it from creation until the rename: that covers writers whose process ids this process
// cannot see (another PID namespace sharing the folder). Failures are ignored: this is tidying,
// and the write itself does not depend on it.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
    const std::string prefix = TemporaryPrefix(target);
    std::error_code error;
    std::filesystem::directory_iterator entries(FolderOf(target), std::filesystem::directory_options::skip_permission_denied, error);
    if (error) {
        return;
    }
    for (auto it = std::filesystem::begin(entries); it != std::filesystem::end(entries); it.increment(error)) {
        if (error) {
            return;
        }
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) {
            continue;
        }
        std::optional<pid_t> writer = WriterOf(std::string_view(name).substr(prefix.size()));
        if (!writer || ::kill(*writer, 0) == 0 || errno != ESRCH) {
            continue;
        }
        // Opened without following a link and without blocking on a FIFO; only a regular file is
        // one of ours.
        int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(it->path().c_str());
        }
        ::close(fd);
    }
}

// Makes the rename of a finished write durable: the new directory entry reaches the disk, so a
// power cut after the write has returned keeps the new file rather than the old one (or none).
void SyncFolder(const std::filesystem::path& target) {
    std::filesystem::path folder = FolderOf(target);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A folder that may be written but not listed (mode -wx) cannot be opened to sync it;
        // the file is in place, and nothing better can be done from here.
        if (errno == EACCES) {
            return;
        }
        throw IOError(Describe("open the folder", folder, errno));
    }
    int result = ::fsync(fd);
    int error = errno;
    ::close(fd);
    // EINVAL: a file system that has nothing to sync for folders.
    if (result != 0 && error != EINVAL) {
        throw IOError(Describe("sync the folder", folder, error) + " (after writing \"" + target.string() + "\")");
    }
}

} // namespace

std::string ReadAllText(const std::filesystem::path& path) {
    std::string text = ReadAll<std::string>(path);
    if (Text::WithoutByteOrderMark(text).size() != text.size()) {
        text.erase(0, Text::Utf8ByteOrderMark.size());
    }
    return text;
}

std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path) {
    return ReadAll<std::vector<std::uint8_t>>(path);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.emplace_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

std::string ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
    Descriptor file(path, O_RDONLY | O_NONBLOCK, "read");
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        throw IOError(Describe("read", path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw IOError("Could not read \"" + path.string() + "\": not a regular file");
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw IOError(TooLarge(path, maxBytes));
    }
    std::string result;
    result.reserve(static_cast<std::size_t>(info.st_size));
    // A file that grows while it is read is held to the same limit.
    ReadRest(file, path, result, maxBytes);
    return result;
}

std::vector<std::string> ReadAllLines(const std::filesystem::path& path) {
    return SplitLines(ReadAllText(path));
}

void WriteAllText(const std::filesystem::path& path, std::string_view text) {
    AtomicFileWriter writer(path);
    writer.Write(text);
    writer.Commit();
}

void WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    AtomicFileWriter writer(path);
    writer.Write(bytes.data(), bytes.size());
    writer.Commit();
}

void AppendAllText(const std::filesystem::path& path, std::string_view text) {
    Descriptor file(path, O_WRONLY | O_CREAT | O_APPEND, "append to");
    WriteFully(file.fd, text.data(), text.size(), path);
}

void CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat then turns it away.
    Descriptor source(from, O_RDONLY | O_NONBLOCK, "read");
    struct stat info {};
    if (::fstat(source.fd, &info) != 0) {
        throw IOError(Describe("read", from, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        throw IOError("Could not copy \"" + from.string() + "\": it is not a regular file.");
    }
    int flags = ::fcntl(source.fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(source.fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    AtomicFileWriter writer(to);
    std::vector<char> chunk(1 << 16);
    for (;;) {
        ssize_t got = ::read(source.fd, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw IOError(Describe("read", from, errno));
        }
        if (got == 0) {
            break;
        }
        writer.Write(chunk.data(), static_cast<std::size_t>(got));
    }
    writer.Commit();
}

bool IsSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0') {
            return false;
        }
    }
    return true;
}

std::filesystem::path ChildPath(const std::filesystem::path& folder, std::string_view name) {
    if (!IsSafeFileName(name)) {
        throw std::invalid_argument("The file name \"" + std::string(name) + "\" is not a plain file name.");
    }
    return folder / std::filesystem::path(std::string(name));
}

// A buffered stream over a POSIX descriptor, so Commit() can fsync before the rename.
class AtomicFileWriter::Buffer : public std::streambuf {
public:
    // Takes over `fd`, the temporary file just created at `path`.
    Buffer(const std::filesystem::path& path, int fd) : path(path), file(fd) {
        setp(storage, storage + sizeof storage);
    }
    bool Failed() const { return failed; }
    const std::string& Error() const { return error; }
    int Descriptor() const { return file.fd; }
    void Flush() {
        if (sync() != 0) {
            throw IOError(error);
        }
    }

protected:
    int_type overflow(int_type ch) override {
        if (sync() != 0) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        if (count >= static_cast<std::streamsize>(sizeof storage)) {
            if (sync() != 0) {
                return 0;
            }
            if (!WriteRaw(data, static_cast<std::size_t>(count))) {
                return 0;
            }
            return count;
        }
        return std::streambuf::xsputn(data, count);
    }
    int sync() override {
        std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
        if (pending > 0 && !WriteRaw(pbase(), pending)) {
            return -1;
        }
        setp(storage, storage + sizeof storage);
        return failed ? -1 : 0;
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (sync() != 0) {
            return pos_type(off_type(-1));
        }
        int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        off_t result = ::lseek(file.fd, offset, whence);
        return result < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(result));
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override {
        return seekoff(off_type(position), std::ios_base::beg, mode);
    }

private:
    bool WriteRaw(const char* data, std::size_t size) {
        try {
            WriteFully(file.fd, data, size, path);
            return true;
        } catch (const IOError& e) {
            failed = true;
            error = e.what();
            return false;
        }
    }
    std::filesystem::path path;
    Files::Descriptor file;
    char storage[1 << 16];
    bool failed = false;
    std::string error;
};

AtomicFileWriter::AtomicFileWriter(std::filesystem::path target_) : target(std::move(target_)) {
    // The rename would put a plain file in place of a device, FIFO or socket (or fail on a
    // folder only after all the work); what is there is not ours to replace.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        throw IOError("Could not replace \"" + target.string() + "\": it is not a regular file.");
    }
    RemoveStaleTemporaries(target);
    std::filesystem::path folder = target.parent_path();
    const std::string prefix = TemporaryPrefix(target) + std::to_string(::getpid()) + "-";
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        std::string name = prefix + Hex(RandomBits());
        temporary = folder.empty() ? std::filesystem::path(name) : folder / name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && (errno != EEXIST || attempt + 1 == temporaryAttempts)) {
            throw IOError(Describe("create", temporary, errno));
        }
    }
    // Held until the rename: tells RemoveStaleTemporaries of other processes that this writer runs.
    ::flock(fd, LOCK_EX | LOCK_NB);
    try {
        buffer = std::make_unique<Buffer>(temporary, fd);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    try {
        stream = std::make_unique<std::ostream>(buffer.get());
    } catch (...) {
        buffer.reset();
        ::unlink(temporary.c_str());
        throw;
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed) {
        stream.reset();
        buffer.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
}

void AtomicFileWriter::Check(const char* action) {
    if (buffer->Failed() || !*stream) {
        throw IOError(buffer->Failed() ? buffer->Error() : Describe(action, temporary, EIO));
    }
}

std::ostream& AtomicFileWriter::Stream() {
    return *stream;
}

void AtomicFileWriter::Write(std::string_view bytes) {
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check("write");
}

void AtomicFileWriter::Write(const void* data, std::size_t size) {
    stream->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check("write");
}

std::uint64_t AtomicFileWriter::Position() {
    auto position = stream->tellp();
    Check("seek in");
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(position));
}

void AtomicFileWriter::Seek(std::uint64_t position) {
    stream->seekp(static_cast<std::streamoff>(position));
    Check("seek in");
}

void AtomicFileWriter::Commit() {
    if (committed) {
        throw InvalidOperationError("The file \"" + target.string() + "\" was already committed.");
    }
    stream->flush();
    Check("write");
    buffer->Flush();
    if (::fsync(buffer->Descriptor()) != 0) {
        throw IOError(Describe("flush", temporary, errno));
    }
    // Renamed while still open, so the lock marks the temporary file as live until it is gone.
    int renamed = ::rename(temporary.c_str(), target.c_str());
    int error = errno;
    committed = true;
    stream.reset();
    buffer.reset();
    if (renamed != 0) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw IOError(Describe("replace", target, error));
    }
    SyncFolder(target);
}

} // namespace Vorlen::Utilities::Files
