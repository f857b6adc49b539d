#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Event.h"
#include "Vorlen/Utilities/Files.h"

#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Vorlen::Utilities;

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

// A UTF-8 byte-order mark is skipped at the start of a text, and only there; bytes stay bytes.
TEST(Files, TextReadersSkipAByteOrderMarkAtTheStart) {
    TestSupport::TempDir dir;
    struct Case {
        const char* what;
        std::string content, text;
        std::vector<std::string> lines;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"a mark before the first line", mark + "UMIK-1\r\n20 1.5\n", "UMIK-1\r\n20 1.5\n", {"UMIK-1", "20 1.5"}},
        {"a mark alone", mark, "", {}},
        {"a mark later is text", "a\n" + mark + "b", "a\n" + mark + "b", {"a", mark + "b"}},
        {"two marks: the second is text", mark + mark + "x", mark + "x", {mark + "x"}},
        {"part of a mark is text", "\xEF\xBBx", "\xEF\xBBx", {"\xEF\xBBx"}},
        {"no mark", "20 1.5", "20 1.5", {"20 1.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir / "text.txt";
        Files::WriteAllText(file, c.content);
        EXPECT_EQ(Files::ReadAllText(file), c.text);
        EXPECT_EQ(Files::ReadAllLines(file), c.lines);
        EXPECT_EQ(Files::ReadAllBytes(file).size(), c.content.size());
    }
}

TEST(Files, ChildPathStaysInsideItsFolder) {
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) {
        EXPECT_THROW(Files::ChildPath("/data", bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(Files::ChildPath("/data", "Living room.lfm"), std::filesystem::path("/data/Living room.lfm"));
    EXPECT_EQ(Files::ChildPath("/data", "..hidden"), std::filesystem::path("/data/..hidden"));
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
