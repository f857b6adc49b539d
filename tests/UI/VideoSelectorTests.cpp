// The instruction-video drop-down: hidden while there are no videos (none ship), otherwise it
// lists them and plays the chosen one from its start.
#include "UITestSupport.h"

#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/VideoSelector.h"
#include "Platform/IVideoPlayer.h"
#include "Platform/UI/Dropdown.h"

#include <gtest/gtest.h>

namespace {

using Lanternfig::UI::VideoSelector;

// Logs the calls that matter for choosing a video in the order they arrive, so a test can compare
// the whole sequence at once. Pause changes the state without an entry, and the player reports
// itself prepared from the start, so nothing has to wait for loading.
class RecordingPlayer : public Platform::IVideoPlayer {
public:
    bool IsPrepared() const override { return true; }
    bool IsPlaying() const override { return playing; }
    void Play() override {
        playing = true;
        calls.push_back("play");
    }
    void Pause() override { playing = false; }
    void Stop() override {
        playing = false;
        calls.push_back("stop");
    }
    double Time() const override { return 0; }
    // Cut to whole seconds to keep the entry easy to compare: 0.0 is logged as "time 0", and 0.9
    // would be too.
    void SetTime(double seconds) override { calls.push_back("time " + std::to_string(static_cast<int>(seconds))); }
    double Length() const override { return 60; }
    void SetSource(const std::string& clip) override { calls.push_back("source " + clip); }
    bool playing = false;
    std::vector<std::string> calls;
};

TEST(VideoSelector, IsHiddenWithoutVideosAndPlaysTheChosenOneFromItsStart) {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    Platform::UI::Node& holder = app.Canvas().Add<Platform::UI::Node>("Holder");
    VideoSelector& selector = VideoSelector::Create(holder);
    app.Step();
    EXPECT_FALSE(selector.GetNode().ActiveSelf()) << "no videos: no control";
    EXPECT_TRUE(selector.list->options.empty());

    RecordingPlayer player;
    selector.player = &player;
    // Names and clips belong together by index, so value 1 means "Listening position" and mlp.mp4.
    selector.names = {"Near field", "Listening position"};
    selector.clips = {"nearfield.mp4", "mlp.mp4"};
    // Called again by hand because the lists were filled after creation; this fills the options
    // and brings the control into view.
    selector.Setup();
    app.Step();
    EXPECT_TRUE(app.IsShown("Holder/Videos/List"));
    EXPECT_EQ(selector.list->options, selector.names);
    EXPECT_EQ(selector.list->Value(), 0);
    EXPECT_TRUE(player.calls.empty()) << "choosing the first on creation plays nothing";

    // Setting the value triggers the change handler, which stops the old clip before it swaps the
    // source and rewinds before it plays.
    selector.list->SetValue(1);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"stop", "source mlp.mp4", "time 0", "play"}));
    // Emptied so that the next check sees only what the direct call below adds. With two clips,
    // only 0 and 1 are valid, and 5 must be ignored.
    player.calls.clear();
    selector.DropdownChanged(5);
    EXPECT_TRUE(player.calls.empty()) << "a value without a clip";
}

TEST(VideoSelector, TheMeasurementScreenShowsNoneBecauseNoneShip) {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    Lanternfig::UI::Scene scene(app.GetRuntime());
    app.Step();
    // Find reaches the node although it is inactive, so this tells a hidden control from one that
    // was never created.
    EXPECT_FALSE(app.Find("MeasurementScreen//Videos").ActiveSelf());
}

} // namespace
