/*
 * Tests ZIP packing at two levels: ZipArchive working on folders and on entries in memory, and
 * ShareHelper, which chooses file names and packs files into the data directory. Archives are read
 * back with ReadZip, and in one test also by unzip and Python in their own processes, so the
 * format is not judged by the project's own test reader alone. Tests of failed packing plant an
 * older file at the target and require its content to survive.
 */
#include "Lanternfig/Persistence/ZipArchive.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ShareHelper.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <span>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Lanternfig::Persistence::DataDirectory;
using Lanternfig::Persistence::ShareHelper;
using Lanternfig::Persistence::ZipArchive;
using namespace TestSupport;
namespace Files = Vorlen::Utilities::Files;
namespace fs = std::filesystem;

// Sorted because directory_iterator gives no fixed order. It does not descend, and subfolders are
// listed by name like files, which is why "temp" appears beside "out.zip" below.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZipArchiveTest, PacksTheFolderWithRelativeEntryNames) {
    TempDir dir;
    fs::path folder = dir / "temp";
    fs::create_directories(folder / "sub");
    // Bytes a text conversion would damage, and a file big enough to be compressed.
    std::string binary("\x00\r\n\xff", 4);
    // 5000 lines of 8 bytes make 40000 bytes, so the size check below demands an archive under
    // 10000 bytes.
    std::string large;
    for (int i = 0; i < 5000; ++i) {
        large += "20 -1.5\n";
    }
    Files::WriteAllText(folder / "Room L.txt", "L\n");
    Files::WriteAllText(folder / "sub" / "impulse.wav", binary);
    Files::WriteAllText(folder / "Räume.txt", large);
    fs::path archive = dir / "out.zip";
    ZipArchive::PackFolder(folder, archive);

    ZipEntries entries = ReadZip(archive);
    // The names are in byte order: "Räume.txt" follows "Room L.txt" because the UTF-8 form of "ä"
    // starts with 0xC3, which is above "o". The subfolder is joined with a forward slash.
    EXPECT_EQ(entries.names, (std::vector<std::string>{"Room L.txt", "Räume.txt", "sub/impulse.wav"}));
    EXPECT_EQ(entries.contents["Room L.txt"], "L\n");
    EXPECT_EQ(entries.contents["sub/impulse.wav"], binary);
    EXPECT_EQ(entries.contents["Räume.txt"], large);
    EXPECT_LT(fs::file_size(archive), large.size() / 4);
    // Nothing but the archive is left beside it.
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"out.zip", "temp"}));
}

