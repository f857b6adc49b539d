#pragma once
// Little-endian binary reading over a std::istream, for the binary forms the system stores (curves,
// measurement files). Every read either delivers all the bytes it asks for or raises
// Vorlen::EndOfStreamError; a short read never yields half a value. The byte order is fixed
// whatever the machine's, so files move between machines unchanged.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <vector>

namespace Vorlen::Utilities {

class BinaryReader {
public:
    // The stream must outlive the reader.
    explicit BinaryReader(std::istream& stream);

    std::uint8_t ReadByte();
    bool ReadBoolean();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    float ReadSingle();
    double ReadDouble();
    // Exactly `count` bytes. The buffer grows with the bytes actually read, so a count taken from
    // a damaged file cannot make it allocate more than the stream holds.
    std::vector<std::uint8_t> ReadBytes(std::size_t count);
    void ReadExactly(void* destination, std::size_t count);

    // Bytes left before the end of the stream, when the stream can tell (it is seekable); none
    // otherwise. Readers use it to reject counts that the remaining bytes cannot hold before they
    // allocate for them.
    std::optional<std::uint64_t> Remaining();
    // True when no byte is left.
    bool AtEnd();

    std::istream& Stream() { return stream; }

private:
    std::istream& stream;
};

} // namespace Vorlen::Utilities
