#pragma once
// Writes little-endian integers and IEEE floats, the counterpart of BinaryReader. Over a ByteSink
// it writes through a small buffer, so that formats written value by value do not cost one sink
// call per value; the buffer holds encoded bytes only and is handed to the sink whenever it fills,
// before a seek, on Flush() and on Close(). Over a caller's std::ostream it writes through by
// default (the stream buffers already), so the bytes are in the stream as soon as a call returns.
// A failed sink or stream raises Vorlen::IOError, so a write that did not happen is never taken for
// one that did.
#include "Vorlen/Utilities/ByteSink.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

namespace Vorlen::Utilities {

class BinaryWriter {
public:
    static constexpr std::size_t defaultBufferSize = 64 * 1024;

    // Takes ownership of the sink.
    explicit BinaryWriter(std::unique_ptr<ByteSink> sink, std::size_t bufferSize = defaultBufferSize);
    // Writes into a stream that the caller keeps alive; a bufferSize of 0 writes through.
    explicit BinaryWriter(std::ostream& stream, std::size_t bufferSize = 0);

    BinaryWriter(BinaryWriter&&) noexcept = default;
    BinaryWriter& operator=(BinaryWriter&&) noexcept = default;
    BinaryWriter(const BinaryWriter&) = delete;
    BinaryWriter& operator=(const BinaryWriter&) = delete;

    void WriteByte(std::uint8_t value) {
        Reserve(1);
        buffer[used++] = value;
        Through();
    }
    void WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }
    void WriteUInt16(std::uint16_t value) {
        Reserve(2);
        buffer[used++] = static_cast<std::uint8_t>(value);
        buffer[used++] = static_cast<std::uint8_t>(value >> 8);
        Through();
    }
    void WriteInt16(std::int16_t value) { WriteUInt16(static_cast<std::uint16_t>(value)); }
    // The low three bytes of `value`, least significant first.
    void WriteUInt24(std::uint32_t value) {
        Reserve(3);
        buffer[used++] = static_cast<std::uint8_t>(value);
        buffer[used++] = static_cast<std::uint8_t>(value >> 8);
        buffer[used++] = static_cast<std::uint8_t>(value >> 16);
        Through();
    }
    void WriteUInt32(std::uint32_t value) {
        Reserve(4);
        for (int shift = 0; shift < 32; shift += 8) {
            buffer[used++] = static_cast<std::uint8_t>(value >> shift);
        }
        Through();
    }
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    void WriteUInt64(std::uint64_t value) {
        Reserve(8);
        for (int shift = 0; shift < 64; shift += 8) {
            buffer[used++] = static_cast<std::uint8_t>(value >> shift);
        }
        Through();
    }
    void WriteInt64(std::int64_t value) { WriteUInt64(static_cast<std::uint64_t>(value)); }
    // The IEEE 754 single-precision bit pattern, unchanged (NaN payloads included).
    void WriteSingle(float value) { WriteUInt32(std::bit_cast<std::uint32_t>(value)); }
    void WriteDouble(double value) { WriteUInt64(std::bit_cast<std::uint64_t>(value)); }

    void WriteBytes(std::span<const std::uint8_t> bytes);
    // `count` copies of one byte, without staging them all.
    void WriteRepeated(std::uint8_t value, std::uint64_t count);

    // Direct access for bulk encoders: Room(n) makes at least n (at most the buffer size) bytes
    // free and returns all free buffer bytes; the caller fills a prefix of them and reports how
    // many with Advance(). Nothing else may be called in between.
    std::span<std::uint8_t> Room(std::size_t bytes) {
        Reserve(bytes);
        return {buffer.data() + used, buffer.size() - used};
    }
    void Advance(std::size_t bytes) {
        used += bytes;
        Through();
    }

    // The position of the next byte in the sink (buffered bytes included).
    std::uint64_t Position();
    void Seek(std::uint64_t position);
    // Moves the position forward by `count` bytes without writing them; only within what was
    // already written.
    void Skip(std::uint64_t count) { Seek(Position() + count); }
    // Hands the buffered bytes to the sink.
    void Flush();
    // Flushes and completes the sink (for a file sink: the file appears at its path).
    void Close();

private:
    std::unique_ptr<ByteSink> sink;
    std::vector<std::uint8_t> buffer;
    std::size_t used = 0;
    bool writeThrough = false;

    // In write-through mode every call hands its bytes on before it returns.
    void Through() {
        if (writeThrough) {
            Flush();
        }
    }
    void Reserve(std::size_t bytes) {
        if (buffer.size() - used < bytes) {
            Flush();
        }
    }
};

} // namespace Vorlen::Utilities
