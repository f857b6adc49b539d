// Calibration text from outside: the names picked files give, and where a calibration stops being
// usable (the bounds themselves are still usable).
#include "Lanternfig/Persistence/CalibrationImport.h"

#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Lanternfig::Persistence::CalibrationImport;
using Vorlen::Roomcal::Equalization::Equalizer;

TEST(CalibrationImportTests, TheNameIsTheFileNameWithoutItsLastExtension) {
    // Only the last extension goes, and a leading dot does not start one: ".hidden" stays whole
    // while ".hidden.txt" loses ".txt". The dot in "/folder.d/file" belongs to the folder.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/a/7001234.txt", "7001234"},
        {"UMIK-1 7001234_90deg.txt", "UMIK-1 7001234_90deg"},
        {"mic.v2.frd", "mic.v2"},
        {"calibration", "calibration"},
        {".hidden", ".hidden"},
        {".hidden.txt", ".hidden"},
        {"trailing.", "trailing"},
        {"/folder.d/file", "file"},
    };
    for (auto [path, name] : cases) {
        EXPECT_EQ(CalibrationImport::NameOf(path), name) << path;
    }
}

TEST(CalibrationImportTests, UsableCalibrationsStayWithinTheBounds) {
    struct Case {
        std::vector<Vorlen::Roomcal::Equalization::Band> bands;
        bool usable;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Gains may reach 100 either way and frequencies 1e6, both inclusive; a frequency must be
    // above zero. One bad band spoils the whole curve, even after a good one.
    const Case cases[] = {
        {{}, false},
        {{{20, 0}}, true},
        {{{1e-3, -100}, {1e6, 100}}, true},
        {{{20, 100.001}}, false},
        {{{20, -100.001}}, false},
        {{{1e6 * 1.0001, 0}}, false},
        {{{0, 0}}, false},
        {{{-20, 0}}, false},
        {{{20, 1}, {1000, nan}}, false},
        {{{nan, 1}}, false},
        {{{20, inf}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalibrationImport::IsUsable(Equalizer(c.bands, true)), c.usable)
            << (c.bands.empty() ? 0.0 : c.bands.back().Frequency) << " "
            << (c.bands.empty() ? 0.0 : c.bands.back().Gain);
    }
}

TEST(CalibrationImportTests, TextAndFilesGiveTheirBandsOrNothing) {
    // The quoted header line is skipped, tabs and "\r\n" are accepted, and the bands come back
    // sorted: the 20 on the last line becomes Bands()[0].
    auto curve = CalibrationImport::FromText("\"Sens Factor =-1.378dB, SERNO: 7001234\"\r\n1000\t0.5\r\n20\t-1\r\n");
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->Bands().size(), 2u);
    EXPECT_EQ(curve->Bands()[0].Frequency, 20);
    EXPECT_EQ(curve->Bands()[1].Gain, 0.5);
    // The explicit length keeps the zero byte. Without it the string would end after "20 1\n",
    // which is a usable text.
    EXPECT_FALSE(CalibrationImport::FromText(std::string("20 1\n\0", 6)));
    EXPECT_FALSE(CalibrationImport::FromText("20 1\n1000 NaN\n"));

    TestSupport::TempDir dir;
    EXPECT_FALSE(CalibrationImport::FromFile(dir.path()));
    EXPECT_FALSE(CalibrationImport::FromFile(dir / "missing.txt"));
    {
        // The block closes the stream, so all bytes are on disk before the file is read back. The
        // spaces fill it up to exactly MaxFileBytes.
        std::ofstream out(dir / "at the limit.txt", std::ios::binary);
        std::string line = "20 1\n";
        out << line << std::string(CalibrationImport::MaxFileBytes - line.size(), ' ');
    }
    EXPECT_TRUE(CalibrationImport::FromFile(dir / "at the limit.txt"));
    // The temporary stream is closed at the end of this statement, before the next check reads the
    // file.
    std::ofstream(dir / "at the limit.txt", std::ios::app) << ' ';
    EXPECT_FALSE(CalibrationImport::FromFile(dir / "at the limit.txt")) << "one byte more";
}

} // namespace
