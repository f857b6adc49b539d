/*
 * Checks the folder listing behind a file browser by building a small tree of real files, folders
 * and links and comparing it with what the model lists. The fixture makes the tree anew before its
 * tests, and a helper turns a listing into plain strings. The tests go through filtering and
 * sorting, moving between folders, failed moves, keyboard selection and refreshing, then the names
 * typed for saving: which are refused, and which path an accepted one becomes. Several tests
 * select by position, so they depend on the exact order of the seven entries the calibration
 * filter lets through.
 */
#include "Platform/FileBrowserModel.h"

#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Platform::FileBrowserModel;
using Platform::FileFilter;
using Entry = FileBrowserModel::Entry;
namespace Files = Vorlen::Utilities::Files;

// GoogleTest builds a new fixture object for each test, so one test may add or delete entries
// without disturbing another. A-folder and a-folder are two folders, which needs a file system
// that tells upper from lower case.
class FileBrowserModelTests : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"b-folder", "A-folder", ".hidden-folder", "a-folder/inner"}) {
            fs::create_directories(dir / folder);
        }
        // Written after the folders, because inside.txt goes into a-folder. The names give the
        // filter something to pass (.txt, .TXT, .frd), something to drop (.lfm and no extension)
        // and something hidden.
        for (const char* file : {"zeta.txt", "Alpha.TXT", "beta.frd", "gamma.lfm", "no-extension", ".hidden.txt",
                                 "a-folder/inside.txt"}) {
            Files::WriteAllText(dir / file, "x");
        }
        // b-folder stays empty, so entering it through c-link gives an empty listing. broken.txt
        // has an extension the filter accepts, so it is the missing target that keeps it out.
        fs::create_directory_symlink(dir / "b-folder", dir / "c-link");
        fs::create_symlink(dir / "missing", dir / "broken.txt");
    }

    // Folders are put in brackets, so one comparison checks the names, the order and the kind of
    // the entries.
    static std::vector<std::string> Names(const FileBrowserModel& model) {
        std::vector<std::string> names;
        for (const Entry& e : model.Entries()) {
            names.push_back((e.folder ? "[" : "") + e.name + (e.folder ? "]" : ""));
        }
        return names;
    }

    TestSupport::TempDir dir;
    const FileFilter calibration{"Calibration", {"text/plain", "text/frd"}, {}};
};

TEST_F(FileBrowserModelTests, FoldersFirstThenFilteredFilesSortedIgnoringCaseWithoutHidden) {
    FileBrowserModel model(dir.path(), calibration);
    EXPECT_EQ(model.Folder(), dir.path());
    // A link to a folder is a folder; the broken link and the filtered files are not listed.
    EXPECT_EQ(Names(model), (std::vector<std::string>{"[A-folder]", "[a-folder]", "[b-folder]", "[c-link]", "Alpha.TXT", "beta.frd",
                                                      "zeta.txt"}));
    EXPECT_FALSE(model.Problem());
    ASSERT_TRUE(model.Selection());
    EXPECT_EQ(*model.Selection(), 0u);

    // Showing hidden entries does not lift the filter: .hidden.txt appears because it is text,
    // while gamma.lfm stays out.
    model.SetShowHidden(true);
    EXPECT_EQ(Names(model), (std::vector<std::string>{"[.hidden-folder]", "[A-folder]", "[a-folder]", "[b-folder]", "[c-link]",
                                                      ".hidden.txt", "Alpha.TXT", "beta.frd", "zeta.txt"}));

    model.SetShowHidden(false);
    model.SetFilter({});
    EXPECT_EQ(Names(model), (std::vector<std::string>{"[A-folder]", "[a-folder]", "[b-folder]", "[c-link]", "Alpha.TXT", "beta.frd",
                                                      "gamma.lfm", "no-extension", "zeta.txt"}));
}

