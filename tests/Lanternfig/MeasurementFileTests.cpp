/*
 * Checks how measurements are saved and read, using records taken from simulated rooms. Many tests
 * turn records into bytes with Bytes, cut or overwrite them at computed offsets and hand them to
 * ReadBytes; others go through Save and Read on a path in the fixture's directory. The offsets
 * rest on one layout: a 4-byte magic, a record count, the records with a channel and two counted
 * curves, one calibrated byte per record, and 4 bytes of upfiring group bits. Simulated curves
 * have 2048 bands of 8 bytes, so a record takes 4 + 2 × (4 + 16384) = 32780 bytes, and changing
 * the band count would shift the offsets.
 */
#include "Lanternfig/MeasurementFile.h"

#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/BinaryReader.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Lanternfig::MeasurementFile;
using Lanternfig::TargetCurveGenerator;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace Files = Vorlen::Utilities::Files;

namespace {

// The name must match exactly. An unknown name throws, so a renamed layout fails the test that
// uses it instead of quietly testing an empty measurement.
std::vector<ReferenceChannel> LayoutChannels(const std::string& name) {
    for (const Lanternfig::Models::Layout& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == name) {
            return layout.Channels();
        }
    }
    throw std::invalid_argument("no layout " + name);
}

// A measurement of a simulated room, as a run stores it.
std::vector<TargetCurveGenerator> Simulated(std::span<const ReferenceChannel> channels, std::uint64_t seed = 3) {
    // The callers here leave the seed at its default. Records follow the order of the simulated
    // loudspeakers, and the round trip test pairs records[i] with channels[i], so that order must
    // be the order of the channels passed in.
    Lanternfig::Simulation::SimulatedMeasurement room = Lanternfig::Simulation::RoomSimulator(seed).Simulate(channels);
    std::vector<TargetCurveGenerator> records;
    for (const auto& loudspeaker : room.Loudspeakers) {
        records.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint);
    }
    return records;
}

// Goes through the stream overload of Write, so tests get the file contents without touching the
// disk. SavingReplacesTheFile checks that the path overload of Save stores the same bytes.
std::string Bytes(std::span<const TargetCurveGenerator> records) {
    std::ostringstream sink;
    MeasurementFile::Write(records, sink);
    return sink.str();
}

// An empty optional means the magic did not match. Damage further on arrives as an exception,
// EndOfStreamError or FormatError, which passes through to the test.
std::optional<std::vector<TargetCurveGenerator>> ReadBytes(const std::string& bytes) {
    std::istringstream source(bytes);
    return MeasurementFile::Read(source);
}

// Overwrites four bytes in place, lowest byte first, so the length stays the same; the caller must
// keep at + 4 within the string. The value becomes unsigned before the shifts, so negative numbers
// give their two's complement bytes: 1000000 (0x000F4240) is stored as 40 42 0F 00, and -1 as four
// FF bytes.
void PutInt32(std::string& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    }
}

// Passes each number through float32 and back to double, which loses the same digits as storing it
// in the file does.
Equalizer RoundedToSingle(const Equalizer& curve) {
    std::vector<Vorlen::Roomcal::Equalization::Band> bands;
    for (const auto& band : curve.Bands()) {
        bands.emplace_back(static_cast<float>(band.Frequency), static_cast<float>(band.Gain));
    }
    return Equalizer(std::move(bands), true);
}

