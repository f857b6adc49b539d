/*
 * Checks that the binary writer and reader agree on a little-endian layout and that both turn
 * stream trouble into exceptions. The layout is pinned against literal bytes first, then values
 * travel through one shared stringstream and are compared by bit pattern. The failure cases for
 * reading run over a seekable string stream and again over a forward-only buffer, because a
 * shortage can be foreseen only when the length is known.
 */
#include "Vorlen/Utilities/BinaryReader.h"
#include "Vorlen/Utilities/BinaryWriter.h"

#include "Vorlen/Errors.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>

using namespace Vorlen::Utilities;

namespace {

// A stream that can only be read forwards, like a pipe: it cannot tell how much is left.
class ForwardOnlyBuffer : public std::streambuf {
public:
    explicit ForwardOnlyBuffer(std::string data) : data(std::move(data)) {
        // The get area must point into the member, hence this->: the parameter of the same name
        // has been moved from and dies with the constructor. Nothing else is overridden, so the
        // base class reports end of file once the area is used up and refuses every seek.
        setg(this->data.data(), this->data.data(), this->data.data() + this->data.size());
    }

private:
    // Backs the get area, so the buffer has to outlive the istream built on it.
    std::string data;
};

// Takes int so that values such as 0xFE can be listed without a narrowing error; the cast keeps
// the low eight bits.
std::string Bytes(std::initializer_list<int> values) {
    std::string result;
    for (int v : values) {
        result.push_back(static_cast<char>(v));
    }
    return result;
}

} // namespace

TEST(BinaryWriterTests, WritesLittleEndianWhateverTheMachine) {
    std::ostringstream out;
    BinaryWriter writer(out);
    writer.WriteInt32(-2);
    writer.WriteUInt32(0x11223344u);
    writer.WriteSingle(1.0f);
    writer.WriteDouble(-2.0);
    writer.WriteByte(0xAB);
    writer.WriteBoolean(true);
    writer.WriteInt64(0x0102030405060708LL);
    // Values follow each other without padding or tags: 4 + 4 + 4 + 8 + 1 + 1 + 8 = 30 bytes. The
    // string is taken while the writer is still open and unflushed, so the bytes must already have
    // reached the stream.
    EXPECT_EQ(out.str(), Bytes({0xFE, 0xFF, 0xFF, 0xFF,                         // -2
                                0x44, 0x33, 0x22, 0x11,                         // 0x11223344
                                0x00, 0x00, 0x80, 0x3F,                         // 1.0f
                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, // -2.0
                                0xAB, 0x01,                                     // byte, true
                                0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
}

TEST(BinaryReaderTests, ReadsBackEveryValueBitForBit) {
    const double doubles[] = {0.0, -0.0, 1.0 / 3.0, std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity()};
    const float floats[] = {0.1f, -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::lowest()};
    std::stringstream buffer;
    BinaryWriter writer(buffer);
    for (double d : doubles) {
        writer.WriteDouble(d);
    }
    for (float f : floats) {
        writer.WriteSingle(f);
    }
    // Only the top bit is set in these two, so a sign lost while joining bytes would show.
    writer.WriteInt32(std::numeric_limits<std::int32_t>::min());
    writer.WriteInt64(std::numeric_limits<std::int64_t>::min());

    BinaryReader reader(buffer);
    // Bit patterns are compared because == would accept 0.0 in place of -0.0.
    for (double d : doubles) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(reader.ReadDouble()), std::bit_cast<std::uint64_t>(d));
    }
    for (float f : floats) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(reader.ReadSingle()), std::bit_cast<std::uint32_t>(f));
    }
    EXPECT_EQ(reader.ReadInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reader.ReadInt64(), std::numeric_limits<std::int64_t>::min());
    // All 6 * 8 + 4 * 4 + 4 + 8 = 76 bytes have been consumed, no more and no fewer.
    EXPECT_TRUE(reader.AtEnd());
}

TEST(BinaryReaderTests, ShortReadsRaiseEndOfStream) {
    struct Case {
        const char* name;
        std::string data;
        // The lambdas capture nothing and so convert to a plain function pointer, which lets one
        // case run against two readers.
        void (*read)(BinaryReader&);
    };
    const Case cases[] = {
        {"int32 from 3 bytes", Bytes({1, 2, 3}), [](BinaryReader& r) { r.ReadInt32(); }},
        {"double from 7 bytes", Bytes({1, 2, 3, 4, 5, 6, 7}), [](BinaryReader& r) { r.ReadDouble(); }},
        {"byte from nothing", "", [](BinaryReader& r) { r.ReadByte(); }},
        {"5 bytes from 4", Bytes({1, 2, 3, 4}), [](BinaryReader& r) { r.ReadBytes(5); }},
    };
    for (const Case& c : cases) {
        std::istringstream seekable(c.data);
        BinaryReader a(seekable);
        EXPECT_THROW(c.read(a), Vorlen::EndOfStreamError) << c.name;
        // The same bytes without seeking: here the shortage can only show when the data runs out,
        // not from a length check beforehand.
        ForwardOnlyBuffer forward(c.data);
        std::istream pipe(&forward);
        BinaryReader b(pipe);
        EXPECT_THROW(c.read(b), Vorlen::EndOfStreamError) << c.name << " (forward-only)";
    }
}

TEST(BinaryReaderTests, RemainingIsKnownOnlyForSeekableStreams) {
    std::istringstream seekable(Bytes({1, 2, 3, 4, 5, 6}));
    BinaryReader reader(seekable);
    EXPECT_EQ(reader.Remaining(), 6u);
    // Four of the six bytes go, which leaves 2, and the next byte is the fifth.
    reader.ReadInt32();
    EXPECT_EQ(reader.Remaining(), 2u);
    // Asking does not move the read position.
    EXPECT_EQ(reader.ReadByte(), 5);
    EXPECT_FALSE(reader.AtEnd());
    reader.ReadByte();
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Remaining(), 0u);

    ForwardOnlyBuffer forward(Bytes({1, 2, 3, 4}));
    std::istream pipe(&forward);
    BinaryReader pipeReader(pipe);
    // A query that cannot be answered must not leave the stream in a failed state, since the four
    // bytes still have to be readable afterwards.
    EXPECT_EQ(pipeReader.Remaining(), std::nullopt);
    EXPECT_EQ(pipeReader.ReadInt32(), 0x04030201);
}

TEST(BinaryReaderTests, AHugeByteCountFailsWithoutAllocatingForIt) {
    // A count of 2^62 bytes could never be allocated: the reader must fail on the data, not on memory.
    ForwardOnlyBuffer forward(Bytes({1, 2, 3}));
    std::istream pipe(&forward);
    BinaryReader reader(pipe);
    EXPECT_THROW(reader.ReadBytes(std::size_t{1} << 62), Vorlen::EndOfStreamError);
    // Here the 3 bytes left can be known before reading, yet the caller must see the same error.
    std::istringstream seekable(Bytes({1, 2, 3}));
    BinaryReader seekableReader(seekable);
    EXPECT_THROW(seekableReader.ReadBytes(std::size_t{1} << 62), Vorlen::EndOfStreamError);
}

TEST(BinaryWriterTests, AFailedStreamIsAnError) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    BinaryWriter writer(out);
    // The write itself has to report the failure; this test calls neither flush nor close.
    EXPECT_THROW(writer.WriteInt32(1), Vorlen::IOError);
}