TEST_F(FileBrowserModelTests, NavigationIntoAndUpSelectsTheFolderCameFrom) {
    FileBrowserModel model(dir.path(), calibration);
    EXPECT_TRUE(model.Enter("a-folder"));
    EXPECT_EQ(model.Folder(), dir.path() / "a-folder");
    EXPECT_EQ(Names(model), (std::vector<std::string>{"[inner]", "inside.txt"}));

    EXPECT_TRUE(model.Up());
    EXPECT_EQ(model.Folder(), dir.path());
    ASSERT_TRUE(model.Selection());
    // a-folder is at position 1, so this is not just the first entry being selected by default.
    EXPECT_EQ(model.Entries()[*model.Selection()].name, "a-folder");

    // Only listed folders can be entered: files, filtered-out names and parent references not.
    for (const char* name : {"zeta.txt", "missing", "..", "../..", ".hidden-folder"}) {
        EXPECT_FALSE(model.Enter(name)) << name;
        EXPECT_EQ(model.Folder(), dir.path()) << name;
        EXPECT_TRUE(model.Problem()) << name;
    }

    // Unlike Enter, GoTo takes a whole path and may pass through a parent reference; the folder it
    // reports is the normalized one, without b-folder and the dots.
    EXPECT_TRUE(model.GoTo(dir.path() / "b-folder" / ".." / "a-folder" / "inner"));
    EXPECT_EQ(model.Folder(), dir.path() / "a-folder" / "inner");
    EXPECT_TRUE(model.Entries().empty());
    EXPECT_FALSE(model.Selection());

    FileBrowserModel root("/", calibration);
    EXPECT_EQ(root.Folder(), fs::path("/"));
    EXPECT_FALSE(root.Up());
    EXPECT_EQ(root.Folder(), fs::path("/"));
}

TEST_F(FileBrowserModelTests, AFolderThatCannotBeListedLeavesTheBrowserWhereItWas) {
    FileBrowserModel model(dir.path(), calibration);
    EXPECT_FALSE(model.GoTo(dir.path() / "zeta.txt"));
    EXPECT_FALSE(model.GoTo(dir.path() / "gone"));
    EXPECT_EQ(model.Folder(), dir.path());
    ASSERT_TRUE(model.Problem());
    EXPECT_NE(model.Problem()->find("gone"), std::string::npos);
    // The listing is kept too, not only the path: four folders and three files.
    EXPECT_EQ(model.Entries().size(), 7u);

    // A start folder that does not exist falls back to the home folder and says why.
    FileBrowserModel lost(dir.path() / "gone", calibration);
    EXPECT_EQ(lost.Folder(), fs::path(FileBrowserModel::Home()).lexically_normal());
    EXPECT_TRUE(lost.Problem());

    // The shown folder disappearing empties the listing on the next refresh.
    model.GoTo(dir.path() / "a-folder" / "inner");
    fs::remove(dir.path() / "a-folder" / "inner");
    // A vanished folder and an empty one both list nothing, so Problem is what tells them apart.
    model.Refresh();
    EXPECT_TRUE(model.Entries().empty());
    EXPECT_TRUE(model.Problem());
}

TEST_F(FileBrowserModelTests, KeyboardSelectionStopsAtTheEndsAndActivates) {
    FileBrowserModel model(dir.path(), calibration);
    model.MoveSelection(-3);
    EXPECT_EQ(*model.Selection(), 0u);
    // Moves are clamped rather than wrapped: 0 - 3 stays at 0, and 0 + 100 stops at 6, the last of
    // seven entries.
    model.MoveSelection(100);
    EXPECT_EQ(*model.Selection(), model.Entries().size() - 1);

    FileBrowserModel::Activation chosen = model.Activate();
    EXPECT_EQ(chosen.kind, FileBrowserModel::Activation::Kind::ChoseFile);
    EXPECT_EQ(chosen.file, dir.path() / "zeta.txt");

    // Position 3 is c-link, after A-folder, a-folder and b-folder. Entering it keeps the path of
    // the link instead of its target, which lets Up return to the parent of the link.
    model.Select(3);
    EXPECT_EQ(model.Activate().kind, FileBrowserModel::Activation::Kind::EnteredFolder);
    EXPECT_EQ(model.Folder(), dir.path() / "c-link");
    EXPECT_EQ(model.Activate().kind, FileBrowserModel::Activation::Kind::Nothing);

    // Out-of-range selections are ignored.
    model.Up();
    model.Select(99);
    EXPECT_EQ(model.Entries()[*model.Selection()].name, "c-link");
}

