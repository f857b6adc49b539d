#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Event.h"
#include "Vorlen/Utilities/Files.h"

#include "Support/Subprocess.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vorlen::Utilities;

namespace {

namespace fs = std::filesystem;

// The names in `folder` that start with `prefix`.
std::vector<std::string> NamesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A process in the middle of an atomic write of `target`: started, and known to have put bytes
// into its temporary file before the constructor returns.
class UnfinishedWrite {
public:
    explicit UnfinishedWrite(const fs::path& target) {
        int fds[2];
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        child = std::make_unique<TestSupport::ChildProcess>(
            std::vector<std::string>{LANTERNFIG_ATOMIC_WRITE_CHILD, target.string(), std::to_string(fds[1])},
            TestSupport::Environment{});
        ::close(fds[1]);
        char byte = 0;
        ssize_t got;
        while ((got = ::read(fds[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        ::close(fds[0]);
        if (got != 1) {
            throw std::runtime_error("the writer ended before it wrote anything");
        }
    }
    void Kill() {
        child->Kill(SIGKILL);
        child->Wait();
        child.reset();
    }

private:
    std::unique_ptr<TestSupport::ChildProcess> child;
};

// Runs `body` in a forked child and returns its exit code (the child's failures cannot reach
// GoogleTest, so it reports through the code).
int InChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

TEST(Files, AtomicWriteReplacesOnlyOnCommit) {
    TestSupport::TempDir dir;
    auto target = dir / "cal.txt";
    Files::WriteAllText(target, "old\n");
    {
        Files::AtomicFileWriter writer(target);
        writer.Write("new content that is never committed");
        EXPECT_EQ(Files::ReadAllText(target), "old\n");
    }
    EXPECT_EQ(Files::ReadAllText(target), "old\n");
    // Nothing but the target remains in the folder: the temporary file is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    Files::AtomicFileWriter writer(target);
    std::string big(200000, 'x'); // larger than the buffer
    writer.Write("head");
    writer.Write(big);
    writer.Seek(0);
    writer.Write("HEAD");
    writer.Commit();
    std::string text = Files::ReadAllText(target);
    EXPECT_EQ(text.size(), 200004u);
    EXPECT_EQ(text.substr(0, 5), "HEADx");
}

TEST(Files, ErrorsNameThePath) {
    TestSupport::TempDir dir;
    try {
        Files::ReadAllText(dir / "missing.txt");
        FAIL() << "no error";
    } catch (const Vorlen::IOError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos);
    }
    EXPECT_THROW(Files::WriteAllText(dir / "no" / "folder.txt", "x"), Vorlen::IOError);
}

TEST(Files, AppendNeverTruncatesAndLinesSplitAtEveryLineEnd) {
    TestSupport::TempDir dir;
    auto target = dir / "error.txt";
    Files::AppendAllText(target, "a\r\nb\n");
    Files::AppendAllText(target, "c\rd\n\n");
    EXPECT_EQ(Files::ReadAllLines(target), (std::vector<std::string>{"a", "b", "c", "d", ""}));
    EXPECT_EQ(Files::SplitLines("x"), std::vector<std::string>{"x"});
    EXPECT_TRUE(Files::SplitLines("").empty());
}

TEST(Files, ChildPathStaysInsideItsFolder) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_THROW(Files::ChildPath("/data", bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(Files::ChildPath("/data", "Living room.lfm"), std::filesystem::path("/data/Living room.lfm"));
    EXPECT_EQ(Files::ChildPath("/data", "..hidden"), std::filesystem::path("/data/..hidden"));
}

// A killed writer's temporary file can never be committed: the next write of the same target
// removes it. Temporaries of a writer that still runs, or of another target, stay.
TEST(Files, AKilledWritersTemporaryGoesWithTheNextWriteOfItsTarget) {
    TestSupport::TempDir dir;
    fs::path target = dir / "cal.txt";
    fs::path other = dir / "cal.txt.bak";
    Files::WriteAllText(target, "old\n");
    UnfinishedWrite killed(target);
    UnfinishedWrite killedOther(other);
    UnfinishedWrite running(target);
    killed.Kill();
    killedOther.Kill();
    ASSERT_EQ(NamesStartingWith(dir.path(), ".cal.txt.tmp-").size(), 2u) << "the kills left the temporaries";
    std::vector<std::string> otherTemporaries = NamesStartingWith(dir.path(), ".cal.txt.bak.tmp-");
    ASSERT_EQ(otherTemporaries.size(), 1u);

    Files::WriteAllText(target, "new\n");
    EXPECT_EQ(Files::ReadAllText(target), "new\n");
    EXPECT_EQ(NamesStartingWith(dir.path(), ".cal.txt.tmp-").size(), 1u) << "only the running writer's file stays";
    EXPECT_EQ(NamesStartingWith(dir.path(), ".cal.txt.bak.tmp-"), otherTemporaries);

    running.Kill();
    Files::WriteAllText(target, "newer\n");
    EXPECT_TRUE(NamesStartingWith(dir.path(), ".cal.txt.tmp-").empty());
    EXPECT_EQ(Files::ReadAllText(target), "newer\n");
}

// Temporary names cannot be foreseen: files already holding every name an earlier process with
// this process's id could have used (its id and a running number) do not stop a write.
TEST(Files, LeftoversNamedAfterThisProcessDoNotBlockAWrite) {
    TestSupport::TempDir dir;
    fs::path target = dir / "prefs.txt";
    const std::string prefix = ".prefs.txt.tmp-" + std::to_string(::getpid()) + "-";
    for (int n = 0; n < 1000; ++n) {
        int fd = ::open((dir.path() / (prefix + std::to_string(n))).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_NO_THROW(Files::WriteAllText(target, "a\n"));
    ASSERT_NO_THROW(Files::WriteAllText(target, "b\n"));
    EXPECT_EQ(Files::ReadAllText(target), "b\n");
    // Their owner (this process) runs, so they are not taken for a dead writer's.
    EXPECT_EQ(NamesStartingWith(dir.path(), prefix).size(), 1000u);
}

// A write never puts a plain file in place of a folder, FIFO or device it was pointed at.
TEST(Files, ATargetThatIsNotARegularFileIsNeverReplaced) {
    TestSupport::TempDir dir;
    fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::path folder = dir / "folder";
    fs::create_directories(folder / "inside");
    fs::path link = dir / "link";
    fs::create_symlink(fifo, link);
    struct Case {
        fs::path target;
        fs::file_type type;
    } cases[] = {{fifo, fs::file_type::fifo}, {folder, fs::file_type::directory}, {link, fs::file_type::fifo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.string());
        try {
            Files::WriteAllText(c.target, "text");
            ADD_FAILURE() << "no error";
        } catch (const Vorlen::IOError& e) {
            EXPECT_NE(std::string(e.what()).find(c.target.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
        }
        EXPECT_EQ(fs::status(c.target).type(), c.type);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(NamesStartingWith(dir.path(), ".").empty());
}

// A full disk (a file size limit stands in for it) and a folder that cannot be written: the write
// fails with an IOError and the earlier file stays whole, with no temporary file left.
TEST(Files, AFullDiskOrAReadOnlyFolderFailsTheWriteAndKeepsTheEarlierFile) {
    TestSupport::TempDir dir;
    fs::path target = dir / "backup.lfm";
    const std::string earlier(20000, 'e');
    Files::WriteAllText(target, earlier);
    const std::vector<std::uint8_t> bigger(1 << 20, 0x5a);
    // 0: IOError as expected; 1: the write succeeded; 2: another error; 3: the set-up failed.
    auto write = [&] {
        try {
            Files::WriteAllBytes(target, bigger);
            return 1;
        } catch (const Vorlen::IOError&) {
            return 0;
        } catch (...) {
            return 2;
        }
    };
    int full = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 * 1024, 64 * 1024};
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? write() : 3;
    });
    EXPECT_EQ(full, 0);
    EXPECT_EQ(Files::ReadAllText(target), earlier);
    EXPECT_TRUE(NamesStartingWith(dir.path(), ".").empty());

    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    int readOnly = InChild([&] {
        // Permissions do not bind the superuser: write as nobody instead.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0)) {
            return 3;
        }
        return write();
    });
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(Files::ReadAllText(target), earlier);
    EXPECT_TRUE(NamesStartingWith(dir.path(), ".").empty());
}

TEST(Files, CopyFileCopiesEveryByteAndReplacesTheTargetWhole) {
    TestSupport::TempDir dir;
    // Several read pieces long, with a tail that is not a whole piece, and every byte value.
    std::vector<std::uint8_t> bytes(3 * 65536 + 1234);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
    }
    Files::WriteAllBytes(dir / "source.zip", bytes);
    Files::WriteAllText(dir / "target.zip", "older and shorter");
    Files::CopyFile(dir / "source.zip", dir / "target.zip");
    EXPECT_EQ(Files::ReadAllBytes(dir / "target.zip"), bytes);
    EXPECT_EQ(Files::ReadAllBytes(dir / "source.zip"), bytes);

    Files::WriteAllText(dir / "empty", "");
    Files::CopyFile(dir / "empty", dir / "copy of empty");
    EXPECT_EQ(Files::ReadAllText(dir / "copy of empty"), "");
    EXPECT_TRUE(NamesStartingWith(dir.path(), ".").empty());
}

TEST(Files, CopyFileRefusesWhatIsNotARegularFileAndLeavesTheTarget) {
    TestSupport::TempDir dir;
    Files::WriteAllText(dir / "target", "kept");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The FIFO has no writer: opening it must not wait for one.
    for (const char* source : {"folder", "fifo", "missing"}) {
        EXPECT_THROW(Files::CopyFile(dir / source, dir / "target"), Vorlen::IOError) << source;
        EXPECT_EQ(Files::ReadAllText(dir / "target"), "kept") << source;
    }
    EXPECT_THROW(Files::CopyFile(dir / "target", dir / "folder"), Vorlen::IOError);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(NamesStartingWith(dir.path(), ".").empty());
}

TEST(Event, RaisesInSubscriptionOrderAndToleratesRemovalWhileRaising) {
    Event<int> event;
    std::vector<int> seen;
    Event<int>::Token second = 0;
    event.Add([&](int v) {
        seen.push_back(v);
        event.Remove(second);
    });
    second = event.Add([&](int v) { seen.push_back(v * 10); });
    event.Add([&](int v) { seen.push_back(v * 100); });
    event.Raise(1); // the copy still holds the second handler
    event.Raise(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 100, 2, 200}));
}