// Both curves of every record as single-precision storage leaves them: exactly the saved curve
// rounded to float32 and brought to the working grid again, which is within a ten-thousandth of a
// dB of the saved curve.
void ExpectSameCurves(const std::vector<TargetCurveGenerator>& read, const std::vector<TargetCurveGenerator>& saved) {
    // The records are indexed in pairs below, so the sizes must agree first. A failed ASSERT
    // leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(read.size(), saved.size());
    double largest = 0;
    for (std::size_t r = 0; r < saved.size(); ++r) {
        EXPECT_EQ(read[r].Channel(), saved[r].Channel()) << r;
        for (bool near : {true, false}) {
            const Equalizer& a = near ? *read[r].NearField() : *read[r].MainListeningPoint();
            const Equalizer& b = near ? *saved[r].NearField() : *saved[r].MainListeningPoint();
            // The expected curve takes the same path as a stored one, rounding first and then the
            // working grid, which is why the bands can be compared for exact equality.
            Equalizer expected = saved[r].ParseForWork(RoundedToSingle(b));
            ASSERT_EQ(a.Bands().size(), b.Bands().size());
            for (std::size_t i = 0; i < b.Bands().size(); ++i) {
                ASSERT_EQ(a.Bands()[i], expected.Bands()[i]) << "record " << r << " band " << i;
                // The frequency must equal the unrounded one of the saved curve, so the return to
                // the grid has to undo the float32 rounding of frequencies completely. Only the
                // gains may drift, and their largest drift is checked at the end.
                ASSERT_EQ(a.Bands()[i].Frequency, b.Bands()[i].Frequency) << "record " << r << " band " << i;
                largest = std::max(largest, std::abs(a.Bands()[i].Gain - b.Bands()[i].Gain));
            }
        }
    }
    EXPECT_LT(largest, 1e-4);
}

class MeasurementFileTests : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test. The test that counts the directory's entries
    // needs this directory to be empty when it starts.
    TestSupport::TempDir dir;
};

} // namespace

