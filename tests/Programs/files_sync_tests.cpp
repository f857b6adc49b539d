// Durability of the file helpers' atomic writes: the new file's data is synced before the rename
// and its folder after the rename, so a power cut after a write has returned keeps the new file.
// A power cut cannot be staged in a test, so this program watches the syncs instead: it defines
// fsync and fdatasync itself, which takes the place of the C library's for every caller linked
// into it, records what each call syncs and passes it on to the kernel. It is a test program of
// its own so that no other test runs with the stand-ins.
#include "Vorlen/Format/RIFFWaveWriter.h"
#include "Vorlen/Utilities/ByteSink.h"
#include "Vorlen/Utilities/Files.h"

#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

struct SyncCall {
    bool folder = false;
    dev_t device = 0;
    ino_t inode = 0;
    // Whether the watched file held its new content when the call was made.
    bool targetWritten = false;
};

std::mutex watchMutex;
std::string watchedPath;
std::string watchedContent;
std::vector<SyncCall> calls;

// The file's content read with plain system calls (nothing here may sync).
bool Holds(const std::string& path, const std::string& content) {
    int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd < 0) {
        return false;
    }
    std::string read;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        read.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return read == content;
}

void Record(int fd) {
    std::lock_guard lock(watchMutex);
    if (watchedPath.empty()) {
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return;
    }
    calls.push_back({S_ISDIR(info.st_mode), info.st_dev, info.st_ino, Holds(watchedPath, watchedContent)});
}

} // namespace

extern "C" int fsync(int fd) {
    Record(fd);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    Record(fd);
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

namespace Files = Vorlen::Utilities::Files;
namespace fs = std::filesystem;

class Watch {
public:
    Watch(const fs::path& target, std::string content) {
        std::lock_guard lock(watchMutex);
        watchedPath = target.string();
        watchedContent = std::move(content);
        calls.clear();
    }
    ~Watch() {
        std::lock_guard lock(watchMutex);
        watchedPath.clear();
    }
    std::vector<SyncCall> Calls() const {
        std::lock_guard lock(watchMutex);
        return calls;
    }
};

} // namespace

// Every way the helpers write a file: the data is synced while the file is not yet in place, and
// the folder holding it once it is.
TEST(FilesSync, EveryAtomicWriteSyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
    TestSupport::TempDir dir;
    fs::path folder = dir / "data";
    fs::create_directories(folder);
    const std::string text = "1000 -3.5\n2000 1.25\n";
    const std::vector<float> samples = {0.5f, -0.25f, 0.0f, 1.0f};
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    const Case cases[] = {
        {"WriteAllText", [&](const fs::path& path) { Files::WriteAllText(path, text); }},
        {"WriteAllBytes",
         [&](const fs::path& path) {
             Files::WriteAllBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
         }},
        {"AtomicFileWriter",
         [&](const fs::path& path) {
             Files::AtomicFileWriter writer(path);
             writer.Write(text);
             writer.Commit();
         }},
        {"AtomicFileSink",
         [&](const fs::path& path) {
             Vorlen::Utilities::AtomicFileSink sink(path);
             sink.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
             sink.Close();
         }},
        {"RIFFWaveWriter",
         [&](const fs::path& path) {
             Vorlen::Format::RIFFWaveWriter::Write(path, samples, 2, 48000, Vorlen::Format::BitDepth::Float32);
         }},
    };
    struct stat folderInfo {};
    ASSERT_EQ(::stat(folder.c_str(), &folderInfo), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path target = folder / (std::string(c.name) + ".out");
        // An older file of the same name: the new one must replace it durably too.
        Files::AppendAllText(target, "older content");
        // What the write leaves in the file, known beforehand from a write elsewhere.
        fs::path reference = dir / (std::string(c.name) + ".reference");
        c.write(reference);
        const std::string expected = Files::ReadAllText(reference);

        std::vector<SyncCall> seen;
        {
            Watch watch(target, expected);
            c.write(target);
            seen = watch.Calls();
        }
        ASSERT_EQ(Files::ReadAllText(target), expected);
        auto folderSync = std::find_if(seen.begin(), seen.end(), [&](const SyncCall& call) {
            return call.folder && call.device == folderInfo.st_dev && call.inode == folderInfo.st_ino;
        });
        ASSERT_NE(folderSync, seen.end()) << "the folder was never synced";
        EXPECT_TRUE(folderSync->targetWritten) << "the folder was synced before the file was in place";
        auto dataSync = std::find_if(seen.begin(), folderSync, [](const SyncCall& call) { return !call.folder; });
        ASSERT_NE(dataSync, folderSync) << "the file's data was not synced before its folder";
        EXPECT_FALSE(dataSync->targetWritten) << "the data was synced only after the file was in place";
    }
}
