/*
 * Drives the buffered writer through fixed-width values, runs of bytes and seeks back, over string
 * streams and then over a file sink that publishes its result only on Close. Bytes may wait in the
 * buffer, so output and stream errors are examined after Close. Expected contents are built by
 * hand, including the bytes that are overwritten later.
 */
#include "Vorlen/Utilities/BinaryWriter.h"

#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Vorlen::Utilities::AtomicFileSink;
using Vorlen::Utilities::BinaryWriter;
using Bytes = std::vector<std::uint8_t>;

// Each char converts to uint8_t modulo 256, so 0xAA stays 0xAA even where char is signed.
Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The same sequence of values, seeks and patches, through buffers from the smallest possible to
// larger than everything written: the bytes must not depend on where the buffer was flushed.
TEST(BinaryWriter, WritesLittleEndianWhateverTheBufferSize) {
    Bytes expected = {0x7F,                                           // uint8
                      0x34, 0x12,                                     // uint16 0x1234
                      0xFE, 0xFF,                                     // int16 -2
                      0x56, 0x34, 0x12,                               // 24 bits of 0xAB123456
                      0xEF, 0xBE, 0xAD, 0xDE,                         // uint32 0xDEADBEEF
                      0xFF, 0xFF, 0xFF, 0xFF,                         // int32 -1
                      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, // uint64
                      0x00, 0x00, 0xC0, 0xBF};                        // float -1.5
    expected.insert(expected.end(), 21, 0xAA);                        // repeated
    for (int i = 0; i < 19; ++i) {                                    // bytes
        expected.push_back(static_cast<std::uint8_t>(i));
    }
    // 0x8899 covers offsets 1 and 2, low byte first, replacing the 0x1234 written there.
    expected[1] = 0x99; // patched after a seek back
    expected[2] = 0x88;

    // With 1 and 3 a single 8-byte value cannot fit in the buffer, while 4096 exceeds all 68
    // bytes, so a full buffer never forces a flush.
    for (std::size_t bufferSize : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{13}, std::size_t{4096}}) {
        SCOPED_TRACE(bufferSize);
        std::stringstream stream;
        BinaryWriter writer(stream, bufferSize);
        writer.WriteByte(0x7F);
        writer.WriteUInt16(0x1234);
        writer.WriteInt16(-2);
        writer.WriteUInt24(0xAB123456u);
        writer.WriteUInt32(0xDEADBEEFu);
        writer.WriteInt32(-1);
        writer.WriteUInt64(0x0102030405060708ull);
        writer.WriteSingle(-1.5f);
        writer.WriteRepeated(0xAA, 21);
        Bytes counting;
        for (int i = 0; i < 19; ++i) {
            counting.push_back(static_cast<std::uint8_t>(i));
        }
        writer.WriteBytes(counting);
        // The position includes bytes still buffered: 28 for the values, 21 repeated and 19
        // counted give 68.
        EXPECT_EQ(writer.Position(), expected.size());
        writer.Seek(1);
        writer.WriteUInt16(0x8899);
        // Seeking moves the write position but does not truncate: the 65 bytes after offset 3 must
        // survive Close.
        EXPECT_EQ(writer.Position(), 3u);
        writer.Close();
        EXPECT_EQ(ToBytes(stream.str()), expected);
    }
}

TEST(BinaryWriter, StreamFailuresAreIOErrors) {
    std::stringstream stream;
    stream.setstate(std::ios::badbit);
    BinaryWriter writer(stream, 16);
    // Four bytes fit in the 16-byte buffer, so the bad stream goes unnoticed until Close has to
    // push them out.
    writer.WriteUInt32(1);
    EXPECT_THROW(writer.Close(), Vorlen::IOError);
}

TEST(BinaryWriter, FileSinkAppearsOnlyWhenClosed) {
    TestSupport::TempDir dir;
    const auto path = dir / "out.bin";
    {
        // Leaving the scope without Close must discard the output. Flush alone does not publish
        // it, and the empty directory shows that no temporary file stays behind either.
        BinaryWriter abandoned(std::make_unique<AtomicFileSink>(path));
        abandoned.WriteRepeated(1, 100000);
        abandoned.Flush();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    BinaryWriter writer(std::make_unique<AtomicFileSink>(path));
    writer.WriteRepeated(7, 100000);
    // The first byte is patched before publication, so the finished file must hold 1 followed by
    // 99999 sevens.
    writer.Seek(0);
    writer.WriteByte(1);
    writer.Close();
    Bytes expected(100000, 7);
    expected[0] = 1;
    EXPECT_EQ(Vorlen::Utilities::Files::ReadAllBytes(path), expected);
}

} // namespace
