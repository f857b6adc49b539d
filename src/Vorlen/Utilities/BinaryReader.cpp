/*
 * Reads little-endian numbers and byte blocks from a stream that it refers to but does not own, so
 * the stream must outlive the reader. Every read that consumes data ends in ReadExactly, which
 * throws when the stream falls short. Signed and floating-point values reuse the bits of the
 * unsigned reads.
 */
#include "Vorlen/Utilities/BinaryReader.h"

#include "Vorlen/Errors.h"

#include <algorithm>
#include <bit>

namespace Vorlen::Utilities {

namespace {

// Starts at the last, most significant byte, so the result does not depend on the host's byte
// order: 78 56 34 12 becomes 0x12345678.
template <typename T, std::size_t N>
T FromLittleEndian(const std::uint8_t (&bytes)[N]) {
    static_assert(sizeof(T) == N);
    T value = 0;
    for (std::size_t i = N; i-- > 0;) {
        value = static_cast<T>((value << 8) | bytes[i]);
    }
    return value;
}

} // namespace

BinaryReader::BinaryReader(std::istream& stream) : stream(stream) {}

void BinaryReader::ReadExactly(void* destination, std::size_t count) {
    if (count == 0) {
        return;
    }
    stream.read(static_cast<char*>(destination), static_cast<std::streamsize>(count));
    // On a short read the bytes that did arrive are already consumed and stored in the
    // destination.
    if (static_cast<std::size_t>(stream.gcount()) != count) {
        throw EndOfStreamError();
    }
}

std::uint8_t BinaryReader::ReadByte() {
    std::uint8_t value = 0;
    ReadExactly(&value, 1);
    return value;
}

bool BinaryReader::ReadBoolean() {
    return ReadByte() != 0;
}

std::uint32_t BinaryReader::ReadUInt32() {
    std::uint8_t bytes[4];
    ReadExactly(bytes, sizeof bytes);
    return FromLittleEndian<std::uint32_t>(bytes);
}

std::int32_t BinaryReader::ReadInt32() {
    return static_cast<std::int32_t>(ReadUInt32());
}

std::int64_t BinaryReader::ReadInt64() {
    std::uint8_t bytes[8];
    ReadExactly(bytes, sizeof bytes);
    return static_cast<std::int64_t>(FromLittleEndian<std::uint64_t>(bytes));
}

float BinaryReader::ReadSingle() {
    return std::bit_cast<float>(ReadUInt32());
}

double BinaryReader::ReadDouble() {
    return std::bit_cast<double>(static_cast<std::uint64_t>(ReadInt64()));
}

std::vector<std::uint8_t> BinaryReader::ReadBytes(std::size_t count) {
    std::vector<std::uint8_t> result;
    // Rejects an impossible count before allocating anything.
    if (auto remaining = Remaining(); remaining && count > *remaining) {
        throw EndOfStreamError();
    }
    // When the remaining size is unknown, growing by 64 KiB ties memory use to data actually read,
    // not to the count: 200000 bytes take three full chunks and one of 3392.
    constexpr std::size_t chunk = 1 << 16;
    while (result.size() < count) {
        std::size_t part = std::min(chunk, count - result.size());
        std::size_t offset = result.size();
        result.resize(offset + part);
        ReadExactly(result.data() + offset, part);
    }
    return result;
}

// Finds the size by seeking to the end and back. An empty result means unknown, as on a stream
// that cannot seek; a stream already at its end gives 0.
std::optional<std::uint64_t> BinaryReader::Remaining() {
    if (!stream.good()) {
        return stream.eof() ? std::optional<std::uint64_t>(0) : std::nullopt;
    }
    auto here = stream.tellg();
    if (here == std::istream::pos_type(-1)) {
        stream.clear();
        return std::nullopt;
    }
    stream.seekg(0, std::ios::end);
    auto end = stream.tellg();
    // A failed seek sets a flag that would make the seek back do nothing, so the state is cleared
    // first.
    stream.clear();
    stream.seekg(here);
    if (end == std::istream::pos_type(-1) || !stream) {
        stream.clear();
        stream.seekg(here);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(static_cast<std::streamoff>(end - here));
}

// Peeking consumes nothing, but at the end it sets the end-of-file flag. A stream in a failed
// state also counts as at its end.
bool BinaryReader::AtEnd() {
    return std::istream::traits_type::eq_int_type(stream.peek(), std::istream::traits_type::eof());
}

} // namespace Vorlen::Utilities
