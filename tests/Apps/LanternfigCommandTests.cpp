// The lanternfig program run as a user runs it: the subcommands, their help, and their errors.
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

using Lanternfig::MeasurementFile;
using Lanternfig::TargetCurveGenerator;
using TestSupport::ProcessResult;
namespace Files = Vorlen::Utilities::Files;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so every test starts with its own empty
// directory and data directory. Files made by one test can't be relied on in another.
class LanternfigCommand : public ::testing::Test {
protected:
    // The program with a data directory of the test's own, so that no run touches the user's.
    ProcessResult Lanternfig(std::vector<std::string> arguments) {
        // RunProcess takes the whole argument vector, program first, so callers of this helper
        // pass only what follows the program name.
        arguments.insert(arguments.begin(), LANTERNFIG_EXECUTABLE);
        // The tests compare whole English sentences, so the locale is pinned here instead of being
        // inherited from the machine that runs them.
        return TestSupport::RunProcess(arguments, {{"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"LC_ALL", "C"}});
    }

    // The one line a failure writes to standard error; a failure of the test when there is more.
    static std::string OneLine(const std::string& err) {
        // These are EXPECT checks and not ASSERT ones because a fatal assertion can only be used
        // in a function that returns void, and this one returns the line.
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(err.back(), '\n') << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        return err.substr(0, err.find('\n'));
    }

    TestSupport::TempDir dir;
};

// The name must match exactly. An unknown name throws instead of giving an empty list, so a
// misspelt layout fails the test at once and can't pass as a layout of no channels.
std::vector<Vorlen::Channels::ReferenceChannel> LayoutChannels(const std::string& name) {
    for (const Lanternfig::Models::Layout& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == name) {
            return layout.Channels();
        }
    }
    throw std::invalid_argument("no layout " + name);
}

// The bytes of the measurement the simulator gives for this layout and seed.
std::string SimulatedBytes(const std::string& layout, std::uint64_t seed) {
    // This repeats in the test's own process what the simulate command is expected to do, so the
    // comparison with the program's file holds only while one seed gives the same room in every
    // run.
    auto room = Lanternfig::Simulation::RoomSimulator(seed).Simulate(LayoutChannels(layout));
    std::vector<TargetCurveGenerator> records;
    for (const auto& loudspeaker : room.Loudspeakers) {
        // emplace_back returns the new record, which lets the flag be set in the same statement.
        // Without it the flags in the expected bytes would differ from those the command writes.
        records.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint).SetCalibrated(true);
    }
    std::ostringstream bytes;
    MeasurementFile::Write(records, bytes);
    return bytes.str();
}

std::vector<std::string> Lines(const std::string& text) {
    return Files::SplitLines(text);
}

} // namespace