TEST_F(FileBrowserModelTests, RefreshKeepsTheSelectedEntry) {
    FileBrowserModel model(dir.path(), calibration);
    // Position 5 is beta.frd. The new aaa.txt sorts in at 4 and pushes beta.frd to 6, so a
    // selection kept by position would land on Alpha.TXT.
    model.Select(5);
    ASSERT_EQ(model.Entries()[5].name, "beta.frd");
    Files::WriteAllText(dir / "aaa.txt", "x");
    model.Refresh();
    EXPECT_EQ(model.Entries()[*model.Selection()].name, "beta.frd");
}

TEST(FileBrowserModelNameTests, SaveNamesWithSeparatorsOrParentReferencesAreRefused) {
    using Problem = FileBrowserModel::NameProblem;
    struct Case {
        std::string name;
        Problem problem;
    };
    // Two dots are refused only when they are the whole name, so "a..b" passes. A separator
    // decides before the dots do, which makes "../x" a PathSeparator case. The NUL case passes its
    // length, since a plain literal would end at "a".
    const std::vector<Case> cases = {
        {"room", Problem::None},
        {"my room (2).lfm", Problem::None},
        {"a..b", Problem::None},
        {"..hidden", Problem::None},
        {"Räume", Problem::None},
        {"", Problem::Empty},
        {"   ", Problem::Empty},
        {".", Problem::ParentReference},
        {"..", Problem::ParentReference},
        {"../x", Problem::PathSeparator},
        {"x/..", Problem::PathSeparator},
        {"/etc/passwd", Problem::PathSeparator},
        {"a\\b", Problem::PathSeparator},
        {std::string("a\0b", 3), Problem::InvalidCharacter},
        {"line\nbreak", Problem::InvalidCharacter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileBrowserModel::CheckName(c.name), c.problem) << c.name;
        // The description is empty exactly when the name is accepted.
        EXPECT_EQ(FileBrowserModel::Describe(c.problem).empty(), c.problem == Problem::None) << c.name;
    }
}

TEST_F(FileBrowserModelTests, SavePathStaysInTheFolderAndAddsTheOnlyExtension) {
    FileBrowserModel zip(dir.path(), FileFilter::ForFileName("Calibration result.zip"));
    EXPECT_EQ(zip.SavePath("export"), dir.path() / "export.zip");
    // The extension is added only when it is absent, compared without case: a trailing dot is not
    // doubled, .ZIP stays as typed, and .txt is treated as part of the name.
    EXPECT_EQ(zip.SavePath("export."), dir.path() / "export.zip");
    EXPECT_EQ(zip.SavePath("export.ZIP"), dir.path() / "export.ZIP");
    EXPECT_EQ(zip.SavePath("export.txt"), dir.path() / "export.txt.zip");
    EXPECT_FALSE(zip.SavePath("../export"));
    EXPECT_FALSE(zip.SavePath(""));

    FileBrowserModel any(dir.path());
    EXPECT_EQ(any.SavePath("notes"), dir.path() / "notes");
    // Several extensions: the name is taken as typed.
    FileBrowserModel calibrationFiles(dir.path(), calibration);
    EXPECT_EQ(calibrationFiles.SavePath("notes"), dir.path() / "notes");

    FileBrowserModel text(dir.path(), FileFilter::ForFileName("x.txt"));
    // The check is made on the completed path, so "zeta" counts as zeta.txt, which exists. A
    // refused name has no path and so replaces nothing.
    EXPECT_TRUE(text.WouldReplace("zeta"));
    EXPECT_TRUE(text.WouldReplace("zeta.txt"));
    EXPECT_FALSE(text.WouldReplace("new"));
    EXPECT_FALSE(text.WouldReplace("../zeta"));
}

} // namespace
