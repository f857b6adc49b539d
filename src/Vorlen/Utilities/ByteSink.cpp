/*
 * Delivers bytes either to a std::ostream or to a file writer that completes its output on commit.
 * The stream variant tests the stream after each operation and turns a failure into IOError;
 * because iostream error bits stay set, later calls keep raising until someone clears them. The
 * file variant only forwards, and nothing but its Close() commits.
 */
#include "Vorlen/Utilities/ByteSink.h"

#include "Vorlen/Errors.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Vorlen::Utilities {

StreamSink::StreamSink(std::ostream& stream_) : stream(&stream_) {}

// The header declares owned before stream, so owned already holds the pointer when stream copies
// it. Swapping those two members would make stream read owned before it is constructed.
StreamSink::StreamSink(std::unique_ptr<std::ostream> stream_) : owned(std::move(stream_)), stream(owned.get()) {
    if (stream == nullptr) {
        throw std::invalid_argument("stream must not be null.");
    }
}

void StreamSink::Check(const char* action) {
    if (!*stream) {
        throw IOError(std::string("Could not ") + action + " the output stream.");
    }
}

void StreamSink::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // std::streamsize is signed; hand over very large blocks in pieces.
        std::size_t piece = std::min<std::size_t>(size, static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max()));
        stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(piece));
        Check("write to");
        data += piece;
        size -= piece;
    }
}

std::uint64_t StreamSink::Position() {
    auto position = stream->tellp();
    Check("query the position of");
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(position));
}

void StreamSink::Seek(std::uint64_t position) {
    stream->seekp(static_cast<std::streamoff>(position));
    Check("seek in");
}

void StreamSink::Close() {
    stream->flush();
    Check("flush");
}

AtomicFileSink::AtomicFileSink(const std::filesystem::path& path) : file(path) {}

void AtomicFileSink::Write(const std::uint8_t* data, std::size_t size) {
    file.Write(data, size);
}

std::uint64_t AtomicFileSink::Position() {
    return file.Position();
}

void AtomicFileSink::Seek(std::uint64_t position) {
    file.Seek(position);
}

void AtomicFileSink::Close() {
    file.Commit();
}

} // namespace Vorlen::Utilities
