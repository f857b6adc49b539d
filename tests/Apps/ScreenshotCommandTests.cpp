// lanternfig screenshot as a user runs it: a PNG of the screen named, at the size asked for, and
// one-line failures for a bad screen, size or output.
#include "Support/Subprocess.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using TestSupport::ProcessResult;

// Runs lanternfig screenshot as a separate process with no display and checks the exit code, the
// error text and the picture written. Pictures are read back as raw bytes, and their size is taken
// from the PNG header, so no image library is needed. Each test has its own temporary directory,
// which holds both the pictures and the data folder given to the program.
struct ScreenshotCommand : ::testing::Test {
    TestSupport::TempDir dir;
    ProcessResult Lanternfig(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), LANTERNFIG_EXECUTABLE);
        // No display: the pictures are drawn offscreen.
        return TestSupport::RunProcess(arguments, {{"LANTERNFIG_DATA_DIR", (dir / "data").string()},
                                                   {"DISPLAY", ""},
                                                   {"WAYLAND_DISPLAY", ""},
                                                   {"LC_ALL", "C"}});
    }
    // Binary mode keeps the bytes as they are, which the signature check needs. A file that cannot
    // be opened gives an empty string, so a missing picture shows up as a failed size check.
    std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Width and height from a PNG's header.
    std::pair<unsigned, unsigned> PngSize(const std::string& png) {
        // Reads four bytes, highest first: 00 00 02 1C is 2 * 256 + 28 = 540. The step through
        // unsigned char matters where char is signed: the low byte of 1920 is 0x80, which would
        // otherwise extend to 0xFFFFFF80 and spoil the upper bytes.
        auto be = [&](std::size_t at) {
            return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
                   (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
                   (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
                   static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
        };
        // The 8-byte signature and the length and type of the first chunk, 4 bytes each, put the
        // width at byte 16 and the height at byte 20.
        return {be(16), be(20)};
    }
};

TEST_F(ScreenshotCommand, WritesTheScreenAtTheSizeAskedFor) {
    struct Case {
        const char* screen;
        const char* size;
        unsigned width, height;
    };
    for (Case c : {Case{"WelcomeScreen", nullptr, 540, 960}, Case{"SettingsScreen", "1600x900", 1600, 900},
                   Case{"LongTextScreen", "1080x1920", 1080, 1920}}) {
        SCOPED_TRACE(c.screen);
        std::filesystem::path out = dir / (std::string(c.screen) + ".png");
        std::vector<std::string> args = {"screenshot", c.screen, "-o", out.string()};
        // A null size leaves the option out, so the first case checks the default of 540 by 960.
        if (c.size) {
            args.insert(args.end(), {"--size", c.size});
        }
        ProcessResult r = Lanternfig(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string png = Read(out);
        // Has to be an ASSERT: the signature and size checks below index into the data and need at
        // least 24 bytes.
        ASSERT_GT(png.size(), 1000u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(PngSize(png), std::make_pair(c.width, c.height));
    }
}

// Bad or missing arguments give 2; a good command whose output cannot be written gives 1, here
// because the folder "no" does not exist.
TEST_F(ScreenshotCommand, FailuresAreOneLineWithTheirExitCode) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    std::string out = (dir / "x.png").string();
    for (const Case& c : {Case{{"screenshot", "NoSuchScreen", "-o", out}, 2, "'NoSuchScreen' is not a screen (the screens: WelcomeScreen"},
                          Case{{"screenshot", "WelcomeScreen", "-o", out, "--size", "12x20"}, 2, "--size '12x20'"},
                          Case{{"screenshot", "WelcomeScreen", "-o", out, "--size", "wide"}, 2, "--size 'wide'"},
                          Case{{"screenshot", "WelcomeScreen"}, 2, "--output"},
                          Case{{"screenshot", "WelcomeScreen", "-o", (dir / "no" / "x.png").string()}, 1, "no/x.png"}}) {
        SCOPED_TRACE(c.args.back());
        ProcessResult r = Lanternfig(c.args);
        EXPECT_EQ(r.exitCode, c.code);
        // Exactly one newline, so neither a usage text nor a second message may follow the
        // failure.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // The cases that pass `out` share this one path, so a single check after the loop shows that
    // none of them left a picture.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

TEST_F(ScreenshotCommand, TheMeasurementScreensLeaveTheDataFolderAlone) {
    // The measurement screen keeps recovery files while it shows: a picture of it must not leave
    // any among the user's data (or find the user's and say they were recovered).
    std::filesystem::create_directories(dir / "data");
    // The pictures go beside the data folder and not into it, so they cannot upset the final
    // check.
    for (const char* screen : {"MeasurementScreen", "RTAScreen"}) {
        SCOPED_TRACE(screen);
        std::filesystem::path out = dir / (std::string(screen) + ".png");
        ProcessResult r = Lanternfig({"screenshot", screen, "-o", out.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_GT(Read(out).size(), 1000u);
    }
    // The folder was created empty beforehand because is_empty throws for a path that does not
    // exist.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "data"));
}

TEST_F(ScreenshotCommand, WithoutTheFontItSaysSoInOneLine) {
    // Calls RunProcess directly because the helper has no way to add a variable. The font folder
    // named here is never created, so the font cannot be found in it.
    ProcessResult r = TestSupport::RunProcess(
        {LANTERNFIG_EXECUTABLE, "screenshot", "WelcomeScreen", "-o", (dir / "x.png").string()},
        {{"LANTERNFIG_FONT_DIR", (dir / "fonts").string()}, {"LANTERNFIG_DATA_DIR", (dir / "data").string()}});
    EXPECT_EQ(r.exitCode, 1);
    // The whole of stderr is compared, so the full path, the package to install and the single
    // closing newline are all part of what is expected.
    EXPECT_EQ(r.err, "lanternfig screenshot: cannot draw the screen: the font file " + (dir / "fonts" / "DejaVuSans.ttf").string() +
                         " is missing (package fonts-dejavu-core).\n");
}

} // namespace