// A WAVE header followed by float samples of a decaying impulse: what a FIR export writes.
std::string WaveFile(const char* riff) {
    std::string bytes(riff, 4);
    // The length is given because the literal contains zero bytes, and without it the string would
    // end at the first one.
    bytes += std::string("\x24\x00\x01\x00WAVEfmt ", 12);
    for (int i = 0; i < 20000; ++i) {
        // The factor runs from -3 to 3 and the divisor starts at 1, so the first sample is -0.03
        // and later ones fade. With the 16 bytes before them, the 20000 floats make 80016 bytes.
        float sample = (i % 7 - 3) * 0.01f / static_cast<float>(1 + i);
        bytes.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
    return bytes;
}

// The span only views the text, so the string must outlive every entry built from it. A temporary
// string must not be passed here.
std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// WAVE files are stored, everything else deflated; unzip and Python's zipfile read the archive
// and find every entry with its method, its date and its bytes.
TEST(ZipArchiveTest, WaveFilesAreStoredAndTextIsDeflatedForEveryReader) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 4000; ++i) {
        text += "Filter " + std::to_string(i) + ": ON PK Fc 100 Hz Gain -1.5 dB Q 4\n";
    }
    const std::string riff = WaveFile("RIFF"), rf64 = WaveFile("RF64");
    const std::string notWave = "RIFF\x10\x00\x00\x00AVI " + text;
    const std::time_t modified = 1700000000; // 2023-11-14 22:13:20 UTC
    const std::vector<ZipArchive::Entry> entries = {
        {"Room L.wav", Bytes(riff), modified},
        {"Room R.wav", Bytes(rf64), modified},
        {"Room.txt", Bytes(text), modified},
        {"sub/video.avi", Bytes(notWave), modified},
        {"empty.txt", {}, modified},
    };
    const fs::path archive = dir / "out.zip";
    ZipArchive::Pack(entries, archive);

    ProcessResult test = RunProcess({"/usr/bin/unzip", "-t", archive.string()});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;

    // Python extracts every entry into a folder of its own and lists name, method and size.
    const char* script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    assert z.testzip() is None\n"
        "    for i in z.infolist():\n"
        "        kind = {zipfile.ZIP_STORED: 'stored', zipfile.ZIP_DEFLATED: 'deflated'}[i.compress_type]\n"
        "        print(i.filename, kind, i.file_size, '%04d-%02d-%02d' % i.date_time[:3])\n"
        "    z.extractall(sys.argv[2])\n";
    ProcessResult python = RunProcess({"/usr/bin/python3", "-c", script, archive.string(), (dir / "py").string()});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    // The date in local time, as ZIP stores it.
    std::tm local{};
    // The day depends on the machine's time zone: the moment above is still 14 November in UTC but
    // already the 15th in a zone two hours ahead. A fixed date would fail there.
    localtime_r(&modified, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    std::string expected;
    // The first row spells out the tuple type and the others convert to it. The rows follow the
    // packing order, because the joined text is compared with Python's listing as a whole.
    for (const auto& [name, content, kind] : {std::tuple{"Room L.wav", riff, "stored"}, {"Room R.wav", rf64, "stored"},
                                              {"Room.txt", text, "deflated"}, {"sub/video.avi", notWave, "deflated"},
                                              {"empty.txt", std::string(), "deflated"}}) {
        // In UTC the first line reads "Room L.wav stored 80016 2023-11-14".
        expected += std::string(name) + " " + kind + " " + std::to_string(content.size()) + " " + day + "\n";
        EXPECT_EQ(Files::ReadAllText(dir / "py" / name), content) << name;
    }
    // An empty entry may be stored: the method of nothing does not matter.
    std::string out = python.out;
    const std::string emptyStored = "empty.txt stored 0 ";
    // Rewriting the listing lets a single expected text serve both outcomes; if the entry was
    // deflated, nothing is found and the listing stays as it is.
    if (auto at = out.find(emptyStored); at != std::string::npos) {
        out.replace(at, emptyStored.size(), "empty.txt deflated 0 ");
    }
    EXPECT_EQ(out, expected);
    // The fastest level still shrinks the text to a fraction.
    EXPECT_LT(fs::file_size(archive), riff.size() + rf64.size() + text.size() / 4);

    ZipEntries read = ReadZip(archive);
    // Pack keeps the order it was given, so "empty.txt" stays last instead of being sorted to the
    // front.
    EXPECT_EQ(read.names, (std::vector<std::string>{"Room L.wav", "Room R.wav", "Room.txt", "sub/video.avi", "empty.txt"}));

    // Same name, different contents: the pair is refused by name, and no partial archive may
    // remain.
    const std::vector<ZipArchive::Entry> twice = {{"a.txt", Bytes(text), modified}, {"a.txt", Bytes(riff), modified}};
    EXPECT_THROW(ZipArchive::Pack(twice, dir / "twice.zip"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(dir / "twice.zip"));
}

TEST(ZipArchiveTest, ReplacesAnOlderArchiveAndPacksEmptyFolders) {
    TempDir dir;
    fs::create_directories(dir / "a");
    Files::WriteAllText(dir / "a" / "x.txt", "x");
    // The old file is not a valid ZIP, so packing must replace it without needing to read it.
    Files::WriteAllText(dir / "out.zip", "not an archive");
    ZipArchive::PackFolder(dir / "a", dir / "out.zip");
    EXPECT_EQ(ReadZip(dir / "out.zip").names, std::vector<std::string>{"x.txt"});

    fs::create_directories(dir / "empty");
    // An empty folder is not an error. It yields a readable archive without entries, and "x.txt"
    // from the previous one must be gone.
    ZipArchive::PackFolder(dir / "empty", dir / "out.zip");
    EXPECT_TRUE(ReadZip(dir / "out.zip").names.empty());
}

TEST(ZipArchiveTest, FailuresNameThePathAndKeepTheOldArchive) {
    TempDir dir;
    Files::WriteAllText(dir / "out.zip", "old");
    try {
        ZipArchive::PackFolder(dir / "missing", dir / "out.zip");
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // PackFolder throws.
        FAIL() << "no error";
    } catch (const Vorlen::IOError& e) {
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
    fs::create_directories(dir / "a");
    Files::WriteAllText(dir / "a" / "x.txt", "x");
    // The target's parent folder is not created on demand; its absence is reported as an IOError.
    EXPECT_THROW(ZipArchive::PackFolder(dir / "a", dir / "no such folder" / "out.zip"), Vorlen::IOError);
    EXPECT_EQ(Files::ReadAllText(dir / "out.zip"), "old");
}

// Only the last extension is cut, so "Living room.2024.lfm" keeps ".2024", and leading folders are
// dropped. A stored path wins over the default name, an empty path counts as none, and
// "Calibration result" is used when both are empty.
TEST(ShareHelperTest, FileNamesComeFromTheStoredMeasurement) {
    struct Case {
        std::optional<std::string> saveFilePath;
        std::string defaultFileName;
        std::string expected;
    } cases[] = {
        {"Living room.lfm", "", "Living room"},
        {"Living room.2024.lfm", "", "Living room.2024"},
        {"Living room", "My room curve", "Living room"},
        {"folder/Den.lfm", "", "Den"},
        {std::nullopt, "My room curve", "My room curve"},
        {std::nullopt, "", "Calibration result"},
        {"", "", "Calibration result"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShareHelper::GetFileName(c.saveFilePath, c.defaultFileName), c.expected)
            << c.saveFilePath.value_or("(none)");
    }
}

// The sources lie in a folder apart from the data directory, so a test can check separately that
// the originals were removed and what was left beside the archive.
class DataDirectoryFixture : public ::testing::Test {
protected:
    void SetUp() override { DataDirectory::SetOverride(data.path()); }
    void TearDown() override { DataDirectory::SetOverride(std::nullopt); }
    TempDir data;
    TempDir elsewhere;
};

TEST_F(DataDirectoryFixture, ZipFilesMovesTheFilesIntoOneArchive) {
    Files::WriteAllText(elsewhere / "traces 1.log", "one");
    Files::WriteAllText(elsewhere / "traces 2.log", "two");
    Files::WriteAllText(data / "traces.zip", "older");
    std::vector<fs::path> files = {elsewhere / "traces 1.log", elsewhere / "traces 2.log"};
    fs::path archive = ShareHelper::ZipFiles(files, "traces");
    EXPECT_EQ(archive, data / "traces.zip");
    ZipEntries entries = ReadZip(archive);
    // Entries carry the bare file names, without the folder the files came from.
    EXPECT_EQ(entries.names, (std::vector<std::string>{"traces 1.log", "traces 2.log"}));
    EXPECT_EQ(entries.contents["traces 2.log"], "two");
    EXPECT_TRUE(FilesIn(elsewhere.path()).empty());
    EXPECT_EQ(FilesIn(data.path()), std::vector<std::string>{"traces.zip"});
}

// Packing on a full disk (a file size limit stands in for it) fails, and the older archive stays.
TEST_F(DataDirectoryFixture, ZipFilesOnAFullDiskKeepsTheOlderArchive) {
    Files::WriteAllText(data / "traces.zip", "older");
    // The changing number keeps the text from compressing to almost nothing: the archive has to
    // outgrow the 4096 bytes allowed below, or packing would succeed. The log is written before
    // the fork, so the limit does not touch it.
    std::string log;
    for (int i = 0; i < 20000; ++i) {
        log += "Lanternfig.UI.Slideshow.NextSlide(" + std::to_string(i) + ") Entry\n";
    }
    Files::WriteAllText(elsewhere / "traces 1.log", log);
    // The limit applies to a whole process and lowers the hard limit too, so it is set in a child
    // and the test runner keeps its own.
    pid_t pid = ::fork();
    if (pid == 0) {
        // By default this signal ends the process at the first write past the limit. Ignored, it
        // lets the write fail with an error that the packing code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        int code = 3;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            try {
                std::vector<fs::path> files = {elsewhere / "traces 1.log"};
                ShareHelper::ZipFiles(files, "traces");
                code = 1;
            } catch (const Vorlen::IOError&) {
                code = 0;
            } catch (...) {
                code = 2;
            }
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0: IOError, 1: no error, 2: another error, 3: no limit";
    ASSERT_TRUE(fs::exists(data / "traces.zip"));
    EXPECT_EQ(Files::ReadAllText(data / "traces.zip"), "older");
}

// Names with a path separator, the empty name and ".." are refused with invalid_argument rather
// than IOError. The refusal comes before any change: the source file is still there and the data
// directory is still empty.
TEST_F(DataDirectoryFixture, ZipNamesStayInsideTheDataDirectory) {
    Files::WriteAllText(elsewhere / "a.txt", "a");
    std::vector<fs::path> files = {elsewhere / "a.txt"};
    for (const char* name : {"../escape", "a/b", "", ".."}) {
        EXPECT_THROW(ShareHelper::ZipFiles(files, name), std::invalid_argument) << name;
    }
    EXPECT_TRUE(fs::exists(elsewhere / "a.txt"));
    EXPECT_TRUE(FilesIn(data.path()).empty());
}

} // namespace