TEST_F(MeasurementFileTests, AnEmptyMeasurementIsTwelveBytesAndReadsBackEmpty) {
    std::filesystem::path path = dir / "empty.lfm";
    MeasurementFile::Save({}, path);
    std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
    // Four magic bytes, a record count of 0, no calibrated bytes because there are no records, and
    // four bytes of upfiring bits: 4 + 4 + 0 + 4 = 12. The upfiring bits are written even when
    // nothing can be upfiring.
    const std::vector<std::uint8_t> expected = {'L', 'F', 'S', 'V', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    auto read = MeasurementFile::Read(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->empty());
}

TEST_F(MeasurementFileTests, AStereoMeasurementOf2048BandCurvesIs65574BytesLaidOutAsStored) {
    std::vector<TargetCurveGenerator> records = Simulated(std::vector{ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    // Only the second record is marked, so the two calibrated bytes must read 0 and then 1. Equal
    // flags would not show whether they are stored in record order.
    records[1].SetCalibrated(true);
    std::filesystem::path path = dir / "stereo.lfm";
    MeasurementFile::Save(records, path);
    EXPECT_EQ(std::filesystem::file_size(path), 65574u); // 4 + 4 + 2 × (4 + 2 × (4 + 2048 × 8)) + 2 + 4

    std::string bytes = Files::ReadAllText(path);
    std::istringstream source(bytes);
    Vorlen::Utilities::BinaryReader reader(source);
    EXPECT_EQ(bytes.substr(0, 4), "LFSV");
    // Steps over the four magic bytes. They were checked in the string above, which does not move
    // the reader.
    reader.ReadInt32();
    EXPECT_EQ(reader.ReadInt32(), 2);
    for (const TargetCurveGenerator& record : records) {
        EXPECT_EQ(reader.ReadInt32(), static_cast<std::int32_t>(record.Channel()));
        // The near field comes before the main listening point in every record. Swapping them
        // would leave the file size unchanged, so only this comparison of values shows it.
        for (const Equalizer* curve : {&*record.NearField(), &*record.MainListeningPoint()}) {
            ASSERT_EQ(reader.ReadInt32(), 2048) << "a positive count: single-precision bands";
            for (const auto& band : curve->Bands()) {
                ASSERT_EQ(reader.ReadSingle(), static_cast<float>(band.Frequency));
                ASSERT_EQ(reader.ReadSingle(), static_cast<float>(band.Gain));
            }
        }
    }
    EXPECT_EQ(reader.ReadByte(), 0);
    EXPECT_EQ(reader.ReadByte(), 1);
    EXPECT_EQ(reader.ReadInt32(), 0);
    // Nothing may follow the upfiring bits. A reader ignores trailing bytes, so a writer that adds
    // some would go unnoticed without this check.
    EXPECT_TRUE(reader.AtEnd());
}

TEST_F(MeasurementFileTests, ARoundTripKeepsChannelsCurvesAndFlags) {
    // 7.1.4 has height groups, so the upfiring bits are exercised together with the calibrated bytes.
    std::vector<ReferenceChannel> channels = LayoutChannels("7.1.4");
    std::vector<TargetCurveGenerator> records = Simulated(channels);
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Records 1, 4, 7 and 10 stay uncalibrated. In 7.1.4, TopFrontLeft is record 7 and
        // TopFrontRight record 8, so the two upfiring loudspeakers differ in their calibrated flag
        // and a mix-up of the two kinds of flag shows.
        records[i].SetCalibrated(i % 3 != 1);
        // Upfiring is stored as one bit per group, not per loudspeaker, so both halves of the
        // front height pair are marked. The count of 2 at the end shows that the rear height pair
        // was not taken along.
        records[i].SetUpfiring(channels[i] == ReferenceChannel::TopFrontLeft || channels[i] == ReferenceChannel::TopFrontRight);
    }
    std::filesystem::path path = dir / "room.lfm";
    MeasurementFile::Save(records, path);
    auto read = MeasurementFile::Read(path);
    ASSERT_TRUE(read.has_value());
    ExpectSameCurves(*read, records);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ((*read)[i].Calibrated(), records[i].Calibrated()) << i;
        EXPECT_EQ((*read)[i].Upfiring(), records[i].Upfiring()) << i;
        EXPECT_FALSE((*read)[i].RoomCurve().has_value()) << "room curves are computed again, not stored";
    }
    EXPECT_EQ(std::count_if(read->begin(), read->end(), [](const TargetCurveGenerator& g) { return g.Upfiring(); }), 2);
}

// Reopening and saving changes nothing: a file read is written back byte for byte (bringing its
// single-precision bands to the working grid again would move them a rounding step each time), and
// a measurement held in its stored form reads back as the same curves from the file it writes.
TEST_F(MeasurementFileTests, AFileReadIsWrittenBackAsReadAndTheStoredFormReadsBackTheSame) {
    std::vector<TargetCurveGenerator> measured = Simulated(LayoutChannels("5.1"));
    std::string file = Bytes(measured);
    auto read = ReadBytes(file);
    ASSERT_TRUE(read);
    // Comparing inside EXPECT_TRUE keeps a failure readable: EXPECT_EQ would print both strings,
    // each of about 197 KB of binary data.
    EXPECT_TRUE(Bytes(*read) == file) << "a reopened file saved again differs";
    // A second pass catches a drift that builds up with repeated saving.
    auto twice = ReadBytes(Bytes(*read));
    ASSERT_TRUE(twice);
    EXPECT_TRUE(Bytes(*twice) == file);

    // AsStored gives records in the form they have after a save and a read, without the detour
    // through a file. Its curves are therefore compared below with plain equality, not with the
    // tolerance used for freshly measured ones.
    std::vector<TargetCurveGenerator> held = MeasurementFile::AsStored(measured);
    EXPECT_TRUE(Bytes(held) == file) << "the stored form writes the file of the measurement";
    auto reopened = ReadBytes(Bytes(held));
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ((*reopened)[i].NearField()->Bands(), held[i].NearField()->Bands()) << i;
        EXPECT_EQ((*reopened)[i].MainListeningPoint()->Bands(), held[i].MainListeningPoint()->Bands()) << i;
    }
}

