/*
 * Checks how a named microphone curve survives the trip through cal.txt, a text file with a name
 * line first and then one "frequency gain" line per band. The fixture points the static data
 * directory override at a temporary folder, so the static save, load, exists and delete calls of a
 * test act on that folder. Some tests save and load through the same interface; others write raw
 * text with Files and then load it, which pins the format independently of the writer. A file that
 * gives no calibration shows up as an empty optional, not as an exception.
 */
#include "Lanternfig/Persistence/CalibrationFile.h"

#include "Lanternfig/Consts/CalibrationPresets.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Support/TempDir.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <span>

using Lanternfig::Consts::CalibrationPresets;
using Lanternfig::Persistence::CalibrationFile;
using Lanternfig::Persistence::DataDirectory;
using namespace Vorlen::Roomcal::Equalization;
namespace Files = Vorlen::Utilities::Files;

namespace {

class CalibrationFileTests : public ::testing::Test {
protected:
    void SetUp() override { DataDirectory::SetOverride(dir.path()); }
    // Runs before the fixture and its TempDir are destroyed. The override is static and would
    // otherwise outlive the test and leave later code pointing at this test's folder.
    void TearDown() override { DataDirectory::SetOverride(std::nullopt); }
    std::filesystem::path CalPath() const { return dir / "cal.txt"; }
    TestSupport::TempDir dir;
};

} // namespace

TEST_F(CalibrationFileTests, TheACM1PresetIsStoredWithItsNameAnd39Bands) {
    // The preset is one flat float array of alternating frequencies and gains: band i has its
    // frequency at index 2 * i and its gain at 2 * i + 1.
    Equalizer acm1 = EQGenerator::FromCalibration(std::span<const float>(CalibrationPresets::acm1));
    CalibrationFile::SaveCalibrationFile("ACM-1", acm1);

    EXPECT_EQ(CalibrationFile::Path(), CalPath());
    auto lines = Files::ReadAllLines(CalPath());
    // One name line plus 39 bands. An ASSERT, because lines[39] below would be out of range in a
    // shorter file.
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines[0], "ACM-1");
    // The space in the prefix pins the end of the number: "2.50 " or "2.5000001 " would not match.
    EXPECT_EQ(lines[1].substr(0, 4), "2.5 ");
    EXPECT_EQ(lines[1], "2.5 -3.05960011482239"); // the single-precision value, 15 digits
    EXPECT_EQ(lines[39].substr(0, 6), "16000 ");
    std::string text = Files::ReadAllText(CalPath());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The file has to begin with the name itself, without a UTF-8 byte-order mark.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");

    auto loaded = CalibrationFile::LoadCalibrationFile();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Name, "ACM-1");
    ASSERT_EQ(loaded->Curve.Bands().size(), 39u);
    for (std::size_t i = 0; i < 39; ++i) {
        // Fifteen significant digits bring every single-precision value back exactly.
        EXPECT_EQ(static_cast<float>(loaded->Curve.Bands()[i].Frequency), CalibrationPresets::acm1[2 * i]) << i;
        EXPECT_EQ(static_cast<float>(loaded->Curve.Bands()[i].Gain), CalibrationPresets::acm1[2 * i + 1]) << i;
    }
}

TEST_F(CalibrationFileTests, ThePresetHoldsTheACM1Table) {
    const auto& p = CalibrationPresets::acm1;
    // Starts at the second band so that i - 2 exists. The strict comparison rules out a repeated
    // frequency as well as a descending one.
    for (std::size_t i = 2; i < p.size(); i += 2) {
        EXPECT_LT(p[i - 2], p[i]) << "frequencies ascend";
    }
    struct Point {
        // A band number, not an array offset: index 8 is read from p[16] and p[17].
        std::size_t index;
        float frequency, gain;
    };
    // The f suffixes matter for the exact comparisons below: the double -3.0596 is not equal to
    // the float nearest to it.
    const Point points[] = {{0, 2.5f, -3.0596f}, {8, 16, -5.7046f}, {12, 40, 0.0568f}, {24, 630, -0.0153f}, {38, 16000, -5.4461f}};
    for (const Point& point : points) {
        EXPECT_EQ(p[2 * point.index], point.frequency);
        EXPECT_EQ(p[2 * point.index + 1], point.gain);
    }
}

