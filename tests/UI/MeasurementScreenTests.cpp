// The measurement run through the whole scene, headless, on the simulated room with frame times
// the test chooses: the order of the captures and what each one captured, the progress indicator,
// the timer and the countdown, Back, Redo and Remeasure, the recovery dialog, the room curves
// computed by the embedded service (and a service that cannot be reached), and the test signal.
#include "MeasurementDriver.h"
#include "UITestSupport.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Persistence/RecoverableMeasurement.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/Helpers/Curve.h"
#include "Lanternfig/UI/ProgressIndicator.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Platform/TestSignal.h"
#include "Platform/UI/Toggle.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using Lanternfig::Language::Locale;
using Lanternfig::Persistence::RecoverableMeasurement;
using Lanternfig::UI::MeasurementScreen;
using UITest::CaptureLog;
using UITest::MeasurementDriver;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Roomcal::Equalization::Equalizer;

const std::vector<ReferenceChannel> stereo = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight};

// The mean and the mean absolute difference of two curves on the same grid over 200 Hz - 10 kHz.
// There a capture of 26 blocks, smoothed, scatters by about 0.1 to 0.3 dB per point (the derivation
// is in CaptureChainTests), so its mean absolute difference from the simulator's curve stays near
// 0.15 dB and its mean within a few hundredths; the bounds below allow twice that.
struct Difference {
    double mean = 0;
    double meanAbsolute = 0;
};
Difference Compare(const Equalizer& captured, const Equalizer& expected) {
    Difference d;
    int n = 0;
    for (const auto& band : captured.Bands()) {
        if (band.Frequency < 200 || band.Frequency > 10000) {
            continue;
        }
        double e = band.Gain - expected[band.Frequency];
        d.mean += e;
        d.meanAbsolute += std::abs(e);
        ++n;
    }
    d.mean /= n;
    d.meanAbsolute /= n;
    return d;
}

class MeasurementRun : public ::testing::Test {
protected:
    UITest::Isolation isolation;

    bool RecoveryFile(int index) const {
        return std::filesystem::exists(isolation.Dir() / ("recovery_" + std::to_string(index) + ".txt"));
    }
    static std::string Percentage(MeasurementDriver& run) { return run.Screen().indicator->percentage->text; }
};

