/*
 * Checks the error dump: the text layout of one block, the appending of blocks to error.txt in the
 * data directory, and the behaviour when that directory cannot be used. The first test calls the
 * formatter directly with a fixed time; the others go through DumpException, where only the shape
 * of the time can be compared. When a dump cannot be written, the failure goes to the tracer and
 * not to the caller.
 */
#include "Lanternfig/Persistence/ErrorHandling.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Tracer.h"
#include "Support/TempDir.h"
#include "Support/TextPattern.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Lanternfig::Persistence::DataDirectory;
using Lanternfig::Persistence::ErrorHandling;
namespace Files = Vorlen::Utilities::Files;

class ErrorHandlingTests : public ::testing::Test {
protected:
    void SetUp() override { DataDirectory::SetOverride(dir.path()); }
    void TearDown() override {
        DataDirectory::SetOverride(std::nullopt);
        // The tracer is static state too, so it is stopped here even when a test ends before its
        // own Stop.
        Lanternfig::Tracer::Stop();
    }
    TestSupport::TempDir dir;
};

// The blocks of a dump file: each ends with an empty line.
std::vector<std::string> Blocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::size_t start = 0;
    // Resuming at end + 2 skips both line breaks: "a\n\nb\n\n" gives "a" and "b" and leaves start
    // at 6, the size of the text.
    for (std::size_t end; (end = text.find("\n\n", start)) != std::string::npos; start = end + 2) {
        blocks.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last block";
    return blocks;
}

TEST_F(ErrorHandlingTests, BlockLayout) {
    EXPECT_EQ(ErrorHandling::FormatDump("01/05/2024 09:03:07", "boom {0}", "   at A\n   at B"),
              "01/05/2024 09:03:07: boom {0}\n   at A\n   at B\n\n");
    // An empty stack trace still takes its line, hence three line breaks: after the message, after
    // the empty trace and at the end of the block.
    EXPECT_EQ(ErrorHandling::FormatDump("01/05/2024 09:03:07", "boom", ""), "01/05/2024 09:03:07: boom\n\n\n");
    EXPECT_TRUE(TestSupport::MatchesPattern(ErrorHandling::GeneralDateTimeNow(), "##/##/#### ##:##:##"));
}

TEST_F(ErrorHandlingTests, DumpsAreAppendedAsBlocks) {
    Files::WriteAllText(dir / "error.txt", "earlier dump\n\n");
    ErrorHandling::DumpException(std::runtime_error("first failure"));
    ErrorHandling::DumpException(std::make_exception_ptr(std::invalid_argument("second failure")));
    // A thrown int has no message to read and is dumped as "Unknown exception". The null pointer
    // on the next line adds no block, which the count of four below confirms.
    ErrorHandling::DumpException(std::make_exception_ptr(42));
    ErrorHandling::DumpException(std::exception_ptr());

    std::vector<std::string> blocks = Blocks(Files::ReadAllText(dir / "error.txt"));
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], "earlier dump");
    const char* messages[] = {"first failure", "second failure", "Unknown exception"};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& block = blocks[i + 1];
        std::string firstLine = block.substr(0, block.find('\n'));
        EXPECT_TRUE(TestSupport::MatchesPattern(firstLine, "##/##/#### ##:##:##: " + std::string(messages[i]))) << firstLine;
    }
}

TEST_F(ErrorHandlingTests, AnUnwritableDataDirectoryLosesTheDumpWithoutThrowing) {
    Files::WriteAllText(dir / "not-a-folder", "");
    // The path leads through a regular file, so no folder can be created there, whatever rights
    // the user has.
    DataDirectory::SetOverride(dir / "not-a-folder" / "data");
    // The log goes to the temporary folder itself, not below the override, so it can still be
    // written.
    ASSERT_TRUE(Lanternfig::Tracer::Start(dir / "trace.log"));
    EXPECT_NO_THROW(ErrorHandling::DumpException(std::runtime_error("lost")));
    Lanternfig::Tracer::Stop();
    std::vector<std::string> lines = Files::ReadAllLines(dir / "trace.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "[Entry]   Lanternfig.Persistence.ErrorHandling.DumpException(lost)");
    // rfind with position 0 is a "starts with" test; the reason that follows the colon is left
    // open.
    EXPECT_EQ(lines[1].rfind("[Error]   The error dump could not be written: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "[Exit]    Lanternfig.Persistence.ErrorHandling.DumpException");
}

} // namespace