TEST_F(LanternfigCommand, SimulateWritesTheSimulatedMeasurementAndInfoListsItsChannels) {
    struct Case {
        const char* layout;
        std::uint64_t seed;
    };
    // The last seed is 2^64 - 1, the largest a std::uint64_t holds. It would come back changed if
    // the option were parsed through a signed or narrower type.
    for (const Case& c : {Case{"5.1", 1}, Case{"9.1.6", 77}, Case{"Stereo", 18446744073709551615u}}) {
        SCOPED_TRACE(c.layout);
        std::filesystem::path file = dir / (std::string(c.layout) + ".lfm");
        std::vector<std::string> arguments = {"simulate", "--layout", c.layout, "-o", file.string()};
        // Seed 1 is left off the command line, so the 5.1 case also proves that the default is 1:
        // the message must still say "seed 1" and the bytes must match those of seed 1.
        if (c.seed != 1) {
            arguments.insert(arguments.end(), {"--seed", std::to_string(c.seed)});
        }
        ProcessResult simulate = Lanternfig(arguments);
        ASSERT_EQ(simulate.exitCode, 0) << simulate.err;
        EXPECT_EQ(simulate.err, "");
        EXPECT_EQ(simulate.out, "Wrote a simulated " + std::string(c.layout) + " measurement (" +
                                    std::to_string(LayoutChannels(c.layout).size()) + " channels, seed " +
                                    std::to_string(c.seed) + ") to " + file.string() + "\n");
        // The file is compared byte for byte, so a change of the file format or of the simulator
        // has to show equally in both processes to pass.
        EXPECT_EQ(Files::ReadAllText(file), SimulatedBytes(c.layout, c.seed)) << "the simulator's room, every record calibrated";

        ProcessResult info = Lanternfig({"info", file.string()});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        EXPECT_EQ(info.err, "");
        std::vector<std::string> lines = Lines(info.out);
        std::vector<Vorlen::Channels::ReferenceChannel> layout = LayoutChannels(c.layout);
        // One title line and one heading line come before the channel rows. The check is fatal
        // because the loop below indexes lines[i + 2] for each channel.
        ASSERT_EQ(lines.size(), layout.size() + 2) << info.out;
        EXPECT_EQ(lines[0], file.string() + ": " + std::to_string(layout.size()) + " channels");
        // The heading is split at white space so that column widths don't matter here; that is why
        // "Near field" appears as two words in the expected list.
        std::istringstream header(lines[1]);
        std::vector<std::string> headings{std::istream_iterator<std::string>(header), std::istream_iterator<std::string>()};
        EXPECT_EQ(headings, (std::vector<std::string>{"#", "Channel", "Near", "field", "MLP", "Calibrated", "Upfiring"}));
        for (std::size_t i = 0; i < layout.size(); ++i) {
            std::string name =
                Lanternfig::Models::Layout::GetDisplayName(layout[i], static_cast<int>(i), Lanternfig::Language::Locale::Active());
            // A channel name can contain blanks, so it can't be read with >>. The number is read
            // first, then the name is cut off by its known length, and only the four values after
            // it are read as words. In a row such as "1  Front Left  2048 2048 yes no", start is 2
            // and the name has 10 characters, so the values are read from offset 12 of rest.
            std::istringstream row(lines[i + 2]);
            std::string number;
            row >> number;
            EXPECT_EQ(number, std::to_string(i + 1));
            std::string rest;
            std::getline(row, rest);
            std::size_t start = rest.find_first_not_of(' ');
            EXPECT_EQ(rest.substr(start, name.size()), name) << lines[i + 2];
            std::istringstream values(rest.substr(start + name.size()));
            std::string nearField, mlp, calibrated, upfiring;
            values >> nearField >> mlp >> calibrated >> upfiring;
            // Both curves of a simulated channel have 2048 bands, and simulate marks every record
            // calibrated and none upfiring, so all rows of all three layouts end alike.
            EXPECT_EQ(nearField + " " + mlp + " " + calibrated + " " + upfiring, "2048 2048 yes no") << lines[i + 2];
        }
    }
}

