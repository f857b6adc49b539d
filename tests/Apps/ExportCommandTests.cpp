// lanternfig targets and lanternfig export, run as a user runs them: from a simulated measurement
// file to the archive, through the embedded service or a service of the test's own.
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Service/ServiceFixture.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"
#include "Vorlen/Utilities/Files.h"
#include "lanternfig-service/Service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Lanternfig::MeasurementFile;
using Lanternfig::TargetCurveGenerator;
using TestSupport::ProcessResult;
namespace Files = Vorlen::Utilities::Files;
namespace fs = std::filesystem;

// Runs the built program as a child process inside a temporary directory that holds the
// measurements, the archives and the program's data folder. A test makes its input with
// Measurement or the simulate command, runs a command through Lanternfig, and then judges the exit
// code, both output streams and the files left behind.
class ExportCommand : public ::testing::Test {
protected:
    // The data folder lies inside the test's own directory and the locale is fixed, so neither the
    // user's saved data nor the machine's language can change the expected text.
    ProcessResult Lanternfig(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), LANTERNFIG_EXECUTABLE);
        return TestSupport::RunProcess(arguments, {{"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"LC_ALL", "C"}});
    }

    // A simulated measurement file of a built-in layout.
    fs::path Measurement(const std::string& layout, const std::string& fileName, bool calibrated = true) {
        Lanternfig::Language::Locale::Active();
        std::vector<Vorlen::Channels::ReferenceChannel> channels;
        // A layout name that matches nothing leaves the channel list empty without a failure here,
        // so a misspelt name shows up only later in the test.
        for (const auto& entry : Lanternfig::Models::Layout::Layouts()) {
            if (entry.Name() == layout) {
                channels = entry.Channels();
            }
        }
        auto room = Lanternfig::Simulation::RoomSimulator(2).Simulate(channels);
        std::vector<TargetCurveGenerator> records;
        for (const auto& loudspeaker : room.Loudspeakers) {
            // emplace_back returns the element inside the vector, so the calibration flag lands on
            // the stored record and not on a copy.
            records.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint)
                .SetCalibrated(calibrated);
        }
        fs::path file = dir / fileName;
        MeasurementFile::Save(records, file);
        return file;
    }

    static std::vector<std::string> Lines(const std::string& text) { return Files::SplitLines(text); }

    // Compares whole lines: a line that merely contains the expected text does not count.
    static bool Contains(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The one line a failure writes to standard error.
    static std::string OneLine(const ProcessResult& result) {
        // Counting line breaks also demands that the line is ended by one. The check does not stop
        // the test; when there is no line break at all, substr returns the whole text, so the
        // caller still compares something useful.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        return result.err.substr(0, result.err.find('\n'));
    }

    // GoogleTest builds a new fixture object for each test, so file names such as "room.lfm" can
    // be used again without one test seeing another's files.
    TestSupport::TempDir dir;
};

TEST_F(ExportCommand, TargetsAreTheSortedExportList) {
    ProcessResult plain = Lanternfig({"targets"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The whole list is compared, which fixes the order as well as the names: a new target has to
    // be added at its sorted place. The five names listed without switches turn up again in the
    // full list below.
    EXPECT_EQ(Lines(plain.out), (std::vector<std::string>{"Dirac Live", "Dirac Live Bass Control",
                                                         "Dirac Live Bass Control (DDRC-88A)",
                                                         "Measurement Data (REW Compatible)",
                                                         "Speaker Response (REW Compatible)"}));
    ProcessResult all = Lanternfig({"targets", "--calibrated", "--saved"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(Lines(all.out),
              (std::vector<std::string>{
                  "10-band", "31-band", "AU N-Band EQ", "Behringer NX series", "CamillaDSP", "Convolution WAV",
                  "Dirac Live", "Dirac Live Bass Control", "Dirac Live Bass Control (DDRC-88A)", "Emotiva",
                  "Equalizer APO", "Generic", "Lanternfig Measurement", "Measurement Data (REW Compatible)",
                  "MiniDSP 2x4 Adv. (full)", "MiniDSP 2x4 Adv. (half)", "MiniDSP 2x4 HD (full)", "MiniDSP 2x4 HD (half)",
                  "MiniDSP DDRC-88A", "Monolith HTP-1", "MultEQ-X (Curves)", "MultEQ-X (EQ)",
                  "Speaker Response (REW Compatible)", "StormAudio", "Trinnov", "YPAO (GEQ)", "YPAO (PEQ)"}));
    // Given alone, --saved already adds this target, so it does not depend on --calibrated.
    EXPECT_TRUE(Contains(Lines(Lanternfig({"targets", "--saved"}).out), "Lanternfig Measurement"));
}

// The main job: a 5.1 room to Equalizer APO through the embedded service, as one archive beside
// the measurement that unzip accepts.
TEST_F(ExportCommand, ASimulatedRoomBecomesAnEqualizerApoArchive) {
    // The space in the name is deliberate test input: it has to survive into the default archive
    // name, "Living room.zip", and into the entry "Living room.txt" inside it.
    ProcessResult simulated = Lanternfig({"simulate", "--layout", "5.1", "-o", (dir / "Living room.lfm").string()});
    ASSERT_EQ(simulated.exitCode, 0) << simulated.err;
    ProcessResult result = Lanternfig({"export", (dir / "Living room.lfm").string(), "--target", "Equalizer APO"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    fs::path archive = dir / "Living room.zip";
    std::vector<std::string> out = Lines(result.out);
    // Ten lines are the archive's path, a heading, six channels, the overall figure and a closing
    // hint. The size is asserted first because the checks below index into the list.
    ASSERT_EQ(out.size(), 10u) << result.out;
    EXPECT_EQ(out[0], "Wrote " + archive.string());
    // Then the headroom the correction needs, per channel in the file's labels and for all; the
    // files themselves carry no level unless asked to.
    EXPECT_EQ(out[1], "Headroom needed (the largest boost of the correction):");
    // These follow the channel order of the measurement, with SR ahead of SL; the channel lines of
    // the written file are expected in the same order.
    const char* labels[] = {"L", "C", "R", "SR", "SL", "SUB"};
    for (std::size_t i = 0; i < 6; ++i) {
        // With 0 as its position, rfind can match only at the start of the line, so a result of 0
        // means "begins with". The figure itself is left open, as it depends on the simulated
        // room.
        EXPECT_EQ(out[2 + i].rfind(std::string("  ") + labels[i] + ": ", 0), 0u) << out[2 + i];
        EXPECT_TRUE(out[2 + i].ends_with(" dB")) << out[2 + i];
    }
    EXPECT_EQ(out[8].rfind("  All channels: ", 0), 0u) << out[8];
    EXPECT_TRUE(out[9].ends_with("or export with --headroom auto.")) << out[9];
    std::vector<std::string> progress = Lines(result.err);
    for (const char* line : {"Generating Filters for Channel 1 of 6 (Front Left)...",
                             "Generating Filters for Channel 6 of 6 (LFE)...", "Generating target room curves...",
                             "Aligning Channel 2 of 6 (Center)..."}) {
        EXPECT_TRUE(Contains(progress, line)) << line << " in\n" << result.err;
    }
    // Writing is the last step reported, so for an archive nothing may follow it on standard
    // error; the headroom went to standard output.
    EXPECT_EQ(progress.back(), "Writing files...");

    // unzip -t checks the stored checksum of each entry, a judgement that does not depend on the
    // test's own ZIP reader used below.
    ProcessResult test = TestSupport::RunProcess({"/usr/bin/unzip", "-t", archive.string()});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
    EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;
    TestSupport::ZipEntries entries = TestSupport::ReadZip(archive);
    ASSERT_EQ(entries.names, std::vector<std::string>{"Living room.txt"});
    std::vector<std::string> config = Lines(entries.contents["Living room.txt"]);
    // One channel line and one curve line per loudspeaker, in Equalizer APO's channel names.
    ASSERT_EQ(config.size(), 12u) << entries.contents["Living room.txt"];
    std::vector<std::string> channels;
    // Even lines name a channel and odd lines carry its curve. The size asserted above keeps
    // config[i + 1] inside the list.
    for (std::size_t i = 0; i < config.size(); i += 2) {
        channels.push_back(config[i]);
        EXPECT_EQ(config[i + 1].rfind("GraphicEQ: ", 0), 0u) << config[i + 1];
    }
    EXPECT_EQ(channels, (std::vector<std::string>{"Channel: L", "Channel: C", "Channel: R", "Channel: SR", "Channel: SL",
                                                  "Channel: SUB"}));
    // No temporary folder or service data stays behind in the data directory.
    std::error_code ignored;
    // The folder may be missing or empty. On an error this form of is_empty returns false instead
    // of throwing, so a folder that cannot be read fails the check.
    EXPECT_TRUE(!fs::exists(dir / "data") || fs::is_empty(dir / "data", ignored));
}

// Worker threads change nothing in the files, and the modes and options reach them.
TEST_F(ExportCommand, JobsAndOptionsGiveTheArchiveTheyShould) {
    fs::path file = Measurement("7.1", "room.lfm");
    // Each call overwrites the same archive and returns its contents in memory, so earlier results
    // stay valid for comparison. The exit code is checked with EXPECT because GoogleTest's ASSERT
    // macros work only in functions that return void.
    auto exported = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"export", file.string(), "-o", (dir / "out.zip").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ProcessResult result = Lanternfig(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return TestSupport::ReadZip(dir / "out.zip");
    };
    auto sequential = exported({"--target", "Emotiva", "--mode", "per-channel", "--jobs", "1"});
    // The lower-case name has to find the same target as "Emotiva" above, so the comparison also
    // shows that target names ignore case.
    auto parallel = exported({"--target", "emotiva", "--mode", "per-channel", "--jobs", "3"});
    EXPECT_EQ(sequential.names.size(), 7u);
    EXPECT_EQ(parallel.names, sequential.names);
    EXPECT_EQ(parallel.contents, sequential.contents);
    auto global = exported({"--target", "Emotiva", "--mode", "global"});
    EXPECT_EQ(global.names, sequential.names);
    // Another mode has to change the filters but not the set of files. This also shows that the
    // equality above is not simply a matter of the options being ignored.
    EXPECT_NE(global.contents, sequential.contents);

    auto generic = exported({"--target", "Generic", "--bands", "4", "--max-boost", "1", "--max-cut", "3",
                             "--gain-rounding", "0.25"});
    ASSERT_EQ(generic.names.size(), 7u);
    for (const auto& [name, text] : generic.contents) {
        int on = 0;
        for (const std::string& line : Lines(text)) {
            // The comparison adds 0 or 1 per line, so `on` ends as the number of peak filters
            // switched on. The lower limit of 1 below matters because a file without any filter
            // would pass the upper limit of 4 as well.
            on += line.find(": ON  PK") != std::string::npos;
        }
        EXPECT_GE(on, 1) << name;
        EXPECT_LE(on, 4) << name << "\n" << text;
    }
    auto lfm = exported({"--target", "Lanternfig Measurement"});
    EXPECT_EQ(lfm.names, std::vector<std::string>{"room.lfm"});
    // This target wraps the measurement itself, so the entry has to equal the input file byte for
    // byte.
    EXPECT_EQ(lfm.contents["room.lfm"], Files::ReadAllText(file));
}

TEST_F(ExportCommand, ManualTargetsPrintTheirText) {
    fs::path file = Measurement("Stereo", "pair.lfm");
    ProcessResult result = Lanternfig({"export", file.string(), "--target", "YPAO (GEQ)"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> lines = Lines(result.out);
    EXPECT_TRUE(Contains(lines, "Front Left")) << result.out;
    EXPECT_TRUE(Contains(lines, "Front Right")) << result.out;
    // "pair.zip" is the name the archive would have by default, so its absence shows that a target
    // entered by hand writes no archive there.
    EXPECT_FALSE(fs::exists(dir / "pair.zip"));
    // The text is what the user types in; the headroom follows the progress on standard error.
    EXPECT_EQ(result.out.find("Headroom"), std::string::npos) << result.out;
    std::vector<std::string> err = Lines(result.err);
    auto writing = std::find(err.begin(), err.end(), "Writing files...");
    ASSERT_NE(writing, err.end()) << result.err;
    // Six lines run from the last progress line to the end: that line itself, the heading, one
    // line for each of the two stereo channels, the overall figure and the advice. The indices 1,
    // 4 and 5 below count from the progress line and rely on this size.
    ASSERT_EQ(err.end() - writing, 6) << result.err;
    EXPECT_EQ(writing[1], "Headroom needed (the largest boost of the correction):");
    EXPECT_EQ(writing[4].rfind("  All channels: ", 0), 0u) << writing[4];
    EXPECT_EQ(writing[5].rfind("This format has no place for a level: lower every channel by ", 0), 0u) << writing[5];
}

// --headroom auto lowers every channel by the headroom printed, in the formats with a place for a
// level; other formats are written as without it.
TEST_F(ExportCommand, HeadroomAutoWritesTheLevelWhereTheFormatHasAPlace) {
    fs::path file = Measurement("5.1", "room.lfm");
    // `out`, when given, receives standard output, where an archive export prints the headroom.
    // The archive is read into memory before the next call overwrites the file.
    auto exported = [&](std::vector<std::string> extra, std::string* out = nullptr) {
        std::vector<std::string> arguments = {"export", file.string(), "-o", (dir / "out.zip").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ProcessResult result = Lanternfig(arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (out) {
            *out = result.out;
        }
        return TestSupport::ReadZip(dir / "out.zip");
    };
    // The headroom for all channels, as printed: "  All channels: 6.0 dB".
    auto overall = [](const std::string& out) {
        for (const std::string& line : Lines(out)) {
            if (line.rfind("  All channels: ", 0) == 0) {
                // 16 is the length of the prefix and 3 that of " dB": the 22 characters of "  All
                // channels: 6.0 dB" leave substr(16, 3), which is "6.0". An output without such a
                // line gives an empty string.
                return line.substr(16, line.size() - 16 - 3);
            }
        }
        return std::string();
    };

    std::string plainOut, autoOut;
    auto plain = exported({"--target", "Equalizer APO"}, &plainOut);
    auto written = exported({"--target", "Equalizer APO", "--headroom", "auto"}, &autoOut);
    const std::string headroom = overall(autoOut);
    ASSERT_FALSE(headroom.empty()) << autoOut;
    // The option changes what is written, not what is computed, so both runs have to print the
    // same figure.
    EXPECT_EQ(overall(plainOut), headroom);
    // With a headroom of zero, the levels compared below would be zero too and would not show that
    // anything was lowered.
    EXPECT_NE(headroom, "0.0") << "the simulated corrections boost";
    EXPECT_TRUE(Contains(Lines(autoOut), "Every channel's level is lowered by " + headroom + " dB in the files."));
    const std::vector<std::string> before = Lines(plain.contents["room.txt"]);
    const std::vector<std::string> after = Lines(written.contents["room.txt"]);
    // Each channel line is followed by its level (in the number form of the file: "-6" for 6.0),
    // and the rest is as without.
    double printed = 0;
    // The figure is compared as a number because the two texts differ: "6.0" on the console and
    // "-6" in the file. from_chars reads a decimal point whatever the locale.
    std::from_chars(headroom.data(), headroom.data() + headroom.size(), printed);
    std::vector<std::string> withoutLevels;
    std::size_t levels = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].rfind("Preamp: ", 0) == 0) {
            // A level on the very first line would make i - 1 wrap around, so the test stops here
            // before using it.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(after[i - 1].rfind("Channel: ", 0), 0u) << after[i - 1];
            ASSERT_TRUE(after[i].ends_with(" dB")) << after[i];
            double level = 0;
            // 8 skips "Preamp: " and 3 drops " dB", so "Preamp: -6 dB" leaves "-6" to read.
            const auto [end, error] = std::from_chars(after[i].data() + 8, after[i].data() + after[i].size() - 3, level);
            EXPECT_EQ(error, std::errc()) << after[i];
            // Exact equality is wanted: the file has to carry the rounded figure that was printed.
            // A level written with further decimals would differ from it and fail.
            EXPECT_EQ(level, -printed) << after[i];
            ++levels;
        } else {
            withoutLevels.push_back(after[i]);
        }
    }
    EXPECT_EQ(levels, 6u);
    EXPECT_EQ(withoutLevels, before);

    std::string camillaOut;
    auto camilla = exported({"--target", "CamillaDSP", "--headroom", "auto"}, &camillaOut);
    const std::string& yaml = camilla.contents["room.yml"];
    std::string camillaHeadroom = overall(camillaOut);
    if (camillaHeadroom.ends_with(".0")) {
        // "6.0" becomes "6", while a figure such as "5.3" keeps its decimal.
        camillaHeadroom.resize(camillaHeadroom.size() - 2); // the YAML's number form
    }
    const std::string gain = "    type: Gain\n    parameters:\n      gain: -" + camillaHeadroom + "\n";
    std::size_t gains = 0;
    // Each search starts one character after the last match, so no match is counted twice. The
    // whole block is searched, including its indentation, so a gain elsewhere in the file does not
    // add to the six expected, one per channel.
    for (std::size_t at = yaml.find(gain); at != std::string::npos; at = yaml.find(gain, at + 1)) {
        ++gains;
    }
    EXPECT_EQ(gains, 6u) << yaml;

    std::string emotivaOut;
    auto emotiva = exported({"--target", "Emotiva", "--headroom", "auto"}, &emotivaOut);
    // For a format without a place for a level, asking for one is not an error: the run ends with
    // 0, the files are unchanged and only the closing advice tells the user.
    EXPECT_EQ(emotiva.contents, exported({"--target", "Emotiva"}).contents);
    EXPECT_TRUE(Lines(emotivaOut).back().starts_with("This format has no place for a level")) << emotivaOut;

    ProcessResult wrong = Lanternfig({"export", file.string(), "--target", "CamillaDSP", "--headroom", "maybe"});
    EXPECT_EQ(wrong.exitCode, 2) << wrong.err;
}

// An archive never takes the place of the measurement it is made from (by its own name, a link or
// a second name of the same file), nor of a folder or FIFO: refused before any work, and all of
// them stay as they were.
TEST_F(ExportCommand, AnOutputThatIsTheMeasurementOrNotAFileIsRefused) {
    fs::path file = Measurement("Stereo", "pair.lfm");
    const std::string bytes = Files::ReadAllText(file);
    fs::create_symlink(file, dir / "link.lfm");
    fs::create_hard_link(file, dir / "second name.lfm");
    fs::path fifo = dir / "pipe.zip";
    // Opening a FIFO for writing waits until somebody reads from it. A program that opened this
    // output before checking its type would therefore hang here instead of giving a message.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directories(dir / "folder.zip");
    const std::string same = ": it is the measurement file being exported.";
    const std::string notFile = ": it is not a regular file.";
    // The first four rows reach the measurement by its own path, by a path with "." in it, through
    // a symbolic link and through a hard link. Comparing path texts would catch only the first, so
    // the program has to find out whether two names lead to the same file.
    struct Case {
        fs::path output;
        std::string reason;
    } cases[] = {
        {file, same},
        {dir / "." / "pair.lfm", same},
        {dir / "link.lfm", same},
        {dir / "second name.lfm", same},
        {fifo, notFile},
        {dir / "folder.zip", notFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output.string());
        ProcessResult result = Lanternfig({"export", file.string(), "--target", "Equalizer APO", "-o", c.output.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        // The message repeats the output path as it was given, so the row with "." expects that
        // path unshortened.
        EXPECT_EQ(OneLine(result), "lanternfig export: cannot write " + c.output.string() + c.reason);
    }
    EXPECT_EQ(Files::ReadAllText(file), bytes);
    // Renaming a finished archive onto the link would leave a regular file in its place, which the
    // comparison of the measurement's bytes above would not notice.
    EXPECT_TRUE(fs::is_symlink(dir / "link.lfm"));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(dir / "folder.zip"));
}

// Gains and frequencies no measurement holds make the file a damaged one, said so with the
// channel and the value; nothing is computed or written. (Before, 1e5 dB gave an archive of NaN
// filters and an infinite gain a "network error".)
TEST_F(ExportCommand, NonPhysicalValuesInAMeasurementAreADamagedFile) {
    fs::path file = Measurement("Stereo", "pair.lfm");
    const std::string bytes = Files::ReadAllText(file);
    // The first band of the second record's MLP curve: its frequency (10 Hz), then its gain.
    const std::size_t curveSize = 4 + 2048 * 8;
    // These are byte offsets. A curve takes 4 + 2048 * 8 = 16388 bytes, with 8 bytes per band. The
    // first 8 bytes and the whole first record of 4 + 2 * 16388 bytes are skipped, then the second
    // record's own 4 bytes, its first curve and the 4 bytes ahead of the next curve's bands. That
    // gives 49184 for the frequency and 49188 for the gain. A change to the file format has to be
    // followed here.
    const std::size_t band = 8 + (4 + 2 * curveSize) + 4 + curveSize + 4;
    struct Case {
        std::size_t at;
        float value;
        std::string detail;
    } cases[] = {
        {band + 4, 1e5f, "channel 2 (FrontRight): the MLP curve has a gain of 100000 dB at 10 Hz"},
        {band + 4, std::numeric_limits<float>::infinity(), "channel 2 (FrontRight): the MLP curve has a gain of Infinity dB at 10 Hz"},
        {band, -1.0f, "channel 2 (FrontRight): the MLP curve has a band at -1 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        // Each row damages a fresh copy, so the message can concern only the value that row puts
        // in.
        std::string damaged = bytes;
        // Overwrites four bytes in place, in the machine's own byte order. The file keeps its
        // length and structure, so only the value can be the reason for refusing it.
        std::memcpy(&damaged[c.at], &c.value, sizeof c.value);
        fs::path bad = dir / "bad.lfm";
        Files::WriteAllText(bad, damaged);
        ProcessResult result = Lanternfig({"export", bad.string(), "--target", "Convolution WAV"});
        EXPECT_EQ(result.exitCode, 1);
        std::string line = OneLine(result);
        // The match ends at the semicolon after the detail. What stands between there and the
        // closing advice is left open.
        EXPECT_EQ(line.rfind("lanternfig export: " + bad.string() + " is damaged (" + c.detail + ";", 0), 0u) << line;
        const std::string advice = "); choose another measurement file.";
        // Taking the smaller size keeps the start position from wrapping below zero when the line
        // is shorter than the advice; the whole line is compared then.
        EXPECT_EQ(line.substr(line.size() - std::min(line.size(), advice.size())), advice) << line;
        EXPECT_EQ(line.find("network"), std::string::npos) << line;
        EXPECT_FALSE(fs::exists(dir / "bad.zip"));
    }
}

// A full disk (a file size limit stands in for it) fails the export with one line and keeps the
// archive an earlier export wrote, with no temporary file beside it.
TEST_F(ExportCommand, AFullDiskFailsTheExportAndKeepsTheEarlierArchive) {
    // The service runs here, outside the limit, so that only the export's own files meet it.
    TestSupport::TempDir serviceData;
    Lanternfig::Service::Service service(ServiceTests::CheapSettings(serviceData.path()));
    service.Start();
    ASSERT_EQ(service.GetAccounts().Create("listener@example.com", "seat-one"),
              Lanternfig::Service::CreateOutcome::Created);
    Files::WriteAllText(dir / "password", "seat-one\n");
    fs::path file = Measurement("Stereo", "pair.lfm");
    fs::path archive = dir / "out" / "pair.zip";
    fs::create_directories(archive.parent_path());
    // The test needs only content it can recognise afterwards, so this does not have to be a real
    // ZIP file.
    Files::WriteAllText(archive, "the earlier archive");
    // 64 KiB (ulimit counts 512-byte blocks); a WAV filter of this target is 256 KiB.
    ProcessResult result = TestSupport::RunProcess(
        {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 128; exec \"$@\"", "sh", LANTERNFIG_EXECUTABLE, "export",
         file.string(), "--target", "Convolution WAV", "-o", archive.string(), "--service", service.BaseAddress(),
         "--user", "listener@example.com", "--password-file", (dir / "password").string()},
        {{"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"LC_ALL", "C"}, {"TMPDIR", dir.path().string()}});
    service.Stop();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "");
    // This is the system's text for a write beyond the file size limit. By default such a write
    // raises SIGXFSZ, which ends the process; the shell ignores that signal, and an ignored signal
    // stays ignored across exec, so the program gets an error it can report.
    EXPECT_NE(result.err.find("File too large"), std::string::npos) << result.err;
    EXPECT_EQ(Files::ReadAllText(archive), "the earlier archive");
    // Counts the entries of the folder: the earlier archive alone gives 1, and a partly written
    // file left beside it would make it 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), {}), 1);
}

// The embedded service keeps its throwaway account in a folder under the temporary directory; when
// that disk is full the export says which disk to make room on, or how to use another one. A file
// size limit stands in for a full disk everywhere (SQLite reads its refusal as an I/O error); where
// a mount namespace is allowed, a full tmpfs gives the real thing.
TEST_F(ExportCommand, AFullTemporaryDiskSaysWhereToMakeRoom) {
    fs::path file = Measurement("Stereo", "pair.lfm");
    fs::path archive = dir / "pair.zip";
    const std::string lanternfig = LANTERNFIG_EXECUTABLE;
    // Without --service the export starts the embedded service, whose account database is what
    // meets the full disk.
    const std::vector<std::string> exportArguments = {"export", file.string(), "--target", "Equalizer APO"};
    struct Case {
        const char* what;
        // Runs the export with TMPDIR on the full disk; none where the machine cannot make one.
        std::function<std::optional<ProcessResult>(const fs::path& temporary)> run;
        std::string cause;
    } cases[] = {
        {"a file size limit",
         [&](const fs::path& temporary) -> std::optional<ProcessResult> {
             // A limit of 0 refuses any data written to a regular file, so the database fails at
             // its first write. The extra "sh" fills $0, which lets "$@" begin with the program's
             // path.
             std::vector<std::string> command = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 0; exec \"$@\"", "sh",
                                                 lanternfig};
             command.insert(command.end(), exportArguments.begin(), exportArguments.end());
             return TestSupport::RunProcess(
                 command,
                 {{"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"LC_ALL", "C"}, {"TMPDIR", temporary.string()}});
         },
         "Account database: disk I/O error"},
        {"a full disk",
         [&](const fs::path& temporary) -> std::optional<ProcessResult> {
             // A 64 KiB tmpfs filled to the last byte, seen by this one process tree.
             const std::string script = "mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 97; "
                                        "dd if=/dev/zero of=\"$0/fill\" bs=1k 2>/dev/null; "
                                        "TMPDIR=\"$0\" exec \"$@\"";
             const std::string unshare = "/usr/bin/unshare";
             if (!fs::exists(unshare)) {
                 return std::nullopt;
             }
             // -m alone needs the right to create a mount namespace; -rm also creates a user
             // namespace in which the caller appears as root, which some machines grant to
             // ordinary users. Running /bin/true first tells a refused namespace apart from a
             // failing export.
             for (const char* isolate : {"-m", "-rm"}) {
                 if (TestSupport::RunProcess({unshare, isolate, "/bin/true"}).exitCode != 0) {
                     continue;
                 }
                 // The folder follows the script and so becomes its $0, the mount point, while the
                 // program and its arguments become "$@". The script sets TMPDIR itself, after the
                 // mount has succeeded and dd has used up the space.
                 std::vector<std::string> command = {unshare, isolate, "/bin/sh", "-c", script, temporary.string(),
                                                     lanternfig};
                 command.insert(command.end(), exportArguments.begin(), exportArguments.end());
                 ProcessResult result = TestSupport::RunProcess(
                     command, {{"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"LC_ALL", "C"}});
                 // 97 is the script's own code for a mount that failed, so the next way is tried;
                 // another code is taken as the result of the export.
                 if (result.exitCode != 97) {
                     return result;
                 }
             }
             return std::nullopt;
         },
         "Account database: database or disk is full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a folder of its own. The spaces in its name have to survive the quoting in
        // the script and come back whole in the message.
        fs::path temporary = dir / (std::string("temporary ") + c.what);
        fs::create_directories(temporary);
        std::optional<ProcessResult> result = c.run(temporary);
        // Only the tmpfs row can return none. It is then skipped with a note, since the machine's
        // restrictions say nothing about the program; the row with the size limit runs in any
        // case.
        if (!result) {
            std::cout << "[ NOTE     ] " << c.what << ": this machine allows no mount namespace, so it is not tried\n";
            continue;
        }
        EXPECT_EQ(result->exitCode, 1) << result->err;
        EXPECT_EQ(result->out, "");
        EXPECT_EQ(OneLine(*result), "lanternfig export: " + c.cause + "; make room on the disk that holds " +
                                        temporary.string() + ", or set TMPDIR to a folder on another disk.");
        EXPECT_FALSE(fs::exists(archive));
    }
}

TEST_F(ExportCommand, ARemoteServiceTakesTheAccountFromAPasswordFile) {
    TestSupport::TempDir serviceData;
    Lanternfig::Service::Service service(ServiceTests::CheapSettings(serviceData.path()));
    service.Start();
    ASSERT_EQ(service.GetAccounts().Create("listener@example.com", "seat-one"),
              Lanternfig::Service::CreateOutcome::Created);
    fs::path file = Measurement("Stereo", "pair.lfm");
    // The file ends in a line break that is not part of the account's password, so the successful
    // export below also shows that the program drops it.
    Files::WriteAllText(dir / "password", "seat-one\n");
    Files::WriteAllText(dir / "wrong", "seat-two\n");
    ProcessResult ok = Lanternfig({"export", file.string(), "--target", "CamillaDSP", "--service", service.BaseAddress(),
                                   "--user", "listener@example.com", "--password-file", (dir / "password").string()});
    ASSERT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_FALSE(TestSupport::ReadZip(dir / "pair.zip").names.empty());

    ProcessResult wrong = Lanternfig({"export", file.string(), "--target", "CamillaDSP", "--service",
                                      service.BaseAddress(), "--user", "listener@example.com", "--password-file",
                                      (dir / "wrong").string()});
    // A refused sign-in gives 1 and not 2: the command line was complete, and the failure came
    // from the service's answer.
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(OneLine(wrong).find("refused the sign-in"), std::string::npos) << wrong.err;
    // Standard input is empty here: no password at all.
    ProcessResult none = Lanternfig({"export", file.string(), "--target", "CamillaDSP", "--service",
                                     service.BaseAddress(), "--user", "listener@example.com"});
    EXPECT_EQ(none.exitCode, 1);
    // With --user but no --password-file, the password is expected on standard input. Empty input
    // has to end in this message, not in a sign-in with an empty password.
    EXPECT_EQ(OneLine(none), "lanternfig export: no password was given for listener@example.com.");
    service.Stop();
}

TEST_F(ExportCommand, WrongCommandLinesAreOneSentence) {
    fs::path file = Measurement("Stereo", "pair.lfm");
    // The simulated data is made the same way as for the other file; only the calibration flag
    // differs. The row that uses it asks for Equalizer APO, a target that the targets command also
    // leaves out of its list without --calibrated.
    fs::path uncalibrated = Measurement("Stereo", "raw.lfm", false);
    Files::WriteAllText(dir / "other.bin", "not a measurement");
    // Exit code 2 stands for a command line that cannot be accepted, 1 for an accepted one whose
    // input or output file is then refused. `starts` is only the beginning of the message; rows
    // that give just the command's name leave the wording open.
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string starts;
    } cases[] = {
        {{"export", file.string(), "--target", "Nothing"}, 2, "lanternfig export: unknown target \"Nothing\""},
        {{"export", file.string()}, 2, "lanternfig export: "},
        {{"export", file.string(), "--target", "Emotiva", "--bands", "4"}, 2,
         "lanternfig export: --bands applies to the Generic target only"},
        {{"export", file.string(), "--target", "Emotiva", "--mode", "room"}, 2, "lanternfig export: "},
        {{"export", file.string(), "--target", "Emotiva", "--jobs", "0"}, 2, "lanternfig export: "},
        {{"export", file.string(), "--target", "Emotiva", "--user", "a@b.c"}, 2,
         "lanternfig export: --user and --password-file belong to --service"},
        {{"export", file.string(), "--target", "Emotiva", "--service", "https://example.invalid/"}, 2,
         "lanternfig export: --service needs the account's --user"},
        {{"export", file.string(), "--target", "Trinnov", "-o", (dir / "t.zip").string()}, 2,
         "lanternfig export: the target \"Trinnov\" is entered by hand"},
        {{"export", uncalibrated.string(), "--target", "Equalizer APO"}, 1,
         "lanternfig export: the target \"Equalizer APO\" needs a measurement made with a microphone calibration"},
        {{"export", (dir / "missing.lfm").string(), "--target", "Emotiva"}, 1, "lanternfig export: "},
        {{"export", (dir / "other.bin").string(), "--target", "Emotiva"}, 1,
         "lanternfig export: " + (dir / "other.bin").string() +
             " is not a Lanternfig measurement file; choose a .lfm file saved by Lanternfig."},
        {{"export", file.string(), "--target", "Emotiva", "-o", (dir / "no folder" / "x.zip").string()}, 1,
         "lanternfig export: cannot write"},
        {{"targets", "--all"}, 2, "lanternfig targets: "},
    };
    for (const Case& c : cases) {
        ProcessResult result = Lanternfig(c.arguments);
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // OneLine adds its own check that the message is a single line, so the usage text must not
        // be printed along with an error.
        EXPECT_EQ(OneLine(result).rfind(c.starts, 0), 0u) << result.err;
    }
    // Nothing was written for any of them.
    for (const char* name : {"pair.zip", "raw.zip", "t.zip", "other.zip"}) {
        EXPECT_FALSE(fs::exists(dir / name)) << name;
    }
}

TEST_F(ExportCommand, BothCommandsHaveTheirOwnHelp) {
    struct Case {
        const char* command;
        const char* usage;
    } cases[] = {
        {"targets", "Usage: lanternfig targets [--calibrated] [--saved]\n"},
        {"export", "Usage: lanternfig export --target NAME [--mode MODE] [--max-boost DB] [--bands N] "
                   "[--max-cut DB] [--gain-rounding DB] [--max-q Q] [--output OUT.zip] [--service URL] [--user EMAIL] "
                   "[--password-file FILE] [--jobs N] [--headroom MODE] FILE.lfm\n"},
    };
    ProcessResult top = Lanternfig({"--help"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The line break, the indentation and the space after the name tie the match to an entry
        // in the list of commands, not to a word within a sentence.
        EXPECT_NE(top.out.find("\n  " + std::string(c.command) + " "), std::string::npos);
        ProcessResult help = Lanternfig({c.command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        // Compares the first line together with its line break. If the output had none, npos + 1
        // would wrap to 0 and the empty result would fail the comparison.
        EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1), c.usage) << help.out;
    }
}

} // namespace
