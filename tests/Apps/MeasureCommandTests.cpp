// lanternfig measure, run as a user runs it, on recordings that the simulated room's microphone made:
// the files a layout expects, a measurement through the capture path that every export then takes,
// other rates, the calibration, and recordings that cannot be used (named, and nothing written).
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Support/SoundFiles.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using Lanternfig::MeasurementFile;
using Lanternfig::TargetCurveGenerator;
using Platform::Audio::ManualAudioClock;
using Platform::Audio::SimulatedRoomMicrophone;
using TestSupport::ProcessResult;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;
namespace fs = std::filesystem;

// Runs the lanternfig measure command as a separate process and judges it by exit code, output
// text and the files it leaves. The fixture listens to a seeded simulated room on a clock moved by
// hand, writes what it hears as sound files named for the stereo layout, and hands their folder to
// the command. Measurements that come back are compared with the simulator's own curves for that
// room, so recordings and reference have to keep the same seed and channel order. Failing runs
// expect exit code 2 for options that do not fit and 1 for files that cannot be used.
const std::vector<ReferenceChannel> stereo = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};
// Both Record and Simulated build their room from this seed; with two different seeds the curve
// comparisons would be between two rooms.
constexpr std::uint64_t roomSeed = 7;

class MeasureCommand : public ::testing::Test {
protected:
    // The executable goes in front of the arguments, and its data folder lies inside the test's
    // own directory, so a run neither reads nor changes the user's data. LC_ALL=C keeps messages
    // and decimal points the same on any machine.
    ProcessResult Lanternfig(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), LANTERNFIG_EXECUTABLE);
        return TestSupport::RunProcess(arguments, {{"LANTERNFIG_DATA_DIR", (dir / "data").string()}, {"LC_ALL", "C"}});
    }

    // What the simulated room's microphone hears of one loudspeaker and position, `seconds` long.
    std::vector<float> Record(int position, bool nearField, double seconds, int rate) {
        // Time passes only when the loop below advances this clock, so six seconds of sound need
        // no six seconds of waiting and the amount heard per step does not depend on the machine's
        // load.
        auto clock = std::make_shared<ManualAudioClock>();
        SimulatedRoomMicrophone microphone(roomSeed, {}, clock);
        microphone.SetCapture(stereo, position, nearField);
        auto ring = microphone.StartDevice("", true, 1, rate);
        EXPECT_TRUE(microphone.WaitUntilReady());
        std::vector<float> samples;
        const auto total = static_cast<std::size_t>(seconds * rate);
        // The ring may already have moved on by the time the microphone is ready, so reading
        // starts from the position it reports and not from zero.
        int last = microphone.GetPosition("");
        while (samples.size() < total) {
            // The step has to stay shorter than one turn of the ring, which is `rate` samples: the
            // positions alone cannot tell a whole turn from no movement.
            clock->Advance(100ms);
            const int now = microphone.GetPosition("");
            // Adding `rate` before the remainder keeps the count positive when the position has
            // wrapped. At 48000 Hz, going from 45600 to 2400 gives (2400 - 45600 + 48000) % 48000
            // = 4800 samples, the 100 ms just advanced.
            const int fresh = (now - last + rate) % rate;
            std::vector<float> part(static_cast<std::size_t>(fresh));
            ring->GetData(part, last);
            samples.insert(samples.end(), part.begin(), part.end());
            last = now;
        }
        // The loop adds whole steps and can run past the end, so the surplus is cut to give
        // exactly the length asked for; the too-short test depends on that.
        samples.resize(total);
        return samples;
    }

    // The four stereo recordings, named as the command expects them.
    fs::path Recordings(const std::string& folder, double seconds = 6.0, int rate = 48000) {
        const fs::path path = dir / folder;
        fs::create_directories(path);
        // The position is an index into `stereo`, so the FL and FR prefixes below must follow that
        // list's order. Every recording gets a microphone and clock of its own from Record, and so
        // none depends on the one made before.
        for (int position = 0; position < 2; ++position) {
            for (bool nearField : {true, false}) {
                const std::string name = std::string(position == 0 ? "FL" : "FR") + (nearField ? "-nf.wav" : "-mlp.wav");
                TestSupport::WriteSoundFile(path / name, Record(position, nearField, seconds, rate), rate);
            }
        }
        return path;
    }

    // Writes a flat calibration: the same gain at 20 Hz and at 20000 Hz, below a quoted heading.
    // The heading holds a number too, -1.2 dB, which must not shift the result, since the
    // calibration test expects a difference of the gain alone. The temporary stream closes at the
    // end of its statement, so the file is complete before a command opens it.
    fs::path Calibration(const std::string& name, double gain) {
        const fs::path file = dir / name;
        std::ofstream(file) << "\"Sens Factor =-1.2dB\"\n20 " << gain << "\n20000 " << gain << "\n";
        return file;
    }

    // An unreadable file is reported as a failure but still returns an empty list, so callers
    // assert the number of records before they index it.
    static std::vector<TargetCurveGenerator> Read(const fs::path& file) {
        auto records = MeasurementFile::Read(file);
        EXPECT_TRUE(records.has_value());
        return records.value_or(std::vector<TargetCurveGenerator>{});
    }

    // RMS difference of two curves on the working grid between `low` and `high`.
    static double Rms(const Equalizer& a, const Equalizer& b, double low = 200, double high = 10000) {
        // Bands are paired by index and the frequency is taken from `a`, so both curves must lie
        // on the same grid. Two bands that differ by 0.3 and 0.4 dB give sqrt((0.09 + 0.16) / 2) =
        // 0.35. With no band in the range the result is NaN, which fails an EXPECT_LT instead of
        // passing unnoticed.
        double sum = 0;
        int count = 0;
        for (std::size_t i = 0; i < std::min(a.Bands().size(), b.Bands().size()); ++i) {
            const double f = a.Bands()[i].Frequency;
            if (f >= low && f <= high) {
                const double d = a.Bands()[i].Gain - b.Bands()[i].Gain;
                sum += d * d;
                ++count;
            }
        }
        return std::sqrt(sum / count);
    }

    // The simulator's curves of the room the recordings were made in.
    static Lanternfig::Simulation::SimulatedMeasurement Simulated() {
        Lanternfig::Simulation::RoomSimulatorOptions clean;
        // The reference carries no measurement noise of its own, so the limits in the tests only
        // have to allow for the scatter of the recorded side.
        clean.MeasurementNoise = 0;
        return Lanternfig::Simulation::RoomSimulator(roomSeed, clean).Simulate(stereo);
    }

    // Failures have to fit on one line of stderr however many files they name. The check counts
    // newlines, so a message without its final newline fails as well.
    static std::string OneLine(const ProcessResult& result) {
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        return result.err.substr(0, result.err.find('\n'));
    }

    // GoogleTest builds a new fixture for each test, so tests can reuse names such as "takes"
    // without seeing each other's files.
    TestSupport::TempDir dir;
};

