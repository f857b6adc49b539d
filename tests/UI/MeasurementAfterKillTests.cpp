// The application killed with SIGKILL in the middle of a measurement (a child process, in the
// middle of a capture) and started again: the measurement screen reports the recovery, goes on at
// the capture that was interrupted with every stored capture as the killed process wrote it, and
// the measurement is finished and computed as if nothing had happened.
#include "MeasurementDriver.h"
#include "UITestSupport.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/UI/ProgressIndicator.h"
#include "Support/Subprocess.h"

#include <gtest/gtest.h>

#include <csignal>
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

private:
    int fds[2] = {-1, -1};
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

} // namespace
