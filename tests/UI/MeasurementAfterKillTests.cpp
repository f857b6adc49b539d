// The application killed with SIGKILL in the middle of a measurement (a child process, in the
// middle of a capture) and started again: the measurement screen reports the recovery, goes on at
// the capture that was interrupted with every stored capture as the killed process wrote it, and
// the measurement is finished and computed as if nothing had happened. And the same for the whole
// scripted 7.1.4 session: killed part way through its captures, started again on the same data
// folder, it takes over what was stored and ends in the archive the command line makes of the
// measurement it saved.
#include "MeasurementDriver.h"
#include "UITestSupport.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/CustomLayoutElement.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/UI/ProgressIndicator.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Support/ZipReader.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Lanternfig::Persistence::RecoverableMeasurement;
using Lanternfig::Persistence::RecoveryStatus;
using UITest::CaptureLog;
using UITest::MeasurementDriver;
using Vorlen::Channels::ReferenceChannel;

const std::vector<ReferenceChannel> stereo = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};

// A pipe whose read end stays in the test (close-on-exec), the write end going to the child.
class SignalPipe {
public:
    SignalPipe() {
        if (::pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    }
    ~SignalPipe() {
        CloseWrite();
        if (fds[0] >= 0) {
            ::close(fds[0]);
        }
    }
    int WriteEnd() const { return fds[1]; }
    void CloseWrite() {
        if (fds[1] >= 0) {
            ::close(fds[1]);
            fds[1] = -1;
        }
    }
    // One byte within `seconds`; false when the child ended or took longer.
    bool Read(int seconds) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, seconds * 1000) != 1) {
            return false;
        }
        char byte;
        ssize_t got;
        while ((got = ::read(fds[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        return got == 1;
    }

    // One line (without its end) within `seconds`; none when the child ended or took longer.
    std::optional<std::string> ReadLine(int seconds) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (std::size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
                return std::nullopt;
            }
            char buffer[4096];
            ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                return std::nullopt;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int fds[2] = {-1, -1};
    std::string pending;
};

TEST(MeasurementAfterKill, TheNextStartRecoversEveryStoredCaptureThroughTheScreenAndFinishes) {
    UITest::Isolation isolation;
    {
        SignalPipe signals;
        TestSupport::ChildProcess child(
            {LANTERNFIG_MEASUREMENT_CHILD, isolation.Dir().string(), std::to_string(signals.WriteEnd())}, {});
        signals.CloseWrite();
        for (const char* stage : {"left near field stored", "left MLP stored", "right near field under way"}) {
            ASSERT_TRUE(signals.Read(120)) << "the application ended or hung before: " << stage;
        }
        child.Kill(SIGKILL);
        TestSupport::ProcessResult result = child.Wait();
        ASSERT_EQ(result.signal, SIGKILL) << "exit code " << result.exitCode;
    }
    // What the killed process left: the count and the two stored captures, nothing of the third.
    EXPECT_TRUE(std::filesystem::exists(isolation.Dir() / RecoverableMeasurement::channelCountFile));
    EXPECT_TRUE(std::filesystem::exists(isolation.Dir() / "recovery_0.txt"));
    EXPECT_TRUE(std::filesystem::exists(isolation.Dir() / "recovery_2.txt"));
    EXPECT_FALSE(std::filesystem::exists(isolation.Dir() / "recovery_1.txt"));
    // The stored curves, as a reader of the files sees them.
    std::optional<Vorlen::Roomcal::Equalization::Equalizer> nearField, mainListeningPoint;
    {
        RecoverableMeasurement files(stereo, true);
        ASSERT_EQ(files.Status(), RecoveryStatus::Recovery);
        nearField = files.GetCapture(0, true);
        mainListeningPoint = files.GetCapture(0, false);
        ASSERT_TRUE(nearField && mainListeningPoint);
        EXPECT_GE(nearField->Bands().size(), 2047u) << "a whole captured curve";
    }

    // The next start: the same layout, through the screens.
    MeasurementDriver run;
    run.OpenMeasurement();
    ASSERT_TRUE(run.scene->GetErrorDialog().IsShowing());
    EXPECT_EQ(run.scene->GetErrorDialog().message->text, Lanternfig::Language::Locale::Active().Recovery());
    run.Click("ErrorDialog/Box/OK/OKButton");
    EXPECT_EQ(run.Text("MeasurementScreen//ChannelName"), "Front Right");
    EXPECT_EQ(run.Screen().indicator->percentage->text, "62% Complete");
    EXPECT_EQ(run.Screen().title->text, Lanternfig::Language::Locale::Active().NearFieldProgress());
    EXPECT_EQ(run.log->entries, (std::vector<CaptureLog::Entry>{{1, true}})) << "the room plays the right loudspeaker";

    run.Capture();
    run.Click("MeasurementScreen//Continue");
    run.Capture();
    ASSERT_TRUE(run.Screen().measurement->Done());
    ASSERT_EQ(run.Screen().roomCurves.size(), 2u);
    // The left loudspeaker is what the killed process stored, held as a saved file holds it.
    Lanternfig::TargetCurveGenerator left = Lanternfig::MeasurementFile::AsStored(
        std::vector{Lanternfig::TargetCurveGenerator(ReferenceChannel::FrontLeft, *nearField, *mainListeningPoint)})[0];
    EXPECT_EQ(run.Screen().roomCurves[0].NearField()->Bands(), left.NearField()->Bands());
    EXPECT_EQ(run.Screen().roomCurves[0].MainListeningPoint()->Bands(), left.MainListeningPoint()->Bands());

    // And the measurement is computed: the results follow, asking to save the measurement.
    run.ComputeResults();
    for (const auto& generator : run.Screen().roomCurves) {
        EXPECT_TRUE(generator.Filter().has_value());
    }
    run.Settle();
    EXPECT_EQ(run.Current(), run.scene->Screen("ResultsScreen"));
    EXPECT_EQ(run.scene->GetErrorDialog().message->text, "Do you want to save this measurement?");
    EXPECT_TRUE(run.app->Errors().empty());
}

// What the session child wrote: its step lines, and what it left ("archive", "measurement",
// "recovered", "made"), or where it stopped.
struct SessionRun {
    std::vector<std::string> lines;
    // The numbers of the captures reported, in order.
    std::vector<int> captures;
    // The kind and the text of every step, in order.
    std::vector<std::string> kinds;
    std::vector<std::string> texts;
    std::map<std::string, std::string> left;
    int stoppedIn = 0;
};

// Reads the child's lines until it stops in a capture or ends.
SessionRun ReadSession(SignalPipe& pipe, bool untilStopped) {
    SessionRun run;
    while (std::optional<std::string> line = pipe.ReadLine(120)) {
        run.lines.push_back(*line);
        std::istringstream words(*line);
        std::string word;
        words >> word;
        if (word == "step") {
            std::string kind;
            int capture = 0, captures = 0;
            words >> kind >> capture >> captures;
            run.kinds.push_back(kind);
            std::string text;
            std::getline(words >> std::ws, text);
            run.texts.push_back(text);
            if (kind == "Capture") {
                run.captures.push_back(capture);
            }
        } else if (word == "stopped") {
            words >> run.stoppedIn;
            if (untilStopped) {
                break;
            }
        } else {
            std::string rest;
            std::getline(words >> std::ws, rest);
            run.left[word] = rest;
        }
    }
    return run;
}

std::string AllLines(const SessionRun& run) {
    std::string text;
    for (const std::string& line : run.lines) {
        text += line + "\n";
    }
    return text;
}

// A curve's bands at the measurement file's single precision.
std::vector<std::pair<float, float>> StoredBands(const Vorlen::Roomcal::Equalization::Equalizer& curve) {
    std::vector<std::pair<float, float>> bands;
    for (const auto& band : curve.Bands()) {
        bands.emplace_back(static_cast<float>(band.Frequency), static_cast<float>(band.Gain));
    }
    return bands;
}

// The whole 7.1.4 session (custom layout with heights, two height pairs upward-firing), killed
// while it averages its 11th capture of 23 and started again: the restart shows the recovery dialog,
// takes over the ten stored captures exactly as they were stored, makes only the thirteen still
// missing, and its archive equals the command line's export of the measurement it saved.
// An uninterrupted session of the same room is no exact reference: the noise a capture hears
// depends on how long the room has played that loudspeaker before Start (the interrupted capture,
// made again, hears another stretch of it), and the recovery files' text rounds a few bands by a
// step of single precision. So the stored captures are compared with the recovery files.
TEST(SessionAfterKill, TheRestartedSessionTakesOverTheStoredCapturesAndFinishes) {
    constexpr int stopIn = 11;
    UITest::Isolation isolation;
    TestSupport::TempDir work;
    {
        SignalPipe signals;
        TestSupport::ChildProcess child({LANTERNFIG_SESSION_CHILD, isolation.Dir().string(),
                                         std::to_string(signals.WriteEnd()), std::to_string(stopIn)},
                                        {});
        signals.CloseWrite();
        SessionRun first = ReadSession(signals, true);
        ASSERT_EQ(first.stoppedIn, stopIn) << "the session ended or hung before capture " << stopIn << ":\n"
                                           << AllLines(first);
        child.Kill(SIGKILL);
        TestSupport::ProcessResult result = child.Wait();
        ASSERT_EQ(result.signal, SIGKILL) << "exit code " << result.exitCode;
        std::vector<int> expected;
        for (int i = 1; i < stopIn; ++i) {
            expected.push_back(i);
        }
        EXPECT_EQ(first.captures, expected) << AllLines(first);
        EXPECT_TRUE(first.left.empty()) << "nothing was saved or exported before the kill";
    }

    // What the killed process stored: its count file and the ten captures, as a reader sees them.
    std::optional<std::int32_t> count = Vorlen::Utilities::NumberText::ParseInt32(
        Vorlen::Utilities::Files::ReadAllText(isolation.Dir() / RecoverableMeasurement::channelCountFile));
    ASSERT_EQ(count, 12) << "the 7.1.4 layout's loudspeakers";
    std::vector<std::optional<Vorlen::Roomcal::Equalization::Equalizer>> nearFields(12), listeningPoints(12);
    int stored = 0;
    {
        RecoverableMeasurement files(*count, true);
        ASSERT_EQ(files.Status(), RecoveryStatus::Recovery);
        for (int i = 0; i < *count; ++i) {
            nearFields[i] = files.GetCapture(i, true);
            listeningPoints[i] = files.GetCapture(i, false);
            stored += (nearFields[i] ? 1 : 0) + (listeningPoints[i] ? 1 : 0);
        }
    }
    ASSERT_EQ(stored, stopIn - 1) << "every capture reported was stored, the interrupted one not";
    for (const auto& file : std::filesystem::directory_iterator(isolation.Dir())) {
        EXPECT_NE(file.path().extension(), ".lfm") << file.path();
        EXPECT_NE(file.path().extension(), ".zip") << file.path();
    }

    // The restart on the same data folder.
    SessionRun second;
    {
        SignalPipe signals;
        TestSupport::ChildProcess child(
            {LANTERNFIG_SESSION_CHILD, isolation.Dir().string(), std::to_string(signals.WriteEnd())}, {});
        signals.CloseWrite();
        second = ReadSession(signals, false);
        TestSupport::ProcessResult result = child.Wait();
        ASSERT_EQ(result.exitCode, 0) << AllLines(second);
    }
    std::vector<int> remaining;
    for (int i = stopIn; i <= 23; ++i) {
        remaining.push_back(i);
    }
    EXPECT_EQ(second.captures, remaining) << "only the missing captures are made:\n" << AllLines(second);
    EXPECT_EQ(second.left["recovered"], std::to_string(stopIn - 1));
    EXPECT_EQ(second.left["made"], std::to_string(23 - stopIn + 1));
    // The recovery dialog came before every capture of the restart.
    auto recovery = std::find(second.kinds.begin(), second.kinds.end(), "Recovery");
    ASSERT_NE(recovery, second.kinds.end()) << AllLines(second);
    EXPECT_LT(recovery - second.kinds.begin(), std::find(second.kinds.begin(), second.kinds.end(), "Capture") - second.kinds.begin());
    const std::string& recoveryLine = second.texts[static_cast<std::size_t>(recovery - second.kinds.begin())];
    EXPECT_NE(recoveryLine.find(Lanternfig::Language::Locale::Active().Recovery()), std::string::npos)
        << "the screen's recovery dialog was answered: " << recoveryLine;
    for (const char* kind : {"Results", "Save", "Export", "Share", "Done"}) {
        EXPECT_NE(std::find(second.kinds.begin(), second.kinds.end(), kind), second.kinds.end()) << kind;
    }

    // The saved measurement holds what the killed process stored, unchanged (at the file's
    // single precision), and the upward-firing marks.
    const std::filesystem::path measurement = second.left["measurement"];
    const std::filesystem::path archive = second.left["archive"];
    ASSERT_TRUE(std::filesystem::exists(measurement)) << measurement;
    ASSERT_TRUE(std::filesystem::exists(archive)) << archive;
    std::optional<Lanternfig::MeasurementFile::Contents> saved = Lanternfig::MeasurementFile::ReadContents(measurement);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->Records.size(), 12u);
    ASSERT_TRUE(saved->Upfirings);
    using Lanternfig::Models::CustomLayoutElement;
    EXPECT_EQ(*saved->Upfirings, static_cast<std::int32_t>(CustomLayoutElement::TopFronts | CustomLayoutElement::TopRears));
    int compared = 0;
    for (int i = 0; i < 12; ++i) {
        const auto& record = saved->Records[i];
        SCOPED_TRACE("position " + std::to_string(i));
        if (listeningPoints[i]) {
            Lanternfig::TargetCurveGenerator before(record.Channel, nearFields[i].value_or(*listeningPoints[i]), *listeningPoints[i]);
            EXPECT_EQ(StoredBands(record.MainListeningPoint), StoredBands(*before.MainListeningPoint()));
            ++compared;
        }
        if (nearFields[i]) {
            Lanternfig::TargetCurveGenerator before(record.Channel, *nearFields[i], listeningPoints[i].value_or(*nearFields[i]));
            EXPECT_EQ(StoredBands(record.NearField), StoredBands(*before.NearField()));
            ++compared;
        }
    }
    EXPECT_EQ(compared, stopIn - 1);
    EXPECT_FALSE(std::filesystem::exists(isolation.Dir() / RecoverableMeasurement::channelCountFile))
        << "the finished measurement leaves no recovery files";

    // The archive equals the command line's export of the saved measurement.
    TestSupport::ProcessResult cli = TestSupport::RunProcess(
        {LANTERNFIG_EXECUTABLE, "export", measurement.string(), "--target", "Equalizer APO", "-o", (work / "cli.zip").string()},
        {{"LANTERNFIG_DATA_DIR", (work / "cli-data").string()}});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    TestSupport::ZipEntries gui = TestSupport::ReadZip(archive);
    TestSupport::ZipEntries line = TestSupport::ReadZip(work / "cli.zip");
    ASSERT_FALSE(gui.names.empty());
    EXPECT_EQ(gui.names, line.names);
    for (const std::string& name : gui.names) {
        EXPECT_TRUE(gui.contents[name] == line.contents[name]) << name << " differs";
    }
}

} // namespace
