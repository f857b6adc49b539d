#pragma once
// The hands of a scripted session on the headless backend: every action is queued like a user's
// input and handled in a frame of its own (of `actionFrameTime` seconds) before the call returns.
// Scrolling moves the scrolling area the node lies in at once, so that the node's centre is in the
// middle of the area, as a user scrolls a button below the fold into view.
//
//     Platform::Headless::HeadlessBackend app;
//     Lanternfig::UI::Scene scene(app.GetRuntime());
//     Platform::Headless::HeadlessUser user(app);
//     user.Click("WelcomeScreen//NewMeasurement");
#include "Platform/IUserActions.h"

namespace Platform::Headless {

class HeadlessBackend;

class HeadlessUser : public IUserActions {
public:
    explicit HeadlessUser(HeadlessBackend& app, float actionFrameTime = 1.0f / 60);

    Runtime& GetRuntime() override;
    void Frames(int count, float deltaTime) override;
    void Click(const std::string& path) override;
    void ScrollTo(const std::string& path) override;
    void Type(const std::string& text) override;
    void Press(Key key) override;
    void Screenshot(const std::filesystem::path& file) override;

private:
    HeadlessBackend& app;
    float actionFrameTime;
};

} // namespace Platform::Headless
