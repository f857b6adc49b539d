// The block reader on a fake device that records exactly when the test says: when blocks are due,
// what they hold (also across the end of the ring), the newest block on demand, the rate rules of
// both platforms, restarts after a device change, a failed start or a device that went away.
#include "Support/FakeMicrophone.h"
#include "Vorlen/Input/InputDeviceBlockReader.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TestSupport::FakeMicrophone;
using Vorlen::Input::CapturePlatform;
using Vorlen::Input::InputDeviceBlockReader;
using Vorlen::Input::MultiplatformMicrophone;

// The reader reaches the microphone only through the static MultiplatformMicrophone, so each test
// puts a fake of its own behind it and drives time by hand: Record adds samples, Update plays one
// frame, and Collect gathers what the callback delivers.
class BlockReader : public ::testing::Test {
protected:
    void SetUp() override { MultiplatformMicrophone::SetOverride(fake); }
    // The override is static and outlives the fixture. Left in place, it would reach the
    // forwarding test at the end, which expects to start with nothing installed.
    void TearDown() override { MultiplatformMicrophone::SetOverride(nullptr); }

    // Blocks the reader delivers, copied, with their first sample (which is the index of the
    // sample, as the fake's signal is the index).
    void Collect(InputDeviceBlockReader& reader) {
        // A span doesn't own its samples, so each block is copied before the callback returns. The
        // listener captures the fixture, which outlives the readers, as they are locals of the
        // test bodies.
        reader.Callback.Add([this](std::span<const float> block) { blocks.emplace_back(block.begin(), block.end()); });
    }

    // A case that replaces this fake must hand the new one to SetOverride again, or the reader
    // would go on using the previous one while the test records into the other.
    std::shared_ptr<FakeMicrophone> fake = std::make_shared<FakeMicrophone>();
    std::vector<std::vector<float>> blocks;
};

TEST_F(BlockReader, ABlockIsDeliveredOnce16385SamplesFollowItsStart) {
    InputDeviceBlockReader reader;
    Collect(reader);
    reader.OnEnable();
    ASSERT_TRUE(reader.Active());
    // The first block covers samples 0 to 16383. With exactly 16384 recorded, the write position
    // stands at the block's end and nothing is due yet: the position has to be past the end, which
    // the one extra sample below brings about.
    fake->Record(16384);
    reader.Update();
    EXPECT_TRUE(blocks.empty());
    fake->Record(1);
    reader.Update();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], fake->Expected(0, 16384));
}

// Every block holds blockSize consecutive samples of the capture, at hop steps, whatever the
// frames' sizes and also where a block runs across the end of the one-second ring.
TEST_F(BlockReader, BlocksHoldConsecutiveSamplesAtHopStepsAcrossTheRing) {
    struct Case {
        int overlap;
        int frameSamples;
    };
    // The hops are 16384, 8192, 8192 and 4096. Frames of 20000 are longer than their hop, so one
    // Update may have to deliver several blocks: at 20000 samples one block is complete, at 40000
    // three are, and the second Update delivers two. Frames of 333 don't divide the hop, so blocks
    // fall due in the middle of a frame.
    const Case cases[] = {{0, 800}, {8192, 800}, {8192, 20000}, {12288, 333}};
    for (const Case& c : cases) {
        SCOPED_TRACE("overlap " + std::to_string(c.overlap) + ", frames of " + std::to_string(c.frameSamples));
        fake = std::make_shared<FakeMicrophone>();
        MultiplatformMicrophone::SetOverride(fake);
        blocks.clear();
        InputDeviceBlockReader reader;
        reader.overlap = c.overlap;
        Collect(reader);
        reader.OnEnable();
        const int hop = reader.blockSize - c.overlap;
        // Nearly four passes of the ring.
        while (fake->Recorded() < 190000) {
            fake->Record(c.frameSamples);
            reader.Update();
            // Never a block whose end has not been recorded.
            if (!blocks.empty()) {
                ASSERT_LE(static_cast<long long>(blocks.size() - 1) * hop + reader.blockSize, fake->Recorded());
            }
        }
        // All blocks that have been recorded completely, no more.
        const long long complete = (fake->Recorded() - 1 - reader.blockSize) / hop + 1;
        // Block b is due once b * hop + blockSize is below the recorded count; dividing gives the
        // last such b, and 1 is added for block 0. With no overlap and frames of 800 the loop ends
        // at 190400 samples: 174015 / 16384 is 10, so 11 blocks.
        ASSERT_EQ(static_cast<long long>(blocks.size()), complete);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            ASSERT_EQ(blocks[b], fake->Expected(static_cast<long long>(b) * hop, reader.blockSize)) << "block " << b;
        }
    }
}

