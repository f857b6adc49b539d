#pragma once
// Little-endian binary writing over a std::ostream, the counterpart of BinaryReader. A failed
// stream raises Vorlen::IOError, so a write that did not happen is never taken for one that did.
// To write a file for the user, point it at Files::AtomicFileWriter::Stream().
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>

namespace Vorlen::Utilities {

class BinaryWriter {
public:
    // The stream must outlive the writer.
    explicit BinaryWriter(std::ostream& stream);

    void WriteByte(std::uint8_t value);
    void WriteBoolean(bool value);
    void WriteInt32(std::int32_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt64(std::int64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteBytes(std::span<const std::uint8_t> bytes);

    std::ostream& Stream() { return stream; }

private:
    void Put(const std::uint8_t* bytes, std::size_t count);
    std::ostream& stream;
};

} // namespace Vorlen::Utilities