// Five channels with two captures each and the LFE with one make 11 names. Within a channel the
// near-field file comes first.
TEST_F(MeasureCommand, ListsTheFilesALayoutExpectsInCaptureOrder) {
    ProcessResult result = Lanternfig({"measure", "--layout", "5.1", "--list-files"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The LFE, last, is captured at the listening position only.
    EXPECT_EQ(Vorlen::Utilities::Files::SplitLines(result.out),
              (std::vector<std::string>{"FL-nf.wav", "FL-mlp.wav", "FC-nf.wav", "FC-mlp.wav", "FR-nf.wav", "FR-mlp.wav",
                                        "SR-nf.wav", "SR-mlp.wav", "SL-nf.wav", "SL-mlp.wav", "LFE-mlp.wav"}));
    ProcessResult help = Lanternfig({"measure", "--help"});
    ASSERT_EQ(help.exitCode, 0);
    // The help has to explain the naming rule itself, including the position number that tells
    // channels with the same short name apart.
    for (const char* words : {"<short name>-nf.wav", "<short name>-mlp.wav", "position number", "mono", "--list-files"}) {
        EXPECT_NE(help.out.find(words), std::string::npos) << words;
    }
}

TEST_F(MeasureCommand, RecordingsOfTheSimulatedRoomBecomeAMeasurementThatExports) {
    const fs::path recordings = Recordings("takes");
    const fs::path output = dir / "Living room.lfm";
    ProcessResult result = Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(),
                                       "--calibration", Calibration("flat.txt", 0).string(), "-o", output.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The summary gives the calibration by its file name, without the folder.
    EXPECT_NE(result.out.find("from 4 recordings (calibration flat.txt)"), std::string::npos) << result.out;

    const std::vector<TargetCurveGenerator> records = Read(output);
    ASSERT_EQ(records.size(), 2u);
    const auto simulated = Simulated();
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].Channel(), stereo[i]);
        EXPECT_TRUE(records[i].Calibrated());
        // The curves are dereferenced below, so a missing one has to end the test here.
        ASSERT_TRUE(records[i].NearField() && records[i].MainListeningPoint());
        // Each file reached its own loudspeaker and position: closer to its own simulated curve than
        // to the other loudspeaker's, and within the scatter of a capture.
        const auto& own = simulated.Loudspeakers[i];
        // With two loudspeakers, 1 - i is the other one: 0 gives 1 and 1 gives 0.
        const auto& other = simulated.Loudspeakers[1 - i];
        EXPECT_LT(Rms(*records[i].NearField(), own.NearField), 0.3);
        EXPECT_LT(Rms(*records[i].NearField(), own.NearField), Rms(*records[i].NearField(), other.NearField));
        EXPECT_LT(Rms(*records[i].MainListeningPoint(), own.MainListeningPoint), 0.5);
        EXPECT_LT(Rms(*records[i].MainListeningPoint(), own.MainListeningPoint),
                  Rms(*records[i].MainListeningPoint(), other.MainListeningPoint));
    }

    // No output is named, so the archive is expected beside the measurement and under its name,
    // space included.
    ProcessResult exported = Lanternfig({"export", output.string(), "--target", "Equalizer APO"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_TRUE(fs::exists(dir / "Living room.zip"));
    // unzip -t reads every entry and checks its CRC without unpacking anything, which shows more
    // than that the file exists.
    ProcessResult test = TestSupport::RunProcess({"/usr/bin/unzip", "-t", (dir / "Living room.zip").string()});
    EXPECT_EQ(test.exitCode, 0) << test.out << test.err;
}

TEST_F(MeasureCommand, TheCalibrationInForceIsSubtractedAndMarked) {
    const fs::path recordings = Recordings("takes");
    ASSERT_EQ(Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(), "--uncalibrated", "-o",
                          (dir / "plain.lfm").string()})
                  .exitCode,
              0);
    ProcessResult calibrated = Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(),
                                           "--calibration", Calibration("plus-one.frd", 1.0).string(), "-o",
                                           (dir / "calibrated.lfm").string()});
    ASSERT_EQ(calibrated.exitCode, 0) << calibrated.err;
    const auto plain = Read(dir / "plain.lfm");
    const auto corrected = Read(dir / "calibrated.lfm");
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(corrected.size(), 2u);
    EXPECT_FALSE(plain[0].Calibrated());
    EXPECT_TRUE(corrected[0].Calibrated());
    // The same recordings through the same path: the curves differ by the calibration alone.
    const Equalizer& a = *plain[1].MainListeningPoint();
    const Equalizer& b = *corrected[1].MainListeningPoint();
    ASSERT_EQ(a.Bands().size(), b.Bands().size());
    for (std::size_t i = 0; i < a.Bands().size(); ++i) {
        // The calibration says the microphone reads 1 dB high everywhere, so a band at -20 dB
        // without it must come out at -21 dB. A flat offset also shows that no later step levels
        // the curves again, as that would cancel it.
        EXPECT_NEAR(b.Bands()[i].Gain, a.Bands()[i].Gain - 1.0, 1e-4);
    }

    // The two options contradict each other, which is a usage error (2). The file of words below
    // is a proper option with useless content, and so gives 1.
    ProcessResult both = Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(), "--calibration",
                                     Calibration("c.txt", 0).string(), "--uncalibrated", "-o", (dir / "x.lfm").string()});
    EXPECT_EQ(both.exitCode, 2);
    std::ofstream(dir / "words.txt") << "no numbers here\n";
    ProcessResult empty = Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(),
                                      "--calibration", (dir / "words.txt").string(), "-o", (dir / "x.lfm").string()});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(OneLine(empty).find("holds no line of a frequency and a gain"), std::string::npos) << empty.err;
    // Both failing runs were given this output name, so one check covers the two.
    EXPECT_FALSE(fs::exists(dir / "x.lfm"));
}