TEST_F(BlockReader, ForceReadGivesZerosWhileStoppedAndTheNewestBlockWhileRunning) {
    InputDeviceBlockReader reader;
    std::span<const float> idle = reader.ForceRead();
    EXPECT_EQ(idle.size(), 16384u);
    EXPECT_TRUE(std::all_of(idle.begin(), idle.end(), [](float s) { return s == 0.0f; }));

    reader.OnEnable();
    fake->Record(30000);
    std::span<const float> newest = reader.ForceRead();
    // No Update ran since the recording, so ForceRead takes the block that ends at the current
    // write position by itself, here samples 13616 to 29999, whatever the hop.
    EXPECT_EQ(std::vector<float>(newest.begin(), newest.end()), fake->Expected(30000 - 16384, 16384));
    // Just past the end of the ring: the write position is 2000, so the block runs across the end.
    fake->Record(20000);
    newest = reader.ForceRead();
    // The block starts at sample 33616, takes 14384 samples up to the ring's end at 48000 and the
    // other 2000 from its beginning.
    EXPECT_EQ(std::vector<float>(newest.begin(), newest.end()), fake->Expected(50000 - 16384, 16384));
    // The span is a view of the reader's own frame, so a caller that wants to keep the samples has
    // to copy them, as the comparisons above do.
    EXPECT_EQ(newest.data(), reader.frame.data());

    reader.OnDisable();
    EXPECT_FALSE(reader.Active());
    newest = reader.ForceRead();
    EXPECT_TRUE(std::all_of(newest.begin(), newest.end(), [](float s) { return s == 0.0f; }));
}

