#include "Vorlen/Utilities/BinaryWriter.h"

#include <algorithm>
#include <stdexcept>

namespace Vorlen::Utilities {

namespace {

// Room for the widest single value (8 bytes), so Reserve() always succeeds after a flush.
constexpr std::size_t minimumBufferSize = 8;

} // namespace

BinaryWriter::BinaryWriter(std::unique_ptr<ByteSink> sink_, std::size_t bufferSize)
    : sink(std::move(sink_)), buffer(std::max(bufferSize, minimumBufferSize)) {
    if (!sink) {
        throw std::invalid_argument("sink must not be null.");
    }
}

BinaryWriter::BinaryWriter(std::ostream& stream, std::size_t bufferSize)
    : BinaryWriter(std::make_unique<StreamSink>(stream), bufferSize == 0 ? minimumBufferSize : bufferSize) {
    writeThrough = bufferSize == 0;
}

void BinaryWriter::Flush() {
    if (used > 0) {
        // Clear the count first: a failing sink must not see the same bytes twice on a retry.
        std::size_t pending = used;
        used = 0;
        sink->Write(buffer.data(), pending);
    }
}

void BinaryWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= buffer.size() - used) {
        std::copy(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(used));
        used += bytes.size();
        Through();
        return;
    }
    Flush();
    sink->Write(bytes.data(), bytes.size());
}

void BinaryWriter::WriteRepeated(std::uint8_t value, std::uint64_t count) {
    // Top up the buffer first.
    auto first = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size() - used));
    std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(used), first, value);
    used += first;
    count -= first;
    if (count == 0) {
        Through();
        return;
    }
    // Then fill it once and hand the same bytes over as often as needed, so long runs (padding
    // of gigabytes) cost one sink call per buffer and no refilling.
    Flush();
    std::fill(buffer.begin(), buffer.end(), value);
    while (count >= buffer.size()) {
        sink->Write(buffer.data(), buffer.size());
        count -= buffer.size();
    }
    used = static_cast<std::size_t>(count);
    Through();
}

std::uint64_t BinaryWriter::Position() {
    return sink->Position() + used;
}

void BinaryWriter::Seek(std::uint64_t position) {
    Flush();
    sink->Seek(position);
}

void BinaryWriter::Close() {
    Flush();
    sink->Close();
}

} // namespace Vorlen::Utilities