TEST_F(MeasurementRun, AStereoMeasurementCapturesEachLoudspeakerCloseUpThenAtTheSeatAndGetsItsResults) {
    MeasurementDriver run;
    std::vector<std::string> log;
    Platform::UI::Node& resultsNode = run.app->Canvas().Add<Platform::UI::Node>("Results");
    auto& results = resultsNode.AddComponent<UITest::RecordingSlide>(log);
    run.Screen().resultsScreen = &results;

    run.OpenMeasurement();
    MeasurementScreen& screen = run.Screen();
    const Locale& texts = Locale::Active();
    struct Page {
        const char* channel;
        bool nearField;
        const char* percentage;
    };
    const Page pages[] = {
        {"Front Left", true, "25% Complete"},
        {"Front Left", false, "43% Complete"},
        {"Front Right", true, "62% Complete"},
        {"Front Right", false, "80% Complete"},
    };
    for (std::size_t i = 0; i < std::size(pages); ++i) {
        const Page& page = pages[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(run.Text("MeasurementScreen//ChannelName"), page.channel);
        EXPECT_EQ(screen.title->text,
                  page.nearField ? texts.NearFieldProgress() : texts.MainListeningPositionProgress());
        EXPECT_EQ(Percentage(run), page.percentage);
        std::string lowered = page.channel == std::string("Front Left") ? "front left" : "front right";
        EXPECT_EQ(screen.description->text, "Play pink noise on the " + lowered + " channel and take " +
                                                (page.nearField ? "a nearfield" : "an MLP") + " measurement.");
        EXPECT_TRUE(run.Shown("MeasurementScreen//StartMeasurement"));
        EXPECT_FALSE(run.Shown("MeasurementScreen//AfterChannel"));
        EXPECT_TRUE(run.Shown("MeasurementScreen//MeasurementDelay"));

        // The timer counts the seconds still needed: 4 at the start, 1 at the end; the capture ends
        // by itself with the 26th block.
        std::vector<std::string> timer = run.Capture();
        EXPECT_EQ(timer, (std::vector<std::string>{"4", "3", "2", "1"}));
        EXPECT_EQ(screen.averager.AveragedFrames(), 26);
        EXPECT_FALSE(screen.averager.Enabled()) << "capture stops with the result";
        EXPECT_TRUE(screen.timer->text.empty());
        EXPECT_TRUE(run.Shown("MeasurementScreen//AfterChannel"));
        EXPECT_TRUE(run.Shown("MeasurementScreen//Redo"));
        EXPECT_FALSE(run.Shown("MeasurementScreen//StartMeasurement"));
        EXPECT_FALSE(run.Shown("MeasurementScreen//MeasurementDelay"));
        EXPECT_EQ(screen.description->text, texts.MeasurementDone());
        // Stored at once: near fields 0 and 1, MLPs 2 and 3.
        int position = static_cast<int>(i / 2);
        EXPECT_TRUE(RecoveryFile(page.nearField ? position : position + 2));
        if (i + 1 < std::size(pages)) {
            run.Click("MeasurementScreen//Continue");
        }
    }
    EXPECT_EQ(run.log->entries, (std::vector<CaptureLog::Entry>{{0, true}, {0, false}, {1, true}, {1, false}}));
    ASSERT_TRUE(screen.measurement->Done());

    // Each stored curve is the simulated room's curve of that loudspeaker and position.
    const auto simulated =
        Lanternfig::Simulation::RoomSimulator(MeasurementDriver::roomSeed, run.options).Simulate(stereo);
    ASSERT_EQ(screen.roomCurves.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const auto& generator = screen.roomCurves[c];
        EXPECT_EQ(generator.Channel(), stereo[c]);
        EXPECT_FALSE(generator.Calibrated());
        const auto& speaker = simulated.Loudspeakers[c];
        for (bool nearField : {true, false}) {
            const Equalizer& captured = nearField ? *generator.NearField() : *generator.MainListeningPoint();
            Difference right = Compare(captured, nearField ? speaker.NearField : speaker.MainListeningPoint);
            EXPECT_LT(std::abs(right.mean), 0.25) << nearField;
            EXPECT_LT(right.meanAbsolute, 0.35) << nearField;
            // The other position is about 20 dB away; the other loudspeaker at the same position
            // differs by half a dB or more on average.
            Difference wrong = Compare(captured, nearField ? speaker.MainListeningPoint : speaker.NearField);
            EXPECT_GT(std::abs(wrong.mean), 10) << nearField;
            const auto& neighbour = simulated.Loudspeakers[1 - c];
            Difference other = Compare(captured, nearField ? neighbour.NearField : neighbour.MainListeningPoint);
            EXPECT_LT(right.meanAbsolute * 2, other.meanAbsolute) << nearField;
        }
    }

    // Continue: the room curves come from the embedded service, then the results screen.
    run.ComputeResults();
    EXPECT_EQ(run.Current(), &results);
    for (const auto& generator : screen.roomCurves) {
        ASSERT_TRUE(generator.RoomCurve().has_value());
        ASSERT_TRUE(generator.Filter().has_value());
        EXPECT_EQ(generator.RoomCurve()->Bands().size(), generator.NearField()->Bands().size());
    }
    EXPECT_FALSE(run.scene->GetErrorDialog().IsShowing());
    // Leaving the screen removed the recovery files.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(RecoveryFile(i)) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(isolation.Dir() / RecoverableMeasurement::channelCountFile));
    EXPECT_GE(run.log->cleared, 1) << "the simulated room is told nobody measures";
    EXPECT_TRUE(run.app->Errors().empty());
}

TEST_F(MeasurementRun, WithTheDelayTheCountdownShowsFiveToOneAndTheCaptureStartsAfterIt) {
    MeasurementDriver run;
    run.OpenMeasurement();
    MeasurementScreen& screen = run.Screen();
    run.Click("MeasurementScreen//MeasurementDelay");
    ASSERT_TRUE(screen.measurementDelay->IsOn());
    run.Click("MeasurementScreen//StartMeasurement", 0.25f);
    EXPECT_FALSE(run.Shown("MeasurementScreen//StartMeasurement"));
    std::vector<std::string> shown;
    double waited = 0.25;
    while (!screen.measuring) {
        ASSERT_TRUE(run.Shown("MeasurementScreen//StartsIn"));
        const std::string& text = screen.countdown->text;
        if (shown.empty() || shown.back() != text) {
            shown.push_back(text);
        }
        ASSERT_LT(waited, 6);
        run.Step(0.25f);
        waited += 0.25;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    // 4.99 s in quarter-second frames: the frame that takes the countdown past zero starts it.
    EXPECT_DOUBLE_EQ(waited, 5.0);
    EXPECT_FALSE(run.Shown("MeasurementScreen//StartsIn"));
    run.RunCapture();
    EXPECT_TRUE(screen.measurement->NearField() == false && screen.measurement->Channel() == 0) << "stored";

    // Leaving stores the switch.
    run.Click("MeasurementScreen//Back");
    run.Click("MeasurementScreen//Back");
    run.Settle();
    EXPECT_EQ(run.Current(), run.scene->Screen("SelectMicrophoneScreen"));
    EXPECT_EQ(Platform::Services::Preferences()->GetInt("s001", 0), 1);
}

TEST_F(MeasurementRun, BackStopsACaptureCancelsACountdownAndStepsBackOneCaptureAtATime) {
    MeasurementDriver run;
    run.OpenMeasurement();
    MeasurementScreen& screen = run.Screen();

    // Back during a capture of 10 blocks fails it: the same page again, nothing stored.
    run.Click("MeasurementScreen//StartMeasurement");
    while (screen.averager.AveragedFrames() < 10) {
        run.Step();
    }
    run.Click("MeasurementScreen//Back");
    EXPECT_FALSE(screen.measuring);
    EXPECT_EQ(run.Current(), &screen);
    EXPECT_TRUE(run.Shown("MeasurementScreen//StartMeasurement"));
    EXPECT_EQ(Percentage(run), "25% Complete");
    EXPECT_FALSE(RecoveryFile(0));

    // Back during a capture that has its 20 blocks ends it with a result.
    run.Click("MeasurementScreen//StartMeasurement");
    while (screen.averager.AveragedFrames() < 21) {
        run.Step();
    }
    run.Click("MeasurementScreen//Back");
    // The file is written on a worker; the next frame takes it.
    run.Step();
    EXPECT_TRUE(RecoveryFile(0));
    EXPECT_TRUE(run.Shown("MeasurementScreen//AfterChannel"));
    EXPECT_FALSE(screen.measurement->NearField());

    // Back after a capture returns to it.
    run.Click("MeasurementScreen//Back");
    EXPECT_TRUE(screen.measurement->NearField());
    EXPECT_EQ(Percentage(run), "25% Complete");
    EXPECT_TRUE(run.Shown("MeasurementScreen//StartMeasurement"));
    EXPECT_FALSE(run.Shown("MeasurementScreen//AfterChannel"));

    // Back during a countdown cancels it and stays.
    run.Click("MeasurementScreen//MeasurementDelay");
    run.Click("MeasurementScreen//StartMeasurement", 0.5f);
    ASSERT_TRUE(run.Shown("MeasurementScreen//StartsIn"));
    run.Click("MeasurementScreen//Back", 0.5f);
    EXPECT_FALSE(run.Shown("MeasurementScreen//StartsIn"));
    EXPECT_TRUE(run.Shown("MeasurementScreen//StartMeasurement"));
    run.Steps(12, 0.5f);
    EXPECT_FALSE(screen.measuring) << "the countdown started nothing";
    EXPECT_EQ(run.Current(), &screen);

    // Back at the first near field with nothing before it leaves the screen.
    run.Click("MeasurementScreen//Back");
    run.Settle();
    EXPECT_EQ(run.Current(), run.scene->Screen("SelectMicrophoneScreen"));
    EXPECT_FALSE(screen.averager.Enabled());
    EXPECT_FALSE(std::filesystem::exists(isolation.Dir() / RecoverableMeasurement::channelCountFile));
    EXPECT_TRUE(run.app->Errors().empty());
}

TEST_F(MeasurementRun, RedoTakesTheLastCaptureAgainAtOnce) {
    MeasurementDriver run;
    run.OpenMeasurement();
    MeasurementScreen& screen = run.Screen();
    run.Capture();
    const std::string first = UITest::ReadFile(isolation.Dir() / "recovery_0.txt");
    run.Click("MeasurementScreen//Redo");
    EXPECT_TRUE(screen.measuring) << "the redo starts without the start button";
    EXPECT_FALSE(run.Shown("MeasurementScreen//AfterChannel"));
    EXPECT_EQ(Percentage(run), "25% Complete");
    run.RunCapture();
    EXPECT_EQ(run.log->entries, (std::vector<CaptureLog::Entry>{{0, true}, {0, true}}));
    EXPECT_NE(UITest::ReadFile(isolation.Dir() / "recovery_0.txt"), first) << "the new capture replaced the old";
    EXPECT_FALSE(screen.measurement->NearField());
    EXPECT_EQ(screen.measurement->Channel(), 0);
}

TEST_F(MeasurementRun, RemeasureStartsAtTheLoudspeakerAndAppendsOneThatIsNotInTheLayout) {
    MeasurementDriver run;
    std::vector<std::string> log;
    Platform::UI::Node& resultsNode = run.app->Canvas().Add<Platform::UI::Node>("Results");
    auto& results = resultsNode.AddComponent<UITest::RecordingSlide>(log);
    MeasurementScreen& screen = run.Screen();
    screen.resultsScreen = &results;
    screen.previousScreen = run.scene->gettingStartedScreen;
    // A finished stereo measurement, as the load screen would hand it over.
    const auto simulated = Lanternfig::Simulation::RoomSimulator(3).Simulate(stereo);
    for (const auto& speaker : simulated.Loudspeakers) {
        screen.roomCurves.emplace_back(speaker.Channel, speaker.NearField, speaker.MainListeningPoint);
    }
    screen.channels.reset();
    run.scene->GetSlideshow().NextSlide(&results);
    run.Settle();

    screen.Remeasure(ReferenceChannel::FrontRight);
    run.Settle();
    ASSERT_EQ(run.Current(), &screen);
    EXPECT_FALSE(run.scene->GetErrorDialog().IsShowing()) << "no recovery text for a remeasure";
    EXPECT_EQ(run.Text("MeasurementScreen//ChannelName"), "Front Right");
    EXPECT_EQ(Percentage(run), "62% Complete");
    run.Capture();
    run.Click("MeasurementScreen//Continue");
    run.Capture();
    EXPECT_TRUE(screen.measurement->Done()) << "one loudspeaker again finishes the measurement";
    ASSERT_EQ(screen.roomCurves.size(), 2u);
    // The left loudspeaker's curves are the ones handed over, held as a saved file holds them.
    EXPECT_EQ(screen.roomCurves[0].NearField()->Bands(),
              Lanternfig::MeasurementFile::AsStored(std::vector{
                  Lanternfig::TargetCurveGenerator(ReferenceChannel::FrontLeft, simulated.Loudspeakers[0].NearField,
                                                   simulated.Loudspeakers[0].MainListeningPoint)})[0]
                  .NearField()
                  ->Bands());

    // A loudspeaker the layout lacks is added at the end and measured close up and at the seat.
    run.scene->GetSlideshow().NextSlide(&results);
    run.Settle();
    screen.Remeasure(ReferenceChannel::FrontCenter);
    run.Settle();
    ASSERT_EQ(screen.channels->size(), 3u);
    EXPECT_EQ(run.Text("MeasurementScreen//ChannelName"), "Center");
    EXPECT_EQ(Percentage(run), "74% Complete");
    run.Capture();
    EXPECT_FALSE(screen.measurement->Done());
    run.Click("MeasurementScreen//Continue");
    run.Capture();
    EXPECT_TRUE(screen.measurement->Done());
    EXPECT_EQ(screen.roomCurves.size(), 3u);
    EXPECT_EQ(run.log->entries.back(), (CaptureLog::Entry{2, false}));
}

// A measurement read from its file, one loudspeaker measured again, saved: the loudspeaker left
// alone keeps the bytes the file held (reading brings single-precision bands to the working grid,
// which would move them by a rounding step at each round), and what the application holds is what
// the command line reads from the new file, so that their exports agree.
TEST_F(MeasurementRun, RemeasuringALoudspeakerOfASavedFileKeepsTheOthersAsTheFileHeldThem) {
    MeasurementDriver run;
    std::vector<std::string> log;
    Platform::UI::Node& resultsNode = run.app->Canvas().Add<Platform::UI::Node>("Results");
    auto& results = resultsNode.AddComponent<UITest::RecordingSlide>(log);
    MeasurementScreen& screen = run.Screen();
    screen.resultsScreen = &results;
    screen.previousScreen = run.scene->gettingStartedScreen;

    const std::vector<ReferenceChannel> layout = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight,
                                                  ReferenceChannel::FrontCenter};
    std::vector<Lanternfig::TargetCurveGenerator> taken;
    for (const auto& speaker : Lanternfig::Simulation::RoomSimulator(3).Simulate(layout).Loudspeakers) {
        taken.emplace_back(speaker.Channel, speaker.NearField, speaker.MainListeningPoint).SetCalibrated(false);
    }
    const std::filesystem::path first = isolation.Dir() / "first.lfm";
    Lanternfig::MeasurementFile::Save(taken, first);
    // As the load screen hands it over.
    screen.roomCurves = *Lanternfig::MeasurementFile::Read(first);
    screen.channels.reset();
    run.scene->GetSlideshow().NextSlide(&results);
    run.Settle();

    screen.Remeasure(ReferenceChannel::FrontRight);
    run.Settle();
    ASSERT_EQ(run.Current(), &screen);
    run.Capture();
    run.Click("MeasurementScreen//Continue");
    run.Capture();
    ASSERT_TRUE(screen.measurement->Done());
    ASSERT_EQ(screen.roomCurves.size(), 3u);
    const std::filesystem::path second = isolation.Dir() / "second.lfm";
    Lanternfig::MeasurementFile::Save(screen.roomCurves, second);

    // The records as stored: the channel, then two curves of 2048 bands of two floats.
    const std::size_t record = 4 + 2 * (4 + 2048 * 8);
    const std::string before = UITest::ReadFile(first);
    const std::string after = UITest::ReadFile(second);
    ASSERT_EQ(after.size(), before.size());
    auto Record = [&](const std::string& bytes, std::size_t i) { return bytes.substr(8 + i * record, record); };
    EXPECT_TRUE(Record(after, 0) == Record(before, 0)) << "the left loudspeaker as the file held it";
    EXPECT_TRUE(Record(after, 2) == Record(before, 2)) << "the centre loudspeaker as the file held it";
    EXPECT_FALSE(Record(after, 1) == Record(before, 1)) << "the right loudspeaker was measured again";

    // What the command line reads from the new file is what the application holds, curve for curve.
    const std::vector<Lanternfig::TargetCurveGenerator> read = *Lanternfig::MeasurementFile::Read(second);
    ASSERT_EQ(read.size(), screen.roomCurves.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen.roomCurves[i].Channel(), read[i].Channel());
        EXPECT_EQ(screen.roomCurves[i].NearField()->Bands(), read[i].NearField()->Bands());
        EXPECT_EQ(screen.roomCurves[i].MainListeningPoint()->Bands(), read[i].MainListeningPoint()->Bands());
    }
    // And saving what was read once more changes nothing.
    const std::filesystem::path third = isolation.Dir() / "third.lfm";
    Lanternfig::MeasurementFile::Save(read, third);
    EXPECT_TRUE(UITest::ReadFile(third) == after);
}