TEST_F(BlockReader, AndroidFallsBackThroughTheRateListInItsOrder) {
    struct Case {
        int requested;
        std::set<int> accepted;
        std::vector<int> attempts;
        int rate;
        bool active;
    };
    // The requested rate is tried first, then the listed rates not below it in rising order, then
    // the list from 8000 up. 48000 therefore comes twice when it is requested, and 50000 goes on
    // with 88200. When every rate is refused, sampleRate stays at the last one tried, 44100, and
    // the reader is inactive.
    const Case cases[] = {
        {48000, {44100}, {48000, 48000, 88200, 96000, 192000, 8000, 16000, 22050, 32000, 44100}, 44100, true},
        {48000, {48000}, {48000}, 48000, true},
        {50000, {8000}, {50000, 88200, 96000, 192000, 8000}, 8000, true},
        {200000, {22050}, {200000, 8000, 16000, 22050}, 22050, true},
        {48000, {11025}, {48000, 48000, 88200, 96000, 192000, 8000, 16000, 22050, 32000, 44100}, 44100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("requested " + std::to_string(c.requested));
        fake = std::make_shared<FakeMicrophone>();
        fake->acceptedRates = c.accepted;
        // A range that would pull every request to 44100 at once: if the Android path used it, the
        // attempts would not begin with the requested rate.
        fake->minFreq = 44100;
        fake->maxFreq = 44100;
        MultiplatformMicrophone::SetOverride(fake);
        InputDeviceBlockReader reader;
        reader.platform = CapturePlatform::Android;
        reader.sampleRate = c.requested;
        reader.OnEnable();
        EXPECT_EQ(fake->startRates, c.attempts);
        EXPECT_EQ(reader.sampleRate, c.rate);
        EXPECT_EQ(reader.Active(), c.active);
        // Android's capture says nothing about its range; the list is all there is.
        EXPECT_EQ(fake->capsQueries, 0);
    }
}

TEST_F(BlockReader, ElsewhereTheRateIsClampedIntoTheDevicesRange) {
    struct Case {
        int minFreq;
        int maxFreq;
        int requested;
        int rate;
    };
    const Case cases[] = {
        {8000, 44100, 48000, 44100}, {0, 0, 48000, 48000}, {50000, 96000, 48000, 50000},
        {8000, 192000, 48000, 48000}, {0, 96000, 192000, 192000}, // one limit of 0: any rate
    };
    for (const Case& c : cases) {
        fake = std::make_shared<FakeMicrophone>();
        fake->minFreq = c.minFreq;
        fake->maxFreq = c.maxFreq;
        MultiplatformMicrophone::SetOverride(fake);
        InputDeviceBlockReader reader;
        reader.platform = CapturePlatform::Other;
        reader.sampleRate = c.requested;
        reader.OnEnable();
        EXPECT_EQ(reader.sampleRate, c.rate) << c.minFreq << ".." << c.maxFreq;
        // One attempt, at the clamped rate: the fallback list plays no part here.
        EXPECT_EQ(fake->startRates, std::vector<int>{c.rate});
        EXPECT_TRUE(reader.Active());
    }

    // A minimum above the maximum leaves no rate to clamp to, so OnEnable throws before it tries
    // to start anything.
    fake = std::make_shared<FakeMicrophone>();
    fake->minFreq = 48000;
    fake->maxFreq = 44100;
    MultiplatformMicrophone::SetOverride(fake);
    InputDeviceBlockReader reader;
    reader.platform = CapturePlatform::Other;
    EXPECT_THROW(reader.OnEnable(), std::invalid_argument);
    EXPECT_TRUE(fake->startRates.empty());
}

TEST_F(BlockReader, ADeviceChangeRestartsCaptureOnTheNewDevice) {
    InputDeviceBlockReader reader;
    reader.deviceName = "Desk";
    Collect(reader);
    reader.OnEnable();
    fake->Record(5000);
    reader.Update();
    reader.deviceName = "Stand";
    // A single Update notices the new name, ends the old device and starts the new one, so no
    // frame is left without a capture.
    reader.Update();
    EXPECT_EQ(fake->ended, std::vector<std::string>{"Desk"});
    EXPECT_EQ(fake->started, (std::vector<std::string>{"Desk", "Stand"}));
    EXPECT_EQ(reader.activeDevice, std::optional<std::string>("Stand"));
    EXPECT_TRUE(reader.Active());
    // The new capture delivers its own samples (the block start carries on from before).
    fake->Record(16384 + 5001);
    reader.Update();
    // The first 5000 samples were too few for a block, so the block start is still 0. The 21385
    // samples recorded since are enough for the block at 0 but not for a second one without
    // overlap, which needs 32769.
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], fake->Expected(0, 16384));
}

TEST_F(BlockReader, AStartThatFailsIsTriedAgainEveryFrame) {
    fake->missing = {"Away"};
    InputDeviceBlockReader reader;
    reader.deviceName = "Away";
    reader.OnEnable();
    EXPECT_FALSE(reader.Active());
    reader.Update();
    reader.Update();
    // One attempt from OnEnable and one from each Update. startRates also counts starts that fail,
    // while started lists only those that succeed.
    EXPECT_EQ(fake->startRates.size(), 3u);
    EXPECT_FALSE(reader.Active());
    std::span<const float> zeros = reader.ForceRead();
    EXPECT_TRUE(std::all_of(zeros.begin(), zeros.end(), [](float s) { return s == 0.0f; }));

    fake->missing.clear();
    reader.Update();
    EXPECT_TRUE(reader.Active());
    EXPECT_EQ(fake->started, std::vector<std::string>{"Away"});
}

