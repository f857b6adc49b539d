// The whole road of a new user through the application without a window: a scripted session from
// the welcome screen through the sign-in, the layout, the simulated-room microphone, every capture,
// the results, saving, the export and the share panel. Its archive must hold exactly what the
// command line's export writes from the measurement file the session saved; its lines must say
// each step; its pictures must be real pictures of the screens. A session stopped after a few
// captures (as a crash would stop it) is finished by the next one, which takes over what was
// stored and makes only the missing captures.
#include "UITestSupport.h"

#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/Session/HeadlessSession.h"
#include "Lanternfig/Session/SessionFailure.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <numeric>
#include <regex>
#include <set>

namespace {

using namespace Lanternfig::Session;
namespace fs = std::filesystem;

struct SessionCase {
    const char* name;
    LayoutChoice layout;
    float captureFrameTime;
    // Counted by hand from the layout: two captures a loudspeaker, one for an LFE that is not first.
    int loudspeakers;
    int captures;
    // The screens pictured besides those of every session.
    std::vector<std::string> layoutScreens;
    std::int32_t upfirings;
};

void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<std::string> everySession = {"WelcomeScreen",
                                               "LoginScreen",
                                               "GettingStartedScreen",
                                               "SelectLayoutScreen",
                                               "SelectMicrophoneScreen",
                                               "MeasurementScreen",
                                               "SaveMeasurementScreen",
                                               "ResultsScreen",
                                               "SharePanel"};

std::vector<std::string> Lines(const std::vector<SessionStep>& steps) {
    std::vector<std::string> lines;
    for (const SessionStep& step : steps) {
        lines.push_back(step.text);
    }
    return lines;
}

bool HasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The capture numbers "(k of n)" of the capture lines, in order; every capture line also names the
// position.
std::vector<int> CaptureNumbers(const std::vector<std::string>& lines, int total) {
    std::vector<int> numbers;
    std::regex capture(R"(^Captured .+, (near field|listening position) \((\d+) of (\d+)\)$)");
    for (const std::string& line : lines) {
        std::smatch m;
        if (line.rfind("Captured ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, m, capture)) << line;
            if (!m.empty()) {
                EXPECT_EQ(std::stoi(m[3]), total) << line;
                numbers.push_back(std::stoi(m[2]));
            }
        }
    }
    return numbers;
}

// A picture of a screen: a PNG that decodes at the window's size and shows more than one colour in
// good part of it (text, controls), not a blank canvas.
void ExpectPicture(const fs::path& file, int width, int height) {
    std::string bytes = UITest::ReadFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << file << " is not a PNG";
    EXPECT_EQ(w, width) << file;
    EXPECT_EQ(h, height) << file;
    std::set<std::uint32_t> colours;
    std::size_t differing = 0;
    const stbi_uc* first = pixels;
    for (int i = 0; i < w * h; ++i) {
        const stbi_uc* p = pixels + 4 * i;
        colours.insert(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
        differing += (p[0] != first[0] || p[1] != first[1] || p[2] != first[2]) ? 1 : 0;
    }
    stbi_image_free(pixels);
    EXPECT_GT(colours.size(), 20u) << file << " looks blank";
    EXPECT_GT(differing, static_cast<std::size_t>(w * h / 50)) << file << " looks blank";
}

// The command line's export of `measurement` for Equalizer APO next to the session's archive: the
// same files, byte for byte.
void ExpectSameAsCommandLine(const fs::path& archive, const fs::path& measurement, const fs::path& work) {
    // Under its own name: the files in the archive are named after the measurement.
    fs::path copy = work / measurement.filename();
    fs::copy_file(measurement, copy);
    TestSupport::ProcessResult cli =
        TestSupport::RunProcess({LANTERNFIG_EXECUTABLE, "export", copy.string(), "--target", "Equalizer APO", "-o",
                                 (work / "cli.zip").string()},
                                {{"LANTERNFIG_DATA_DIR", (work / "cli-data").string()}});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    TestSupport::ZipEntries app = TestSupport::ReadZip(archive);
    TestSupport::ZipEntries line = TestSupport::ReadZip(work / "cli.zip");
    ASSERT_FALSE(app.names.empty());
    EXPECT_EQ(app.names, line.names);
    for (const std::string& name : app.names) {
        EXPECT_TRUE(app.contents[name] == line.contents[name]) << name << " differs";
    }
}

class ScriptedSessionRoad : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ScriptedSessionRoad, EndsInTheCommandLinesArchiveWithALinePerStepAndAPictureOfEveryScreen) {
    const SessionCase& c = GetParam();
    UITest::Isolation isolation;
    TestSupport::TempDir shots;
    TestSupport::TempDir work;
    SessionOptions options;
    options.layout = c.layout;
    options.captureFrameTime = c.captureFrameTime;
    options.screenshotFolder = shots.path();
    options.width = 432;
    options.height = 768;
    options.saveName = "Living room";
    std::vector<SessionStep> steps;
    SessionResult result = HeadlessSession::Run(options, [&](const SessionStep& s) { steps.push_back(s); });
    std::vector<std::string> lines = Lines(steps);
    EXPECT_EQ(result.lines, lines);

    // The lines: the road in order, one line per capture.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Opened the application on the welcome screen");
    EXPECT_TRUE(HasLineStarting(lines, "Signed in to the local service as " + result.account)) << result.account;
    EXPECT_TRUE(HasLineStarting(lines, "Chose the microphone \"Simulated room\""));
    std::vector<int> expectedNumbers(static_cast<std::size_t>(c.captures));
    std::iota(expectedNumbers.begin(), expectedNumbers.end(), 1);
    EXPECT_EQ(CaptureNumbers(lines, c.captures), expectedNumbers);
    EXPECT_TRUE(
        HasLineStarting(lines, "Computed the room curves of " + std::to_string(c.loudspeakers) + " loudspeakers"));
    EXPECT_TRUE(HasLineStarting(lines, "Saved the measurement as \"Living room\""));
    EXPECT_TRUE(HasLineStarting(lines, "Exported the correction for Equalizer APO into " + result.archive.string()));
    EXPECT_TRUE(HasLineStarting(lines, "The share panel offers Living room.zip"));
    EXPECT_EQ(steps.back().kind, SessionStep::Kind::Done);
    for (const SessionStep& s : steps) {
        if (s.kind == SessionStep::Kind::Capture) {
            EXPECT_EQ(s.screen, "MeasurementScreen");
            EXPECT_EQ(s.captures, c.captures);
        }
    }
    EXPECT_EQ(result.captures, c.captures);
    EXPECT_EQ(result.made, c.captures);
    EXPECT_EQ(result.recovered, 0);

    // The pictures: one of every screen passed, named after it, each a real picture.
    std::vector<std::string> screens = everySession;
    screens.insert(screens.begin() + 4, c.layoutScreens.begin(), c.layoutScreens.end());
    ASSERT_EQ(result.screenshots.size(), screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const fs::path& shot = result.screenshots[i];
        EXPECT_EQ(shot.parent_path(), shots.path());
        EXPECT_NE(shot.filename().string().find("-" + screens[i] + ".png"), std::string::npos) << shot;
        ExpectPicture(shot, options.width, options.height);
    }

    // The saved file: the layout's loudspeakers, measured with the calibration, the marks.
    EXPECT_EQ(result.measurementFile, isolation.Dir() / "Living room.lfm");
    std::optional<Lanternfig::MeasurementFile::Contents> saved =
        Lanternfig::MeasurementFile::ReadContents(result.measurementFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Records.size(), static_cast<std::size_t>(c.loudspeakers));
    for (const auto& record : saved->Records) {
        EXPECT_TRUE(record.Calibrated);
    }
    EXPECT_EQ(saved->Upfirings.value_or(-1), c.upfirings);

    EXPECT_EQ(result.archive, isolation.Dir() / "Living room.zip");
    ExpectSameAsCommandLine(result.archive, result.measurementFile, work.path());
}

constexpr std::int32_t Bit(Lanternfig::Models::CustomLayoutElement e) {
    return static_cast<std::int32_t>(e);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ScriptedSessionRoad,
    ::testing::Values(SessionCase{"Stereo", LayoutChoice::BuiltIn("Stereo"), 1.0f / 30, 2, 4, {}, 0},
                      // 7.1.4 built on the custom-layout screen: five ear-level pairs and centre, the LFE
                      // (after the first position: one capture), front and rear heights marked upward-firing.
                      SessionCase{
                          "Custom714WithUpfiringHeights",
                          LayoutChoice::Custom({"Fronts", "Center", "Sides", "Rears", "LFE", "TopFronts", "TopRears"},
                                               {"TopFronts", "TopRears"}),
                          1.0f / 20,
                          12,
                          23,
                          {"CustomLayoutScreen"},
                          Bit(Lanternfig::Models::CustomLayoutElement::TopFronts) |
                              Bit(Lanternfig::Models::CustomLayoutElement::TopRears)},
                      SessionCase{"MassivelyMultichannelWithThree",
                                  LayoutChoice::MassivelyMultichannel(3),
                                  1.0f / 45,
                                  3,
                                  6,
                                  {"MassivelyMultichannelScreen"},
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// What a crash leaves: the run ends after its second capture (the report's exception stands for
// the kill). The next session in the same data folder accepts the recovery, makes the two missing
// captures only, and its results are those of a whole measurement.
TEST(ScriptedSessionRestart, TakesOverTheStoredCapturesAndMakesOnlyTheMissingOnes) {
    UITest::Isolation isolation;
    TestSupport::TempDir work;
    SessionOptions options;
    options.layout = LayoutChoice::BuiltIn("Stereo");
    struct Stop {};
    EXPECT_THROW(HeadlessSession::Run(options,
                                      [](const SessionStep& s) {
                                          if (s.kind == SessionStep::Kind::Capture && s.capture == 2) {
                                              throw Stop();
                                          }
                                      }),
                 Stop);
    EXPECT_TRUE(fs::exists(isolation.Dir() / "recovery_channels.txt"));

    std::vector<SessionStep> steps;
    SessionResult result = HeadlessSession::Run(options, [&](const SessionStep& s) { steps.push_back(s); });
    std::vector<std::string> lines = Lines(steps);
    EXPECT_TRUE(HasLineStarting(lines, "Took over 2 of 4 captures from the interrupted measurement")) << lines.size();
    std::vector<int> numbers;
    for (const SessionStep& s : steps) {
        if (s.kind == SessionStep::Kind::Capture) {
            numbers.push_back(s.capture);
        }
    }
    EXPECT_EQ(numbers, (std::vector<int>{3, 4}));
    EXPECT_EQ(result.recovered, 2);
    EXPECT_EQ(result.made, 2);
    EXPECT_EQ(result.captures, 4);
    ExpectSameAsCommandLine(result.archive, result.measurementFile, work.path());
}

// A step that cannot come about ends the session with the step's name and what the screen showed.
TEST(ScriptedSessionFailure, NamesTheStepAndWhatTheScreenShowed) {
    UITest::Isolation isolation;
    SessionOptions options;
    options.layout = LayoutChoice::BuiltIn("Stereo");
    options.exportTarget = "No such processor";
    try {
        HeadlessSession::Run(options);
        FAIL() << "the session went through";
    } catch (const SessionFailure& failure) {
        EXPECT_EQ(failure.Step(), "Export");
        EXPECT_NE(failure.Problem().find("\"No such processor\""), std::string::npos) << failure.Problem();
        EXPECT_NE(failure.Problem().find("\"Equalizer APO\""), std::string::npos) << failure.Problem();
        EXPECT_EQ(failure.Shown(), "the screen ResultsScreen.");
    }
}

TEST(ScriptedSessionOptions, ImpossibleLayoutsAreRefusedBeforeAnythingRuns) {
    struct Case {
        LayoutChoice layout;
        const char* said;
    };
    for (const Case& c :
         {Case{LayoutChoice::BuiltIn("4.0.7"), "There is no layout \"4.0.7\""},
          Case{LayoutChoice::Custom({}), "needs at least one loudspeaker group"},
          Case{LayoutChoice::Custom({"Fronts", "Roof"}), "no loudspeaker group \"Roof\""},
          Case{LayoutChoice::Custom({"Fronts"}, {"TopFronts"}), "TopFronts is marked upward-firing but not"},
          Case{LayoutChoice::Custom({"Fronts", "LFE"}, {"LFE"}), "can be marked upward-firing, not \"LFE\""},
          Case{LayoutChoice::MassivelyMultichannel(0), "1 to 128 channels, not 0"},
          Case{LayoutChoice::MassivelyMultichannel(129), "1 to 128 channels, not 129"}}) {
        try {
            c.layout.Check();
            ADD_FAILURE() << c.said;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
        }
    }
}

} // namespace