TEST_F(LanternfigCommand, InfoShowsTheFlagsOfTheFileAndWhatAnOlderFileLacks) {
    std::vector<TargetCurveGenerator> records;
    auto room = Lanternfig::Simulation::RoomSimulator(5).Simulate(LayoutChannels("5.1.2 Front Height"));
    for (const auto& loudspeaker : room.Loudspeakers) {
        records.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint);
    }
    // Records start with both flags off. Only the first is calibrated, so the row after it serves
    // as the plain "no, no" case.
    records[0].SetCalibrated(true);
    // Two lines come before the rows, so record 5 is lines[7]. The flag is set on this one record,
    // and the checks below expect "yes" in the rows of both front heights.
    records[5].SetUpfiring(true); // the front heights
    std::ostringstream sink;
    MeasurementFile::Write(records, sink);
    std::string bytes = sink.str();

    std::filesystem::path current = dir / "current.lfm";
    Files::WriteAllText(current, bytes);
    std::vector<std::string> lines = Lines(Lanternfig({"info", current.string()}).out);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(lines[2].find("Front Left"), std::string::npos);
    // Here the blanks are part of the match, so these checks also fix the column width: "yes" with
    // nine blanks and "no" with ten both fill twelve characters.
    EXPECT_NE(lines[2].find("yes         no"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("no          no"), std::string::npos) << lines[3];
    EXPECT_NE(lines[7].find("Front Height Left"), std::string::npos);
    EXPECT_NE(lines[7].find("no          yes"), std::string::npos) << lines[7];
    EXPECT_NE(lines[8].find("Front Height Right"), std::string::npos);
    EXPECT_NE(lines[8].find("no          yes"), std::string::npos) << lines[8];

    std::filesystem::path older = dir / "older.lfm";
    // The flags sit in a tail of four bytes plus one for each record. Cutting it off, 12 bytes for
    // the eight channels here, leaves a file that ends right after the channel records.
    Files::WriteAllText(older, bytes.substr(0, bytes.size() - 4 - records.size()));
    ProcessResult info = Lanternfig({"info", older.string()});
    EXPECT_EQ(info.exitCode, 0);
    lines = Lines(info.out);
    // One line more than before: the note about the older file follows the eight rows as
    // lines[10].
    ASSERT_EQ(lines.size(), 11u);
    // This channel was calibrated in the full file; with the tail gone it must read "no" and the
    // command must still succeed.
    EXPECT_NE(lines[2].find("no          no"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[10], "The file ends after the channel records (an older file): no channel counts as calibrated or upfiring.");

    std::filesystem::path empty = dir / "empty.lfm";
    // A file of no channels is valid. Its output is the title line alone, without the column
    // headings.
    MeasurementFile::Save({}, empty);
    EXPECT_EQ(Lanternfig({"info", empty.string()}).out, empty.string() + ": 0 channels\n");
}

TEST_F(LanternfigCommand, EveryCommandHasItsOwnHelp) {
    ProcessResult top = Lanternfig({"--help"});
    ASSERT_EQ(top.exitCode, 0);
    EXPECT_EQ(top.err, "");
    // rfind with position 0 can only match at the very start, so this is a test for a prefix; the
    // same form is used for each command's usage line below.
    EXPECT_EQ(top.out.rfind("Usage: lanternfig ", 0), 0u) << top.out;
    struct Case {
        const char* command;
        const char* usage;
        const char* mentions;
    };
    const Case cases[] = {
        {"simulate", "Usage: lanternfig simulate --layout NAME -o FILE.lfm [--seed N]\n", "test and demo data"},
        {"info", "Usage: lanternfig info FILE.lfm\n", "calibrat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The line break, the indent and the blank after the name make this match an entry of the
        // command list and not a mention of the word elsewhere in the help.
        EXPECT_NE(top.out.find("\n  " + std::string(c.command) + " "), std::string::npos) << "listed in the top-level help";
        for (const char* help : {"--help", "-h"}) {
            ProcessResult result = Lanternfig({c.command, help});
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out.rfind(c.usage, 0), 0u) << result.out;
            EXPECT_NE(result.out.find(c.mentions), std::string::npos) << result.out;
            EXPECT_NE(result.out.find("-h, --help"), std::string::npos);
        }
    }

    ProcessResult version = Lanternfig({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("lanternfig ") + LANTERNFIG_VERSION + "\n");

    // Without arguments (or with "gui") the window opens; without a display that is one line and a
    // failure, at once.
    const TestSupport::Environment noDisplay = {
        {"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    // These runs go round the fixture's helper because it doesn't clear the display variables; on
    // a desktop the program could then open a real window and the test would wait for it.
    for (const auto& argv : {std::vector<std::string>{LANTERNFIG_EXECUTABLE}, std::vector<std::string>{LANTERNFIG_EXECUTABLE, "gui"}}) {
        SCOPED_TRACE(argv.size());
        ProcessResult bare = TestSupport::RunProcess(argv, noDisplay);
        EXPECT_EQ(bare.exitCode, 1);
        EXPECT_EQ(bare.out, "");
        EXPECT_EQ(OneLine(bare.err), "lanternfig gui: cannot open the window: no display is available (neither DISPLAY nor "
                                     "WAYLAND_DISPLAY is set).");
    }
}

TEST_F(LanternfigCommand, ErrorsAreOneSentenceOnStandardErrorWithTheirExitCode) {
    std::filesystem::path good = dir / "good.lfm";
    // The damaged files below are all made from this one, so nothing after it makes sense if it
    // can't be written.
    ASSERT_EQ(Lanternfig({"simulate", "--layout", "Stereo", "-o", good.string()}).exitCode, 0);
    std::string bytes = Files::ReadAllText(good);
    std::filesystem::path truncated = dir / "truncated.lfm";
    Files::WriteAllText(truncated, bytes.substr(0, bytes.size() / 2));
    std::filesystem::path wrongMagic = dir / "notes.lfm";
    // Only the first four bytes change; everything after them stays valid, so the refusal can come
    // from the magic alone.
    Files::WriteAllText(wrongMagic, "LFSW" + bytes.substr(4));
    // Four 0xff bytes are -1 as a signed 32-bit number in either byte order, so the edit doesn't
    // depend on how the file stores its integers.
    std::string negative = bytes;
    // The channel count after the magic: -1.
    negative.replace(4, 4, "\xff\xff\xff\xff");
    std::filesystem::path damaged = dir / "damaged.lfm";
    Files::WriteAllText(damaged, negative);
    std::filesystem::path missing = dir / "missing.lfm";
    // A directory with the right extension exists, so it gets past a check for existence and fails
    // only when it is read.
    std::filesystem::path folder = dir / "folder.lfm";
    std::filesystem::create_directories(folder);
    std::filesystem::path out = dir / "out.lfm";

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    // Exit code 2 stands for a command line that is wrong in itself, 1 for a well-formed one whose
    // file can't be read or written.
    const Case cases[] = {
        {{"bogus"}, 2, "lanternfig: 'bogus' is not a lanternfig command (see 'lanternfig --help')."},
        {{"--bogus"}, 2, "lanternfig: unknown option '--bogus' (see 'lanternfig --help')."},
        {{"simulate"}, 2, "lanternfig simulate: option '--layout' is required (see 'lanternfig simulate --help')."},
        {{"simulate", "--layout", "5.1"}, 2, "lanternfig simulate: option '--output' is required (see 'lanternfig simulate --help')."},
        {{"simulate", "--layout", "5.2", "-o", out.string()},
         2,
         "lanternfig simulate: unknown layout \"5.2\"; the layouts are \"Stereo\", \"Quadro\", \"5.1\", \"5.1.2 Front Height\", "
         "\"5.1.2 Middle Height\", \"5.1.4\", \"5.1.6\", \"7.1\", \"7.1.2 Front Height\", \"7.1.2 Middle Height\", \"7.1.4\", "
         "\"7.1.6\", \"9.1\", \"9.1.2 Front Height\", \"9.1.2 Side Height\", \"9.1.4\", \"9.1.6\" (see 'lanternfig simulate --help')."},
        {{"simulate", "--layout", "5.1", "-o", out.string(), "--seed", "-4"},
         2,
         "lanternfig simulate: --seed needs a whole number from 0 to 18446744073709551615, not '-4' (see 'lanternfig simulate "
         "--help')."},
        {{"simulate", "--layout", "5.1", "-o", out.string(), "extra"},
         2,
         "lanternfig simulate: unexpected argument 'extra' (see 'lanternfig simulate --help')."},
        {{"simulate", "--layout", "5.1", "-o", (dir / "no-such-folder" / "x.lfm").string()},
         1,
         "lanternfig simulate: cannot write " + (dir / "no-such-folder" / "x.lfm").string() + ": the folder " +
             (dir / "no-such-folder").string() + " does not exist."},
        {{"info"}, 2, "lanternfig info: missing argument FILE.lfm (see 'lanternfig info --help')."},
        {{"info", good.string(), good.string()}, 2, "lanternfig info: unexpected argument '" + good.string() + "' (see 'lanternfig info --help')."},
        {{"info", missing.string()}, 1, "lanternfig info: " + missing.string() + " does not exist."},
        // A file that is not what it should be: what is wrong, and what to choose instead.
        {{"info", wrongMagic.string()},
         1,
         "lanternfig info: " + wrongMagic.string() +
             " is not a Lanternfig measurement file; choose a .lfm file saved by Lanternfig."},
        {{"info", truncated.string()},
         1,
         "lanternfig info: " + truncated.string() +
             " is truncated or damaged (the curve announces 2048 bands but the stream ends before them); copy the whole "
             "file again, or choose another measurement file."},
        {{"info", damaged.string()},
         1,
         "lanternfig info: " + damaged.string() +
             " is damaged (the measurement file announces a negative number of channels (-1)); choose another "
             "measurement file."},
        {{"info", folder.string()}, 1, "lanternfig info: Could not read \"" + folder.string() + "\": Is a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        ProcessResult result = Lanternfig(c.arguments);
        // A signal of 0 means the program ended by itself; a crash on a damaged file would show
        // here.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, "");
        std::string line = OneLine(result.err);
        EXPECT_EQ(line.substr(0, c.message.size()), c.message);
        // A message that ends in a full stop must be the entire line; one without it would only
        // have to be how the line begins.
        if (c.message.back() == '.') {
            EXPECT_EQ(line, c.message);
        }
    }
    // Three of the cases name this path: the unknown layout, the bad seed and the extra argument.
    // One check after the loop covers them, since no case may create the file.
    EXPECT_FALSE(std::filesystem::exists(out)) << "a refused command line writes nothing";
}