TEST_F(MeasurementFileTests, SavingReplacesTheFileAndLeavesNoTemporaryFile) {
    std::filesystem::path path = dir / "x.lfm";
    Files::WriteAllText(path, "an older file of another kind");
    std::vector<TargetCurveGenerator> records = Simulated(std::vector{ReferenceChannel::FrontCenter});
    MeasurementFile::Save(records, path);
    EXPECT_EQ(Files::ReadAllText(path), Bytes(records));
    // directory_iterator also lists names that start with a dot, so a temporary file such as
    // .x.lfm left beside the target would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

// A disk that fills up while the file is written (a file size limit stands in for it, in a child
// process): the error names the file being written and the cause, not just a failed stream, and
// the earlier file stays.
TEST_F(MeasurementFileTests, AFullDiskIsReportedWithTheFileAndTheCause) {
    std::filesystem::path path = dir / "Den.lfm";
    Files::WriteAllText(path, "the earlier file");
    // Six records make a file of 8 + 6 × 32780 + 6 + 4 = 196698 bytes, far beyond the 4096 allowed
    // below, so the write is sure to hit the limit.
    std::vector<TargetCurveGenerator> records = Simulated(LayoutChannels("5.1"));
    // The child gets a copy of the buffered stdio output. Flushing first leaves nothing in that
    // copy that could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with EFBIG instead, and Save can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit holds for the whole process and, once the hard limit is lowered, an ordinary
        // process cannot raise it again. This is why it is set in a child and not in the test
        // runner.
        rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(3);
        }
        try {
            MeasurementFile::Save(records, path);
            ::_exit(1);
        } catch (const Vorlen::IOError& e) {
            std::string message = e.what();
            // The message must name the hidden file beside the target, since that is the one being
            // written when the space runs out. The target itself is not opened for writing, which
            // is how its old content survives.
            bool named = message.find((dir / ".Den.lfm").string()) != std::string::npos;
            // This is the system's text for EFBIG, so it reaches the message only if the error
            // number is still known when the exception is built.
            bool cause = message.find("File too large") != std::string::npos;
            ::_exit(named && cause ? 0 : 2);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so WEXITSTATUS means something only after this
    // check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: saved; 2: the message lacks the file or the cause; 3: no limit; 4: another error";
    EXPECT_EQ(Files::ReadAllText(path), "the earlier file");
}

TEST_F(MeasurementFileTests, ARecordWithoutACurveIsRefusedBeforeAnythingIsWritten) {
    Equalizer curve({{20, 0}, {20000, 0}}, true);
    std::filesystem::path path = dir / "kept.lfm";
    Files::WriteAllText(path, "kept");
    for (bool nearMissing : {true, false}) {
        // The first record is complete and only the second lacks a curve. A check made while
        // writing would meet the gap after the first record was already out.
        std::vector<TargetCurveGenerator> records;
        records.emplace_back(ReferenceChannel::FrontLeft, curve, curve);
        records.emplace_back(ReferenceChannel::ScreenLFE, nearMissing ? nullptr : &curve, nearMissing ? &curve : nullptr);
        EXPECT_THROW(MeasurementFile::Save(records, path), std::invalid_argument);
        EXPECT_EQ(Files::ReadAllText(path), "kept");
    }
}

TEST_F(MeasurementFileTests, AnyWrongMagicByteGivesNoMeasurement) {
    std::string bytes = Bytes(Simulated(std::vector{ReferenceChannel::FrontLeft}));
    for (std::size_t i = 0; i < 4; ++i) {
        // None of these characters occurs in the magic, so each replacement is a real change. The
        // small l in place of L also shows that case matters.
        for (char replacement : {'\0', 'l', '\xFF'}) {
            std::string damaged = bytes;
            damaged[i] = replacement;
            EXPECT_FALSE(ReadBytes(damaged).has_value()) << "byte " << i;
        }
    }
    // The magic read as a big-endian number is not the magic either.
    std::string reversed = bytes;
    std::reverse(reversed.begin(), reversed.begin() + 4);
    EXPECT_FALSE(ReadBytes(reversed).has_value());
    // Confirms that the undamaged bytes do read, so the refusals above come from the changed magic
    // and not from something else in the data.
    ASSERT_TRUE(ReadBytes(bytes).has_value());
}

TEST_F(MeasurementFileTests, FilesEndingAfterTheRecordsOrAfterTheFlagsAreOlderFiles) {
    std::vector<ReferenceChannel> channels = LayoutChannels("5.1.2 Front Height");
    std::vector<TargetCurveGenerator> records = Simulated(channels);
    for (TargetCurveGenerator& record : records) {
        record.SetCalibrated(true);
        record.SetUpfiring(record.Channel() == ReferenceChannel::TopFrontLeft);
    }
    std::string bytes = Bytes(records);
    // Counted from the end: 4 bytes of upfiring bits, and before them one calibrated byte for each
    // of the 8 records. The first section that older files lack begins here.
    std::size_t flagsAt = bytes.size() - 4 - records.size();

    auto recordsOnly = ReadBytes(bytes.substr(0, flagsAt));
    ASSERT_TRUE(recordsOnly.has_value());
    ExpectSameCurves(*recordsOnly, records);
    for (const TargetCurveGenerator& record : *recordsOnly) {
        // Every record was saved as calibrated, so false here is the default for a section that is
        // not there, not a value from the file.
        EXPECT_FALSE(record.Calibrated());
        EXPECT_FALSE(record.Upfiring());
    }

    // Drops only the last 4 bytes: the calibrated flags are kept and the upfiring section is
    // missing as a whole.
    auto withFlags = ReadBytes(bytes.substr(0, bytes.size() - 4));
    ASSERT_TRUE(withFlags.has_value());
    for (const TargetCurveGenerator& record : *withFlags) {
        EXPECT_TRUE(record.Calibrated());
        EXPECT_FALSE(record.Upfiring());
    }

    // Shows which sections were present, which the finished records cannot tell: a missing flag
    // and a stored false look the same there. The result is dereferenced unchecked, so the length
    // must include the whole magic.
    auto contents = [&](std::size_t length) {
        std::istringstream source(bytes.substr(0, length));
        return *MeasurementFile::ReadContents(source);
    };
    EXPECT_FALSE(contents(flagsAt).HasCalibratedFlags);
    EXPECT_TRUE(contents(bytes.size() - 4).HasCalibratedFlags);
    EXPECT_FALSE(contents(bytes.size() - 4).Upfirings.has_value());
    EXPECT_EQ(contents(bytes.size()).Upfirings, 32) << "TopFronts";

    // Whatever follows the upfiring bits is ignored.
    auto longer = ReadBytes(bytes + "trailing");
    ASSERT_TRUE(longer.has_value());
    // Record 5 of this layout is TopFrontLeft, after FL FC FR SR SL, and it is the one marked as
    // upfiring above.
    EXPECT_TRUE((*longer)[5].Upfiring());
}

TEST_F(MeasurementFileTests, AFileEndingInsideASectionIsAnEndOfStreamError) {
    std::vector<TargetCurveGenerator> records = Simulated(std::vector{ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight});
    std::string bytes = Bytes(records);
    std::size_t record = 4 + 4 + 2048 * 8;
    // The flags start at 8 + 2 × 32780 = 65568. Cutting exactly there, or exactly 2 bytes later,
    // gives a valid older file, so the last two cuts end inside a section: after 1 of 2 flag bytes
    // and after 3 of 4 upfiring bytes.
    std::size_t flagsAt = 8 + 2 * (4 + 2 * (4 + 2048 * 8));
    struct Cut {
        std::size_t length;
        const char* where;
    };
    const Cut cuts[] = {
        {0, "empty file"},
        {3, "inside the magic"},
        {6, "inside the count"},
        {10, "inside the first channel"},
        {14, "inside the first band count"},
        {8 + 8 + 2048 * 4, "inside the first near field"},
        {8 + record + 4 + 2048 * 8 + 7, "inside the first MLP"},
        {8 + record * 2 + 4 + 100, "inside the second record"},
        {flagsAt + 1, "inside the calibrated flags"},
        {flagsAt + 2 + 3, "inside the upfiring bits"},
    };
    for (const Cut& cut : cuts) {
        EXPECT_THROW(ReadBytes(bytes.substr(0, cut.length)), Vorlen::EndOfStreamError) << cut.where;
    }
    std::filesystem::path path = dir / "cut.lfm";
    Files::WriteAllText(path, bytes.substr(0, 1000));
    EXPECT_THROW(MeasurementFile::Read(path), Vorlen::EndOfStreamError);
}

TEST_F(MeasurementFileTests, CountsLargerThanTheFileAreRefusedWithoutAllocatingForThem) {
    std::string bytes = Bytes(Simulated(std::vector{ReferenceChannel::FrontLeft}));
    // Allocating for any of these counts would exhaust memory rather than raise an end of stream.
    for (std::int32_t count : {2, 1000000, std::numeric_limits<std::int32_t>::max()}) {
        std::string damaged = bytes;
        // The record count lies at offset 4, after the magic. With a count of 2, the reader finds
        // only the 5 bytes of flags and upfiring bits where the second record should be: enough
        // for a channel, but not for a band count.
        PutInt32(damaged, 4, count);
        EXPECT_THROW(ReadBytes(damaged), Vorlen::EndOfStreamError) << count;
    }
    for (std::int32_t bands : {2049, 100000000, std::numeric_limits<std::int32_t>::max(), -268435456}) {
        std::string damaged = bytes;
        // Offset 12 is the band count of the first near field, after magic, record count and
        // channel. With 2049 the curve takes 8 bytes too many, the MLP's band count and first
        // frequency, and the bits of a gain are then read as a count. A negative band count also
        // ends as an end of stream, unlike a negative record count.
        PutInt32(damaged, 12, bands);
        EXPECT_THROW(ReadBytes(damaged), Vorlen::EndOfStreamError) << bands;
    }
    std::string negative = bytes;
    PutInt32(negative, 4, -1);
    EXPECT_THROW(ReadBytes(negative), Vorlen::FormatError);
}

TEST_F(MeasurementFileTests, A128ChannelMeasurementOfUnknownChannelsIsNeverUpfiring) {
    std::vector<ReferenceChannel> channels(128, ReferenceChannel::Unknown);
    std::vector<TargetCurveGenerator> records = Simulated(channels);
    for (TargetCurveGenerator& record : records) {
        record.SetUpfiring(true); // no group bit to store: reads back as not upfiring
    }
    std::string bytes = Bytes(records);
    // 8 + 4195840 + 128 + 4 = 4195980 bytes.
    EXPECT_EQ(bytes.size(), 8 + 128 * (4 + 2 * (4 + 2048 * 8)) + 128 + 4);
    // Setting the bits by hand tests the reader on its own: even with every group marked, a
    // channel that belongs to no group must not become upfiring.
    PutInt32(bytes, bytes.size() - 4, -1); // every group bit set
    auto read = ReadBytes(bytes);
    ASSERT_TRUE(read.has_value());
    ExpectSameCurves(*read, records);
    for (const TargetCurveGenerator& record : *read) {
        EXPECT_EQ(record.Channel(), ReferenceChannel::Unknown);
        EXPECT_FALSE(record.Upfiring());
    }
}

TEST_F(MeasurementFileTests, ReadingAMissingFileOrAFolderIsAnIOErrorWithThePath) {
    // The second path exists but is a folder, so checking only for existence would not be enough
    // to refuse it.
    for (std::filesystem::path path : {dir / "missing.lfm", dir.path()}) {
        try {
            MeasurementFile::Read(path);
            ADD_FAILURE() << path;
        } catch (const Vorlen::IOError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
}

// Bands no measurement can hold (a damaged file, or numbers put there by hand) are refused when
// the file is read, naming the channel, the curve and the value; they would otherwise become NaN
// filters downstream. The limits themselves are values a file may hold.
TEST_F(MeasurementFileTests, NonPhysicalGainsAndFrequenciesAreAFormatErrorNamingChannelAndValue) {
    const std::string bytes = Bytes(Simulated(std::vector{ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight}));
    const std::size_t curveSize = 4 + 2048 * 8;
    // The first band of a curve: its frequency, then its gain (float32 each).
    auto bandAt = [&](int record, bool mlp, int band) {
        // Skips the magic and record count, the whole records before, the channel, the near field
        // if the MLP is wanted, and the curve's band count. Band 0 of record 0's near field is at
        // 8 + 4 + 4 = 16; that of record 1's MLP is at 8 + 32780 + 4 + 16388 + 4 = 49184.
        return static_cast<std::size_t>(8 + record * (4 + 2 * curveSize) + 4 + (mlp ? curveSize : 0) + 4 + band * 8);
    };
    auto withFloat = [&](std::size_t at, float value) {
        std::string damaged = bytes;
        // Copies the number as it lies in memory, so the result fits the file's byte order, lowest
        // byte first, on a little-endian machine. Each call starts from the intact bytes, so
        // damage does not add up between cases.
        std::memcpy(&damaged[at], &value, sizeof value);
        return damaged;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string gainRange = "; a measured gain lies between -200 and 200 dB.";
    const std::string frequencyRange = "; a measured frequency lies above 0 and up to 1000000 Hz.";
    struct Case {
        int record;
        bool mlp;
        bool gain;
        float value;
        std::string message;
    };
    // Messages count channels from 1, so record 0 is Channel 1. The chosen numbers have exact
    // float32 values, so -200.5 comes back in the text as -200.5.
    const Case cases[] = {
        {0, false, true, 1e5f, "Channel 1 (FrontLeft): the near-field curve has a gain of 100000 dB at 10 Hz" + gainRange},
        {1, true, true, inf, "Channel 2 (FrontRight): the MLP curve has a gain of Infinity dB at 10 Hz" + gainRange},
        {0, true, true, -inf, "Channel 1 (FrontLeft): the MLP curve has a gain of -Infinity dB at 10 Hz" + gainRange},
        {1, false, true, nan, "Channel 2 (FrontRight): the near-field curve has a gain of NaN dB at 10 Hz" + gainRange},
        {0, false, true, -200.5f, "Channel 1 (FrontLeft): the near-field curve has a gain of -200.5 dB at 10 Hz" + gainRange},
        {0, false, false, 0.0f, "Channel 1 (FrontLeft): the near-field curve has a band at 0 Hz" + frequencyRange},
        {1, true, false, -10.0f, "Channel 2 (FrontRight): the MLP curve has a band at -10 Hz" + frequencyRange},
        {0, true, false, inf, "Channel 1 (FrontLeft): the MLP curve has a band at Infinity Hz" + frequencyRange},
        {1, false, false, nan, "Channel 2 (FrontRight): the near-field curve has a band at NaN Hz" + frequencyRange},
        {0, false, false, 2e6f, "Channel 1 (FrontLeft): the near-field curve has a band at 2000000 Hz" + frequencyRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A band is its frequency followed by its gain, so the gain lies 4 bytes further on.
        std::string damaged = withFloat(bandAt(c.record, c.mlp, 0) + (c.gain ? 4 : 0), c.value);
        try {
            ReadBytes(damaged);
            ADD_FAILURE() << "no error";
        } catch (const Vorlen::FormatError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The limits are inside: a file holding them reads.
    std::string extreme = withFloat(bandAt(0, false, 0) + 4, 200.0f);
    float low = -200.0f;
    std::memcpy(&extreme[bandAt(1, true, 0) + 4], &low, sizeof low);
    float top = 1e6f;
    // The last band of the curve takes the top frequency, which keeps the frequencies ascending.
    std::memcpy(&extreme[bandAt(0, true, 2047)], &top, sizeof top);
    std::optional<std::vector<TargetCurveGenerator>> read = ReadBytes(extreme);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 2u);
}