TEST_F(MeasureCommand, RecordingsAtAnotherRateAreCapturedAtTheirOwnRate) {
    const fs::path recordings = Recordings("takes", 6.0, 44100);
    ProcessResult result = Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(),
                                       "--uncalibrated", "-o", (dir / "cd.lfm").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto records = Read(dir / "cd.lfm");
    ASSERT_EQ(records.size(), 2u);
    // Read as 48 kHz, the spectrum would lie 9 % too high in frequency, and the loudspeaker's
    // 24 dB-per-octave roll-off near 40 Hz some 3 dB off (1.35 dB RMS over 25-80 Hz, against 0.46).
    EXPECT_LT(Rms(*records[0].NearField(), Simulated().Loudspeakers[0].NearField, 25, 80), 0.8);
    EXPECT_LT(Rms(*records[0].NearField(), Simulated().Loudspeakers[0].NearField), 0.4);
}

TEST_F(MeasureCommand, RecordingsThatCannotBeUsedAreNamedAndNothingIsWritten) {
    const fs::path recordings = Recordings("takes");
    const fs::path output = dir / "out.lfm";
    // Rebuilds the same command line on each call; what changes the outcome is the state of the
    // folder at that moment.
    auto measure = [&] {
        return Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string(), "--uncalibrated", "-o",
                           output.string()});
    };
    // A missing file, a stereo file and a file that is no sound at all, named together.
    fs::remove(recordings / "FR-mlp.wav");
    // Two interleaved channels of 48000 * 6 samples still last six seconds at the usual rate, so
    // the channel count is the only thing to object to.
    TestSupport::WriteSoundFile(recordings / "FL-mlp.wav", std::vector<float>(2 * 48000 * 6, 0.1f), 48000, 2);
    // Truncating replaces a good recording. The file still exists, so the message must differ from
    // the one for the missing file.
    std::ofstream(recordings / "FR-nf.wav", std::ios::trunc) << "not a recording";
    ProcessResult broken = measure();
    EXPECT_EQ(broken.exitCode, 1);
    const std::string line = OneLine(broken);
    // FL-nf.wav was left as it was, hence three of the four.
    EXPECT_NE(line.find("3 recordings cannot be used"), std::string::npos) << line;
    EXPECT_NE(line.find((recordings / "FR-mlp.wav").string() + " does not exist"), std::string::npos) << line;
    EXPECT_NE(line.find((recordings / "FL-mlp.wav").string() + " has 2 channels"), std::string::npos) << line;
    EXPECT_NE(line.find((recordings / "FR-nf.wav").string() + " cannot be read as a sound file"), std::string::npos) << line;
    EXPECT_NE(line.find("nothing was written"), std::string::npos) << line;
    EXPECT_FALSE(fs::exists(output));

    // Too short: fewer samples than the blocks of a capture span (4.6 s at 48 kHz).
    const fs::path shortTakes = Recordings("short", 4.5);
    // 4.5 s at 48000 Hz are 216000 samples, below the 221184 that a capture needs; 221184 / 48000
    // = 4.608, shown as 4.6 s.
    ProcessResult tooShort = Lanternfig({"measure", "--layout", "Stereo", "--recordings", shortTakes.string(),
                                         "--uncalibrated", "-o", output.string()});
    EXPECT_EQ(tooShort.exitCode, 1);
    const std::string shortLine = OneLine(tooShort);
    EXPECT_NE(shortLine.find((shortTakes / "FL-nf.wav").string() + " is too short: it holds 4.5 s and a capture needs 4.6 s"),
              std::string::npos)
        << shortLine;
    EXPECT_NE(shortLine.find("221184 samples at 48000 Hz"), std::string::npos) << shortLine;
    EXPECT_FALSE(fs::exists(output));

    // Options the command needs.
    EXPECT_EQ(Lanternfig({"measure", "--layout", "Stereo", "-o", output.string()}).exitCode, 2);
    // The folder still holds the broken files from above, which would give exit code 1. Getting 2
    // shows that the missing output is noticed before the recordings are judged.
    EXPECT_EQ(Lanternfig({"measure", "--layout", "Stereo", "--recordings", recordings.string()}).exitCode, 2);
    // Listing needs neither recordings nor an output, yet an unknown layout is still a usage
    // error.
    EXPECT_EQ(Lanternfig({"measure", "--layout", "Nonesuch", "--list-files"}).exitCode, 2);
}

} // namespace
