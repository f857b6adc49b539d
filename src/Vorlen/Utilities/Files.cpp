#include "Vorlen/Utilities/Files.h"

#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <streambuf>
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

template <typename Container>
Container ReadAll(const std::filesystem::path& path) {
    Descriptor file(path, O_RDONLY, "read");
    Container result;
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
        result.insert(result.end(), chunk, chunk + got);
    }
    return result;
}

std::atomic<unsigned> temporaryCounter{0};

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
    Buffer(const std::filesystem::path& path) : path(path), file(path, O_WRONLY | O_CREAT | O_EXCL, "create") {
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
    std::filesystem::path folder = target.parent_path();
    std::string name = "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(temporaryCounter.fetch_add(1));
    temporary = folder.empty() ? std::filesystem::path(name) : folder / name;
    buffer = std::make_unique<Buffer>(temporary);
    stream = std::make_unique<std::ostream>(buffer.get());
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
    stream.reset();
    buffer.reset();
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        committed = true;
        throw IOError(Describe("replace", target, error));
    }
    committed = true;
}

} // namespace Vorlen::Utilities::Files
