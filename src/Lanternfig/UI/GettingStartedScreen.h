#pragma once
// The instructions before a new measurement (and the how-to page of the results): an instruction
// video with a seek bar when the scene has a video, and the steps as text; Continue leads on.
// No video ships with the desktop application, so the page shows the steps and Continue.
//
// Node paths: "GettingStartedScreen//Continue", "//VideoTime" (the seek bar), "//PlayPause",
// "//Steps".
#include "Lanternfig/UI/Slide.h"

namespace Platform {
class IVideoPlayer;
}
namespace Platform::UI {
class Button;
class Panel;
class Slider;
}

namespace Lanternfig::UI {

class GettingStartedScreen : public Slide {
public:
    explicit GettingStartedScreen(Platform::UI::Node& node);

    Slide* nextScreen = nullptr;
    // The platform's video player, or null (no video in the scene).
    Platform::IVideoPlayer* video = nullptr;
    Platform::UI::Slider* videoTime;
    Platform::UI::Button* playPause;
    Platform::UI::Button* continueButton;
    Platform::UI::Button* back;

    // Shows the video controls exactly when there is a video (the scene calls it after setting one).
    void SetVideo(Platform::IVideoPlayer* player);

    void Continue();
    void PlayPauseVideo();
    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;

private:
    float lastTime = 0;
    Platform::UI::Panel* videoPanel;
};

} // namespace Lanternfig::UI
