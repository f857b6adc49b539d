/*
 * Pins down how a filter turns its MIME types and extensions into one list of allowed extensions,
 * and how file names are then tested against that list. An empty list means no restriction, so it
 * lets every name through. The remaining tests cover building a filter from a proposed file name
 * and recognising the types that stand for any file.
 */
#include "Platform/FileFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Platform::FileFilter;

TEST(FileFilterTests, AllowedExtensionsJoinExtensionsAndKnownTypes) {
    struct Case {
        FileFilter filter;
        std::vector<std::string> expected;
    };
    // The third case shows the normalising: TEXT/PLAIN gives txt, TXT and txt fold into that one
    // entry, and .csv loses its dot, which leaves txt and csv in that order.
    const std::vector<Case> cases = {
        {{}, {}},
        // The calibration picker: types only, known by their extensions.
        {{"", {"text/plain", "text/frd"}, {}}, {"txt", "frd"}},
        {{"", {"TEXT/PLAIN"}, {"TXT", ".csv", "txt"}}, {"txt", "csv"}},
        // Every file is "application/octet-stream": nothing is filtered.
        {{"", {"application/octet-stream"}, {"lfm"}}, {}},
        // A type the browser cannot tell by name lets every file through...
        {{"", {"application/json"}, {}}, {}},
        // ...unless extensions say which files are meant.
        {{"", {"application/json"}, {"json"}}, {"json"}},
        {{"", {}, {"tar.gz"}}, {"tar.gz"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter.AllowedExtensions(), c.expected);
    }
}

TEST(FileFilterTests, MatchesByTheEndOfTheNameIgnoringCase) {
    FileFilter calibration{"", {"text/plain", "text/frd"}, {}};
    struct Case {
        const char* name;
        bool matches;
    };
    // The dot belongs to the match, so "xtxt" fails, and something must stand before it, so ".txt"
    // fails too. A trailing space counts as part of the name.
    const std::vector<Case> cases = {
        {"7001234.txt", true}, {"UMIK.TXT", true}, {"mic.frd", true}, {"mic.Frd", true},
        {"mic.frd.bak", false}, {"txt", false}, {".txt", false}, {"notes.text", false},
        {"a.txt ", false}, {"xtxt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calibration.Matches(c.name), c.matches) << c.name;
    }
    EXPECT_TRUE(FileFilter{}.Matches("anything"));
    // A dotted extension is compared as a whole ending, not by the part after the last dot.
    EXPECT_TRUE((FileFilter{"", {}, {"tar.gz"}}.Matches("backup.TAR.GZ")));
    EXPECT_FALSE((FileFilter{"", {}, {"tar.gz"}}.Matches("backup.gz")));
}

TEST(FileFilterTests, TheSaveFilterIsTheExtensionAfterTheLastDot) {
    struct Case {
        const char* fileName;
        std::vector<std::string> extensions;
        std::string name;
    };
    // A dot at the very start or end of the name yields no extension, and the filter then stays
    // unnamed.
    const std::vector<Case> cases = {
        {"Calibration result.zip", {"zip"}, "*.zip"},
        {"my.room.lfm", {"lfm"}, "*.lfm"},
        {"traces", {}, ""},
        {".hidden", {}, ""},
        {"ends.", {}, ""},
    };
    for (const Case& c : cases) {
        FileFilter filter = FileFilter::ForFileName(c.fileName);
        EXPECT_EQ(filter.extensions, c.extensions) << c.fileName;
        EXPECT_EQ(filter.name, c.name) << c.fileName;
        EXPECT_TRUE(filter.mimeTypes.empty());
    }
}

TEST(FileFilterTests, AcceptsAnyFileOnlyForTheCatchAllTypes) {
    EXPECT_TRUE((FileFilter{"", {"application/octet-stream"}, {}}.AcceptsAnyFile()));
    EXPECT_TRUE((FileFilter{"", {"text/plain", "*/*"}, {}}.AcceptsAnyFile()));
    EXPECT_FALSE((FileFilter{"", {"text/plain"}, {}}.AcceptsAnyFile()));
    // An empty filter matches every name and yet answers false here: the answer depends on a
    // catch-all type being listed.
    EXPECT_FALSE(FileFilter{}.AcceptsAnyFile());
}

} // namespace
