#include "Vorlen/Utilities/BinaryWriter.h"

#include "Vorlen/Errors.h"

#include <bit>

namespace Vorlen::Utilities {

BinaryWriter::BinaryWriter(std::ostream& stream) : stream(stream) {}

void BinaryWriter::Put(const std::uint8_t* bytes, std::size_t count) {
    stream.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    if (!stream) {
        throw IOError("Could not write to the binary stream.");
    }
}

void BinaryWriter::WriteByte(std::uint8_t value) {
    Put(&value, 1);
}

void BinaryWriter::WriteBoolean(bool value) {
    WriteByte(value ? 1 : 0);
}

void BinaryWriter::WriteUInt32(std::uint32_t value) {
    std::uint8_t bytes[4];
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    Put(bytes, sizeof bytes);
}

void BinaryWriter::WriteInt32(std::int32_t value) {
    WriteUInt32(static_cast<std::uint32_t>(value));
}

void BinaryWriter::WriteInt64(std::int64_t value) {
    auto bits = static_cast<std::uint64_t>(value);
    std::uint8_t bytes[8];
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
    Put(bytes, sizeof bytes);
}

void BinaryWriter::WriteSingle(float value) {
    WriteUInt32(std::bit_cast<std::uint32_t>(value));
}

void BinaryWriter::WriteDouble(double value) {
    WriteInt64(static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value)));
}

void BinaryWriter::WriteBytes(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) {
        Put(bytes.data(), bytes.size());
    }
}

} // namespace Vorlen::Utilities