// The three texts of an interrupted measurement, on entering the screen.
TEST_F(MeasurementRun, RecoveryFilesFoundOnEnteringAreReportedAndTheMeasurementGoesOnFromThem) {
    const Locale& texts = Locale::Active();
    struct Case {
        const char* name;
        const char* countFile;
        int stored;
        std::string text;
        const char* percentage;
    };
    const Case cases[] = {
        {"recovered", "2", 2, texts.Recovery(), "62% Complete"},
        {"other layout", "5", 0, texts.ChannelMismatch(), "25% Complete"},
        {"damaged", "abc", 0, texts.Corruption(), "25% Complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UITest::Isolation fresh;
        if (c.stored > 0) {
            RecoverableMeasurement earlier(stereo, false);
            const auto simulated = Lanternfig::Simulation::RoomSimulator(3).Simulate(stereo);
            earlier.Store(simulated.Loudspeakers[0].NearField, stereo);
            earlier.Store(simulated.Loudspeakers[0].MainListeningPoint, stereo);
        }
        {
            std::ofstream count(fresh.Dir() / RecoverableMeasurement::channelCountFile,
                                std::ios::binary | std::ios::trunc);
            count << c.countFile;
        }
        MeasurementDriver run;
        run.OpenMeasurement();
        ASSERT_TRUE(run.scene->GetErrorDialog().IsShowing());
        EXPECT_EQ(run.scene->GetErrorDialog().message->text, c.text);
        run.Click("ErrorDialog/Box/OK/OKButton");
        EXPECT_FALSE(run.scene->GetErrorDialog().IsShowing());
        EXPECT_EQ(Percentage(run), c.percentage);
        run.Capture();
        EXPECT_TRUE(run.Shown("MeasurementScreen//AfterChannel"));
    }
}

TEST_F(MeasurementRun, ACompleteRecoveryOffersTheResults) {
    {
        RecoverableMeasurement earlier(stereo, false);
        const auto simulated = Lanternfig::Simulation::RoomSimulator(3).Simulate(stereo);
        for (const auto& speaker : simulated.Loudspeakers) {
            earlier.Store(speaker.NearField, stereo);
            earlier.Store(speaker.MainListeningPoint, stereo);
        }
    }
    MeasurementDriver run;
    run.OpenMeasurement();
    EXPECT_EQ(run.scene->GetErrorDialog().message->text, Locale::Active().Recovery());
    run.Click("ErrorDialog/Box/OK/OKButton");
    EXPECT_TRUE(run.Screen().measurement->Done());
    EXPECT_TRUE(run.Shown("MeasurementScreen//Continue"));
    EXPECT_TRUE(run.Shown("MeasurementScreen//Redo"));
    EXPECT_FALSE(run.Shown("MeasurementScreen//StartMeasurement"));
    EXPECT_EQ(run.Text("MeasurementScreen//ChannelName"), "Front Right");
    EXPECT_EQ(run.Screen().roomCurves.size(), 2u);
}

TEST_F(MeasurementRun, ANewMeasurementIsNotTheFileTheResultsShowedAsSaved) {
    {
        RecoverableMeasurement earlier(stereo, false);
        const auto simulated = Lanternfig::Simulation::RoomSimulator(3).Simulate(stereo);
        for (const auto& speaker : simulated.Loudspeakers) {
            earlier.Store(speaker.NearField, stereo);
            earlier.Store(speaker.MainListeningPoint, stereo);
        }
    }
    MeasurementDriver run;
    // The results last showed a measurement saved under this name.
    run.scene->resultsScreen->SetSaveFilePath("Living room.lfm");
    run.OpenMeasurement();
    run.Click("ErrorDialog/Box/OK/OKButton");
    ASSERT_TRUE(run.Screen().measurement->Done());
    run.ComputeResults();
    run.Settle();
    ASSERT_EQ(run.Current(), run.scene->resultsScreen);
    EXPECT_FALSE(run.scene->resultsScreen->SaveFilePath().has_value());
    // So the results ask to save it, and offer Save rather than Delete.
    EXPECT_EQ(run.scene->GetErrorDialog().message->text, "Do you want to save this measurement?");
}

TEST_F(MeasurementRun, AServiceThatCannotBeReachedShowsItsTextAndContinueTriesAgain) {
    Lanternfig::UI::SceneSettings settings;
    // A port nothing listens on.
    settings.serviceBaseAddress = "http://127.0.0.1:9/";
    settings.serviceUser = "user@example.org";
    settings.servicePassword = "not-used";
    {
        RecoverableMeasurement earlier(stereo, false);
        const auto simulated = Lanternfig::Simulation::RoomSimulator(3).Simulate(stereo);
        for (const auto& speaker : simulated.Loudspeakers) {
            earlier.Store(speaker.NearField, stereo);
            earlier.Store(speaker.MainListeningPoint, stereo);
        }
    }
    MeasurementDriver run("Stereo", settings);
    run.OpenMeasurement();
    run.Click("ErrorDialog/Box/OK/OKButton");
    run.ComputeResults();
    EXPECT_EQ(run.Current(), &run.Screen());
    ASSERT_TRUE(run.scene->GetErrorDialog().IsShowing());
    // An account request without an answer (nothing listens) is a ResultError.
    EXPECT_EQ(run.scene->GetErrorDialog().message->text,
              Locale::GetEndpointError(Lanternfig::UserHandlingResult::ResultError));
    run.Click("ErrorDialog/Box/OK/OKButton");
    EXPECT_TRUE(run.Shown("MeasurementScreen//Continue")) << "the measurement is kept for another try";
    EXPECT_FALSE(run.Screen().roomCurves[0].Filter().has_value());
}

// A sound output that records what the screen asks of it.
class RecordingSignal : public Platform::ITestSignal {
public:
    void Open() override { ++opened; }
    bool Opening() const override { return false; }
    bool IsOpen() const override { return opened > 0; }
    std::vector<ReferenceChannel> Unreachable(std::span<const ReferenceChannel> layout) override {
        std::vector<ReferenceChannel> missing;
        for (ReferenceChannel c : layout) {
            if (c == ReferenceChannel::FrontRight) {
                missing.push_back(c);
            }
        }
        return missing;
    }
    bool Start(std::span<const ReferenceChannel>, int position) override {
        events.push_back("start " + std::to_string(position));
        playing = true;
        return true;
    }
    void Stop() override {
        if (playing) {
            events.push_back("stop");
        }
        playing = false;
    }
    void Update() override {}
    bool Playing() const override { return playing; }
    std::string LastError() const override { return {}; }

    int opened = 0;
    bool playing = false;
    std::vector<std::string> events;
};

TEST_F(MeasurementRun, TheTestSignalPlaysOnTheMeasuredLoudspeakerFromTheCountdownToTheEndOfTheCapture) {
    auto signal = std::make_shared<RecordingSignal>();
    Platform::TestSignal::SetCurrent(signal);
    {
        MeasurementDriver run;
        run.OpenMeasurement();
        MeasurementScreen& screen = run.Screen();
        EXPECT_FALSE(screen.playTestSignal->IsOn()) << "off by default";
        run.Capture();
        EXPECT_TRUE(signal->events.empty());
        EXPECT_EQ(signal->opened, 0);

        run.Click("MeasurementScreen//Continue");
        run.Click("MeasurementScreen//PlayTestSignal");
        EXPECT_EQ(signal->opened, 1);
        EXPECT_EQ(screen.testSignalNote->text,
                  "This sound output has no channel for Front Right: play pink noise on it from another source.");
        run.Click("MeasurementScreen//MeasurementDelay");
        run.Click("MeasurementScreen//StartMeasurement", 0.5f);
        EXPECT_EQ(signal->events, (std::vector<std::string>{"start 0"})) << "with the countdown";
        run.RunCapture();
        EXPECT_EQ(signal->events, (std::vector<std::string>{"start 0", "stop"}));

        run.Click("MeasurementScreen//Continue");
        run.Click("MeasurementScreen//StartMeasurement", 0.5f);
        EXPECT_EQ(signal->events.back(), "start 1");
        // Leaving stops it.
        run.Click("MeasurementScreen//Back", 0.5f);
        EXPECT_EQ(signal->events.back(), "stop");
        run.Click("MeasurementScreen//Back");
        run.Click("MeasurementScreen//Back");
        run.Click("MeasurementScreen//Back");
        run.Settle();
        EXPECT_EQ(run.Current(), run.scene->Screen("SelectMicrophoneScreen"));
        EXPECT_EQ(Platform::Services::Preferences()->GetInt(MeasurementScreen::testSignalPreference, 0), 1);
    }
    Platform::TestSignal::SetCurrent(nullptr);
}

TEST_F(MeasurementRun, WithoutASoundOutputTheSwitchSaysSo) {
    MeasurementDriver run;
    run.OpenMeasurement();
    run.Click("MeasurementScreen//PlayTestSignal");
    EXPECT_TRUE(run.Shown("MeasurementScreen//TestSignalNote"));
    EXPECT_EQ(run.Screen().testSignalNote->text, "This computer has no sound output for the test signal.");
    run.Capture();
    EXPECT_TRUE(run.Shown("MeasurementScreen//AfterChannel")) << "the capture itself goes on";
}

TEST(MeasurementScreen, TheIndicatorRunsFrom25TowardsAlmost100) {
    struct Case {
        int position;
        bool nearField;
        int count;
        int percentage;
    };
    const Case cases[] = {
        {0, true, 0, 25},  {0, true, 2, 25}, {0, false, 2, 43}, {1, true, 2, 62},
        {1, false, 2, 80}, {0, true, 6, 25}, {5, false, 6, 92}, {127, false, 128, 98},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeasurementScreen::Percentage(c.position, c.nearField, c.count), c.percentage)
            << c.position << " " << c.nearField << " of " << c.count;
    }
}

} // namespace
