#pragma once
// Where a binary writer's bytes go. Writers append at the current position and may seek back to
// patch a header once the sizes are known, so a sink must be seekable. Close() completes the
// output; a sink destroyed without Close() abandons it (a file sink then leaves its target path
// as it was).
#include "Vorlen/Utilities/Files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>

namespace Vorlen::Utilities {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const std::uint8_t* data, std::size_t size) = 0;
    virtual std::uint64_t Position() = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual void Close() = 0;
};

// A sink over a C++ output stream, typically a std::stringstream in memory. Failures of the
// stream raise IOError. Close() flushes the stream (and closes nothing else: the stream may be
// the caller's).
class StreamSink final : public ByteSink {
public:
    // Writes into a stream the caller keeps alive and owns.
    explicit StreamSink(std::ostream& stream);
    // Writes into a stream the sink owns and destroys.
    explicit StreamSink(std::unique_ptr<std::ostream> stream);

    void Write(const std::uint8_t* data, std::size_t size) override;
    std::uint64_t Position() override;
    void Seek(std::uint64_t position) override;
    void Close() override;

private:
    std::unique_ptr<std::ostream> owned;
    std::ostream* stream;
    void Check(const char* action);
};

// A sink into a file that appears at its path only on Close(): the bytes go to a temporary file
// beside it, which Close() syncs and renames into place. An existing file is replaced whole.
class AtomicFileSink final : public ByteSink {
public:
    explicit AtomicFileSink(const std::filesystem::path& path);

    void Write(const std::uint8_t* data, std::size_t size) override;
    std::uint64_t Position() override;
    void Seek(std::uint64_t position) override;
    void Close() override;

private:
    Files::AtomicFileWriter file;
};

} // namespace Vorlen::Utilities
