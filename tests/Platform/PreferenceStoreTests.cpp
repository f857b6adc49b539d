/*
 * Exercises the preference stores through their shared typed interface, then the file store's
 * handling of its folder and file, and last the process-wide slot that hands a store to the
 * application. Setters and deletions change memory only; Save writes the file, and a new store on
 * the same folder reads it back. Loading is all or nothing: a file that fails to parse is reported
 * once during construction and leaves the store empty but usable.
 */
#include "Platform/FilePreferenceStore.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Platform/Services.h"

#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Platform::FilePreferenceStore;
using Platform::IPreferenceStore;
using Platform::MemoryPreferenceStore;
namespace Files = Vorlen::Utilities::Files;

TEST(MemoryPreferenceStoreTests, TypedValuesWithDefaults) {
    MemoryPreferenceStore store;
    IPreferenceStore& prefs = store;
    EXPECT_EQ(prefs.GetString("layout", "fallback"), "fallback");
    EXPECT_EQ(prefs.GetInt("custom", 2), 2);
    EXPECT_EQ(prefs.GetFloat("s002", 2.5f), 2.5f);
    EXPECT_FALSE(prefs.HasKey("custom"));

    prefs.SetString("layout", "7.1.4");
    // Zero is a stored value like any other: the read below gives 0, not the default 2.
    prefs.SetInt("custom", 0);
    prefs.SetFloat("s002", 0.1f);
    EXPECT_EQ(prefs.GetString("layout", "fallback"), "7.1.4");
    EXPECT_EQ(prefs.GetInt("custom", 2), 0);
    EXPECT_EQ(prefs.GetFloat("s002", 2.5f), 0.1f);
    EXPECT_TRUE(prefs.HasKey("custom"));

    // A key holding another type reads as the default, as if it were missing.
    EXPECT_EQ(prefs.GetInt("layout", 7), 7);
    EXPECT_EQ(prefs.GetString("custom", "none"), "none");
    // Numbers are not converted between types: the stored integer 0 reads as the float default
    // 1.5, not as 0.0.
    EXPECT_EQ(prefs.GetFloat("custom", 1.5f), 1.5f);

    // Writing another type replaces the value.
    prefs.SetInt("layout", 3);
    EXPECT_EQ(prefs.GetInt("layout", 7), 3);
    EXPECT_EQ(prefs.GetString("layout", "none"), "none");

    prefs.DeleteKey("custom");
    // Deleting an absent key is allowed and does nothing.
    prefs.DeleteKey("never-stored");
    EXPECT_FALSE(prefs.HasKey("custom"));
    EXPECT_EQ(prefs.GetInt("custom", 2), 2);
    // Only explicit Save calls count; the writes and deletions above have not triggered one.
    EXPECT_EQ(store.SaveCount(), 0);
    prefs.Save();
    EXPECT_EQ(store.SaveCount(), 1);
}

// Values that could be mangled by the file form: separators, escapes, extreme numbers.
void FillAwkwardValues(IPreferenceStore& prefs) {
    prefs.SetString("layout", "5.1.2 Middle Height");
    // In the file a tab parts the key from the value and a line feed ends the entry, so these
    // characters, and the backslash that escapes them, come back only if writing and reading agree
    // on the escapes.
    prefs.SetString("mic", "USB \\ Mic\twith\ttabs\nand lines\r\nÜmlaut ✓");
    prefs.SetString("empty", "");
    // Keys need the same escaping as values, since a raw tab here would end the key early.
    prefs.SetString("key with spaces\tand tab", "v");
    prefs.SetInt("custom", 2047);
    prefs.SetInt("min", std::numeric_limits<std::int32_t>::min());
    prefs.SetInt("max", std::numeric_limits<std::int32_t>::max());
    prefs.SetFloat("s002", 0.1f);
    prefs.SetFloat("s006", 20.0f);
    // The smallest subnormal float, about 1.4e-45, becomes zero if the text form has too few
    // digits or the parser rejects tiny numbers.
    prefs.SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    prefs.SetFloat("huge", -std::numeric_limits<float>::max());
    prefs.SetFloat("third", 1.0f / 3.0f);
}

