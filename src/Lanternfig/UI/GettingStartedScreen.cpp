/*
 * Lays out a fixed table of steps as numbered cards and, once SetVideo supplies a player, ties
 * that player to a seek bar. The bar works both ways: Update moves it along with playback, and a
 * position that differs from the one Update last saw is taken as a seek by the user. The field
 * lastTime carries that memory from one Update to the next. Entering the screen starts a prepared
 * video, and leaving it stops the video and rewinds the bar.
 */
#include "Lanternfig/UI/GettingStartedScreen.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/IVideoPlayer.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;

namespace {

// Adding an entry to the table below is enough to add a card: the constructor numbers them from 1
// in table order and names the nodes "Step 1", "Step 2" and so on.
struct Step {
    const char* heading;
    const char* text;
};

// What a measurement asks of the user, in the order it happens.
constexpr Step steps[] = {
    {"Prepare the room",
     "Switch off any room correction, tone controls and loudness in your receiver or processor, and keep the room "
     "quiet."},
    {"Play pink noise",
     "Play pink noise on one loudspeaker at a time from your receiver's test tones, a test disc or a file, at a "
     "comfortable, steady level."},
    {"Measure close up",
     "Hold the microphone about 10 cm in front of the loudspeaker, pointing at it, for the near-field measurement."},
    {"Measure at your seat",
     "Then hold it at ear height at your main listening position (MLP) for the second measurement of the same "
     "loudspeaker."},
    {"Export the correction",
     "When every loudspeaker is measured, choose your processor, receiver or equaliser program and share the files."},
};

} // namespace

GettingStartedScreen::GettingStartedScreen(Node& node) : Slide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Getting Started", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    videoPanel = &Widgets::Card(*page.body, "Video");
    playPause = &Widgets::Button(*videoPanel, "PlayPause", "Play / Pause");
    playPause->onClick.Add([this] { PlayPauseVideo(); });
    videoTime = &Widgets::Slider(*videoPanel, "VideoTime", 0, 1);
    // The controls are built even without a video and merely hidden, so videoTime and playPause
    // are valid pointers in either case.
    videoPanel->SetActive(false);

    Panel& list = Widgets::Column(*page.body, "Steps", t.gap);
    int number = 1;
    for (const Step& step : steps) {
        Panel& card = Widgets::Card(list, "Step " + std::to_string(number));
        card.layout.spacing = t.smallGap;
        TextLabel& heading =
            Widgets::Label(card, "Heading", std::to_string(number) + ".  " + step.heading, TextStyle::Heading);
        heading.color = t.accent;
        Widgets::Label(card, "Text", step.text, TextStyle::Body);
        ++number;
    }

    continueButton = &Widgets::PrimaryButton(*page.footer, "Continue", "Continue");
    continueButton->onClick.Add([this] { Continue(); });
}

void GettingStartedScreen::SetVideo(Platform::IVideoPlayer* player) {
    video = player;
    videoPanel->SetActive(video != nullptr);
}

void GettingStartedScreen::Continue() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && nextScreen) {
        slideshow->NextSlide(nextScreen);
    }
}

void GettingStartedScreen::PlayPauseVideo() {
    LANTERNFIG_TRACE();
    if (!video) {
        return;
    }
    if (video->IsPlaying()) {
        video->Pause();
    } else {
        video->Play();
    }
}

void GettingStartedScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    // A video that is not yet prepared is not started here; Play / Pause can start it later.
    if (video && video->IsPrepared() && !video->IsPlaying()) {
        video->Play();
    }
}

void GettingStartedScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    if (video) {
        // lastTime is left as it was, so the next Update with a prepared video sees the bar at 0,
        // takes that as a seek and sets the player back to the start.
        videoTime->SetValue(0);
        video->Stop();
    }
}

void GettingStartedScreen::Update() {
    if (!video || !video->IsPrepared()) {
        return;
    }
    double length = video->Length();
    // The bar runs from 0 to 1: time 30 of length 120 gives 0.25. A length of zero gives 0 instead
    // of a division by zero.
    float t = length > 0 ? static_cast<float>(video->Time() / length) : 0;
    if (videoTime->Value() != lastTime) {
        // The user moved the seek bar.
        lastTime = videoTime->Value();
        // A bar dragged to 0.5 with a length of 120 seeks to 60. Playback moves the bar again from
        // the next Update.
        video->SetTime(length * lastTime);
    } else {
        videoTime->SetValue(t);
        // Read back from the slider instead of copying t, so that any adjustment the slider makes
        // to the value is not mistaken for a user's move next time.
        lastTime = videoTime->Value();
    }
}

} // namespace Lanternfig::UI