TEST_F(BlockReader, ADeviceThatStopsRecordingIsEndedAndStartedAgainWhenItReturns) {
    InputDeviceBlockReader reader;
    reader.OnEnable();
    fake->Record(1000);
    reader.Update();
    fake->gone = true;
    reader.Update();
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(fake->ended, std::vector<std::string>{""});
    // The device is still away, so this Update tries in vain and must leave the reader inactive
    // without throwing.
    reader.Update();
    EXPECT_FALSE(reader.Active());
    fake->gone = false;
    reader.Update();
    EXPECT_TRUE(reader.Active());
    EXPECT_EQ(fake->started.size(), 2u);
}

TEST_F(BlockReader, AnOverlapThatLeavesNoHopIsRefusedOnEveryFrame) {
    // These overlaps give hops of -1 and 0, with which the block start would never move forward.
    // OnEnable accepts them; Update refuses them, even with only 100 samples recorded and no block
    // due.
    for (int overlap : {16385, 16384}) {
        InputDeviceBlockReader reader;
        reader.overlap = overlap;
        reader.OnEnable();
        fake->Record(100);
        for (int frame = 0; frame < 2; ++frame) {
            try {
                reader.Update();
                ADD_FAILURE() << "overlap " << overlap << " was accepted";
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ(e.what(), "The overlap can't be larger than the block size. (Parameter 'overlap')");
            }
        }
    }
}

TEST_F(BlockReader, AListenerMayStopTheReaderWhileBlocksAreDue) {
    InputDeviceBlockReader reader;
    int calls = 0;
    reader.Callback.Add([&](std::span<const float>) {
        ++calls;
        reader.OnDisable();
    });
    reader.OnEnable();
    // At least two blocks are due, as even without overlap the second ends at 32768. Update must
    // therefore look again after each callback whether it is still running, or the listener would
    // be called once more after OnDisable.
    fake->Record(40000);
    reader.Update();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(reader.Active());
    EXPECT_EQ(fake->ended.size(), 1u);
}

TEST(MultiplatformMicrophone, ForwardsToTheOverrideOrElseThePlatformBackEnd) {
    auto platform = std::make_shared<FakeMicrophone>();
    platform->devices = {"Built-in"};
    auto other = std::make_shared<FakeMicrophone>();
    other->devices = {"Other"};
    // Nothing installed: no devices, nothing starts.
    EXPECT_TRUE(MultiplatformMicrophone::devices().empty());
    EXPECT_EQ(MultiplatformMicrophone::Start("", true, 1, 48000), nullptr);

    MultiplatformMicrophone::SetPlatform(platform);
    EXPECT_EQ(MultiplatformMicrophone::devices(), std::vector<std::string>{"Built-in"});
    MultiplatformMicrophone::SetOverride(other);
    EXPECT_EQ(MultiplatformMicrophone::devices(), std::vector<std::string>{"Other"});
    ASSERT_NE(MultiplatformMicrophone::Start("Other", true, 1, 44100), nullptr);
    EXPECT_TRUE(MultiplatformMicrophone::IsRecording("Other"));
    other->Record(10);
    EXPECT_EQ(MultiplatformMicrophone::GetPosition("Other"), 10);
    MultiplatformMicrophone::End("Other");
    EXPECT_EQ(other->ended, std::vector<std::string>{"Other"});
    // The start above went to the override alone; the platform's back end saw no attempt.
    EXPECT_TRUE(platform->startRates.empty());

    MultiplatformMicrophone::SetOverride(nullptr);
    EXPECT_EQ(MultiplatformMicrophone::devices(), std::vector<std::string>{"Built-in"});
    // Both slots are static, so they are emptied again for whichever test runs next.
    MultiplatformMicrophone::SetPlatform(nullptr);
    EXPECT_TRUE(MultiplatformMicrophone::devices().empty());
}

} // namespace