// Counterpart of FillAwkwardValues: a value added there needs its check here. Floats are compared
// exactly because the text form must give back the same float, not a near one.
void ExpectAwkwardValues(const IPreferenceStore& prefs) {
    EXPECT_EQ(prefs.GetString("layout"), "5.1.2 Middle Height");
    EXPECT_EQ(prefs.GetString("mic"), "USB \\ Mic\twith\ttabs\nand lines\r\nÜmlaut ✓");
    EXPECT_TRUE(prefs.HasKey("empty"));
    // An empty string counts as stored, so the default "x" must not appear.
    EXPECT_EQ(prefs.GetString("empty", "x"), "");
    EXPECT_EQ(prefs.GetString("key with spaces\tand tab"), "v");
    EXPECT_EQ(prefs.GetInt("custom"), 2047);
    EXPECT_EQ(prefs.GetInt("min"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(prefs.GetInt("max"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(prefs.GetFloat("s002"), 0.1f);
    EXPECT_EQ(prefs.GetFloat("s006"), 20.0f);
    EXPECT_EQ(prefs.GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
    EXPECT_EQ(prefs.GetFloat("huge"), -std::numeric_limits<float>::max());
    EXPECT_EQ(prefs.GetFloat("third"), 1.0f / 3.0f);
}

TEST(FilePreferenceStoreTests, SavedValuesSurviveReopening) {
    TestSupport::TempDir dir;
    {
        FilePreferenceStore store(dir.path());
        // A folder without a file is the normal first start, not a load problem. An existing file
        // of zero length is one, as the truncation test shows.
        EXPECT_FALSE(store.LoadProblem().has_value());
        FillAwkwardValues(store);
        store.Save();
    }
    // The first store is already destroyed, so these values can only have come from the file.
    FilePreferenceStore reopened(dir.path());
    EXPECT_FALSE(reopened.LoadProblem().has_value());
    ExpectAwkwardValues(reopened);
    // Only the store's file is left in the folder: no temporary files from the atomic write.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FilePreferenceStoreTests, OnlySavedWritesAndDeletionsPersist) {
    TestSupport::TempDir dir;
    {
        FilePreferenceStore store(dir.path(), "prefs.txt");
        store.SetInt("s001", 1);
        store.SetInt("s007", 4);
        store.Save();
        // From here on the changes live in memory only. Leaving the scope does not save them, so
        // the next store still finds s001 = 1 and s007 = 4, and no s011.
        store.DeleteKey("s001");
        store.SetInt("s007", 5);
        store.SetString("s011", "unsaved");
    }
    {
        FilePreferenceStore store(dir.path(), "prefs.txt");
        EXPECT_EQ(store.GetInt("s001", -1), 1);
        EXPECT_EQ(store.GetInt("s007", -1), 4);
        EXPECT_FALSE(store.HasKey("s011"));
        // This time the deletion is followed by Save and must last, while s007, untouched in this
        // scope, is written out again with its loaded value.
        store.DeleteKey("s001");
        store.Save();
    }
    FilePreferenceStore store(dir.path(), "prefs.txt");
    EXPECT_FALSE(store.HasKey("s001"));
    EXPECT_EQ(store.GetInt("s007", -1), 4);
}

TEST(FilePreferenceStoreTests, SaveCreatesAMissingFolder) {
    TestSupport::TempDir dir;
    // Both folder levels are absent, so Save has to create the whole chain and not just the last
    // folder.
    FilePreferenceStore store(dir / "not" / "there");
    store.SetInt("custom", 8);
    store.Save();
    EXPECT_EQ(FilePreferenceStore(dir / "not" / "there").GetInt("custom"), 8);
}

// A file cut short anywhere is reported once and read as empty; only a cut of the very last line
// end leaves a complete file.
TEST(FilePreferenceStoreTests, TruncatedFileIsReportedOnceAndTreatedAsEmpty) {
    TestSupport::TempDir dir;
    {
        FilePreferenceStore store(dir.path());
        FillAwkwardValues(store);
        store.Save();
    }
    std::filesystem::path file = dir / FilePreferenceStore::DefaultFileName;
    const std::string full = Files::ReadAllText(file);
    // Keeps the loop below meaningful: with a nearly empty file it would try hardly any cuts and
    // still pass.
    ASSERT_GT(full.size(), 50u);
    // Tries each proper prefix, from the empty file up to the file without its last byte, so the
    // cut falls once inside every key, number, escape and marker.
    for (std::size_t length = 0; length < full.size(); ++length) {
        Files::WriteAllText(file, std::string_view(full).substr(0, length));
        std::vector<std::string> reports;
        // The callback runs inside the constructor, which is why the reports can be checked right
        // away. The vector is declared before the store, so the captured reference stays valid for
        // the store's whole life.
        FilePreferenceStore store(dir.path(), FilePreferenceStore::DefaultFileName,
                                  [&](const std::string& message) { reports.push_back(message); });
        // Here only the line feed after the closing "end" is gone. The marker itself is whole,
        // which proves that no entry is lost.
        if (length == full.size() - 1) {
            EXPECT_TRUE(reports.empty());
            ExpectAwkwardValues(store);
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << length;
        EXPECT_NE(reports[0].find(file.string()), std::string::npos);
        // The message passed to the callback stays available afterwards through LoadProblem.
        EXPECT_EQ(store.LoadProblem(), reports[0]);
        // Entries that stood complete before the cut are dropped too; a half-loaded store could
        // otherwise be saved over the file as if it were everything.
        EXPECT_FALSE(store.HasKey("layout")) << length;
        EXPECT_FALSE(store.HasKey("custom")) << length;
        EXPECT_EQ(store.GetFloat("s002", 2.0f), 2.0f) << length;
    }
}

TEST(FilePreferenceStoreTests, DamagedFilesAreIgnoredAndReplacedByTheNextSave) {
    // A valid file has the header with version 1, one entry per line as type letter, space, key,
    // tab and value, and then "end" as the last line. Apart from the first two, each text breaks
    // one rule: another version, an unknown type letter, a value that is no number, an integer
    // beyond 32 bits, an empty float, a space for the tab, an unknown escape, a backslash with
    // nothing after it, and an entry after "end".
    const char* damaged[] = {
        "",
        "\x89PNG\r\n\x1a\n\x00\x00binary",
        "lanternfig-preferences 2\ni custom\t2\nend\n",
        "lanternfig-preferences 1\nx custom\t2\nend\n",
        "lanternfig-preferences 1\ni custom\ttwo\nend\n",
        "lanternfig-preferences 1\ni custom\t99999999999\nend\n",
        "lanternfig-preferences 1\nf s002\t\nend\n",
        "lanternfig-preferences 1\ni custom 2\nend\n",
        "lanternfig-preferences 1\ns mic\tbad \\q escape\nend\n",
        "lanternfig-preferences 1\ns mic\ttrailing \\\nend\n",
        "lanternfig-preferences 1\ni custom\t2\nend\ni custom\t3\n",
    };
    for (const char* content : damaged) {
        TestSupport::TempDir dir;
        std::filesystem::path file = dir / "prefs.txt";
        Files::WriteAllText(file, content);
        int reports = 0;
        FilePreferenceStore store(dir.path(), "prefs.txt", [&](const std::string&) { ++reports; });
        EXPECT_EQ(reports, 1) << content;
        EXPECT_FALSE(store.HasKey("custom")) << content;
        store.SetInt("custom", 16);
        store.Save();
        FilePreferenceStore repaired(dir.path(), "prefs.txt", [&](const std::string&) { ++reports; });
        // The counter is shared with the first store, so staying at 1 means that the saved file
        // loaded without a report.
        EXPECT_EQ(reports, 1) << content;
        EXPECT_EQ(repaired.GetInt("custom"), 16) << content;
    }
}

TEST(FilePreferenceStoreTests, UnreadableFileIsReportedNotThrown) {
    TestSupport::TempDir dir;
    // A folder where the file should be cannot be read as a file.
    std::filesystem::create_directories(dir / "prefs.txt");
    int reports = 0;
    FilePreferenceStore store(dir.path(), "prefs.txt", [&](const std::string&) { ++reports; });
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(store.GetInt("custom", 2), 2);
    store.SetInt("custom", 1);
    // Loading only reports, but saving throws: the folder still occupies the file's path, and a
    // caller must learn that its settings were not stored.
    EXPECT_THROW(store.Save(), Vorlen::IOError);
}

TEST(PlatformServicesTests, InMemoryStoresUntilTheApplicationInstallsItsOwn) {
    auto defaultStore = Platform::Services::Preferences();
    ASSERT_NE(defaultStore, nullptr);
    auto mine = std::make_shared<MemoryPreferenceStore>();
    mine->SetInt("custom", 4);
    Platform::Services::SetPreferences(mine);
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("custom"), 4);
    // Null removes the installed store. Services then hands out a store of its own again, never
    // null, and the application's values are not visible in it. This also keeps later tests from
    // seeing this one's store.
    Platform::Services::SetPreferences(nullptr);
    EXPECT_NE(Platform::Services::Preferences(), mine);
    EXPECT_FALSE(Platform::Services::Preferences()->HasKey("custom"));
}

} // namespace