TEST_F(CalibrationFileTests, ExistsSaveOverwriteAndDelete) {
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
    // Deleting a file that does not exist is not an error.
    EXPECT_NO_THROW(CalibrationFile::DeleteCalibrationFile());
    CalibrationFile::SaveCalibrationFile("First", Equalizer({{20, 1}, {20000, -1}}, true));
    EXPECT_TRUE(CalibrationFile::CalibrationFileExists());
    // One band replaces two, so anything left of the first file would show up as an extra band or
    // a wrong name.
    CalibrationFile::SaveCalibrationFile("700-1234", Equalizer({{100, 0.5}}, true));
    auto loaded = CalibrationFile::LoadCalibrationFile();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Name, "700-1234");
    EXPECT_EQ(loaded->Curve.Bands(), (std::vector<Band>{{100, 0.5}}));
    // Written through a temporary file that is renamed into place: nothing else is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    CalibrationFile::DeleteCalibrationFile();
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
    EXPECT_FALSE(CalibrationFile::LoadCalibrationFile().has_value());
}

TEST_F(CalibrationFileTests, TheNameLineIsNeverABand) {
    // A file picked as "20 5.txt" is named "20 5": that must stay a name, not become a band.
    CalibrationFile::SaveCalibrationFile("20 5", Equalizer({{1000, -1}}, true));
    auto loaded = CalibrationFile::LoadCalibrationFile();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Name, "20 5");
    EXPECT_EQ(loaded->Curve.Bands(), (std::vector<Band>{{1000, -1}}));

    // A name with line breaks stays on its one line.
    CalibrationFile::SaveCalibrationFile("two\nlines\r\n30 4", Equalizer({{1000, -1}}, true));
    auto broken = CalibrationFile::LoadCalibrationFile();
    ASSERT_TRUE(broken.has_value());
    // Each line break character becomes one space, so "\r\n" leaves two between "lines" and "30".
    // Had the break survived, "30 4" would stand on a line of its own and could load as a second
    // band.
    EXPECT_EQ(broken->Name, "two lines  30 4");
    EXPECT_EQ(broken->Curve.Bands().size(), 1u);
}

// A calibration file saved by an editor that puts a byte-order mark first keeps its name clean.
TEST_F(CalibrationFileTests, AByteOrderMarkIsNotPartOfTheName) {
    // The escape \xBF ends before the U only because U is not a hexadecimal digit. A name starting
    // with A to F would be swallowed by the escape, and the literal would have to be split.
    Vorlen::Utilities::Files::WriteAllText(CalibrationFile::Path(), "\xEF\xBB\xBFUMIK-1 7001234\n20 -1.5\n1000 0\n");
    auto loaded = CalibrationFile::LoadCalibrationFile();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->Name, "UMIK-1 7001234");
    EXPECT_EQ(loaded->Curve.Bands(), (std::vector<Band>{{20, -1.5}, {1000, 0}}));
}

TEST_F(CalibrationFileTests, UnusableFilesMeanNoCalibrationWithoutAnError) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(3);
    std::string garbage(4096, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random() % 256);
    }
    for (char& c : garbage) {
        if (c == ' ' || c == '\t') {
            c = 'x'; // no accidental "digit space digit" line
        }
    }
    struct Case {
        const char* name;
        // A std::string rather than a const char*, because the garbage may hold zero bytes and
        // would be cut at the first one.
        std::string contents;
    };
    const Case cases[] = {
        {"empty", ""},
        {"name only", "My microphone\n"},
        {"no numeric line", "Name\n\"Sens Factor =-1dB\"\nFreq Gain\n"},
        {"binary garbage", garbage},
    };
    for (const Case& c : cases) {
        Files::WriteAllText(CalPath(), c.contents);
        std::optional<CalibrationFile::Calibration> loaded;
        EXPECT_NO_THROW(loaded = CalibrationFile::LoadCalibrationFile()) << c.name;
        EXPECT_FALSE(loaded.has_value()) << c.name;
    }
    // Unreadable: a folder where the file should be.
    std::filesystem::remove(CalPath());
    // The last case's file has to be removed first: a directory cannot be created where a regular
    // file stands.
    std::filesystem::create_directory(CalPath());
    // A folder with the right name does not count as a calibration file.
    EXPECT_FALSE(CalibrationFile::CalibrationFileExists());
    EXPECT_NO_THROW(EXPECT_FALSE(CalibrationFile::LoadCalibrationFile().has_value()));
}
