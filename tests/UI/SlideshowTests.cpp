// Navigation: the slide positions and the lag guard with chosen frame times, going back, the
// microphone permission, contained set-up failures, requests from other threads, tab navigation.
#include "UITestSupport.h"

#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UI/TabNavigableSlide.h"
#include "Lanternfig/Tracer.h"
#include "Platform/UI/InputField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>

namespace {

using namespace Lanternfig::UI;
using Platform::Key;
using UITest::RecordingSlide;

// Shared setting for the navigation tests: three recording screens on one headless canvas, with a
// slideshow that starts on A. The tests drive it frame by frame with chosen frame times, then
// compare positions and the order of entries in the log. Back leads from C to B to A, and A has no
// previous screen.
struct SlideshowTest : ::testing::Test {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    std::vector<std::string> log;
    RecordingSlide* a;
    RecordingSlide* b;
    RecordingSlide* c;
    ErrorDialog* dialog;
    Slideshow* slideshow;

    // The canvas keeps the nodes and components, and the fixture holds plain pointers to them. The
    // dialog has to exist before the slideshow, which takes it by reference. Constructing the
    // slideshow already slides A in, so the log holds "A in" before a test runs its first frame.
    SlideshowTest() {
        auto& canvas = app.Canvas();
        a = &canvas.Add<Platform::UI::Node>("A").AddComponent<RecordingSlide>(log);
        b = &canvas.Add<Platform::UI::Node>("B").AddComponent<RecordingSlide>(log);
        c = &canvas.Add<Platform::UI::Node>("C").AddComponent<RecordingSlide>(log);
        b->previousScreen = a;
        c->previousScreen = b;
        dialog = &ErrorDialog::Create(canvas);
        slideshow = &canvas.Add<Platform::UI::Node>("Slideshow").AddComponent<Slideshow>(*a, *dialog);
    }
    float X(Slide* s) const { return s->GetNode().localPosition.x; }
    // True for a screen that is still sliding out as well, so this alone does not tell which
    // screen is current.
    bool Shown(Slide* s) const { return s->GetNode().ActiveInHierarchy(); }
    // One screen width at 540 x 960: the 1920-unit reference height times the aspect.
    static constexpr float width = 1080;
};

TEST_F(SlideshowTest, TheFirstScreenIsShownInPlace) {
    EXPECT_EQ(slideshow->CurrentSlide(), a);
    EXPECT_TRUE(Shown(a));
    EXPECT_FALSE(Shown(b));
    EXPECT_EQ(X(a), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A in"}));
    // The slide distance follows the screen size during a frame, so it is checked after one. The
    // tests that compare positions step once before navigating for the same reason.
    app.Step();
    EXPECT_FLOAT_EQ(slideshow->SlidePos(), width);
}

TEST_F(SlideshowTest, ForwardComesFromTheRightAndTheOutgoingScreenStaysGluedToIt) {
    app.Step(0.01f);
    slideshow->NextSlide(b);
    EXPECT_FALSE(Slideshow::Backing());
    EXPECT_FLOAT_EQ(X(b), width);
    EXPECT_EQ(log, (std::vector<std::string>{"A in", "A out", "B in"}));
    app.Step(0.01f);
    // Exponential approach at 8 per second: 8 % of the way in a 10 ms frame. The outgoing screen is
    // placed beside where the incoming one was at the start of the frame.
    EXPECT_NEAR(X(b), width * (1 - 0.08f), 1e-3);
    // B stood at 1080 when the frame began, so A is put at 1080 - 1080 = 0 and does not move yet.
    EXPECT_FLOAT_EQ(X(a), 0);
    // B has already moved for one frame, so this count comes out about one below the 112 frames of
    // the whole approach; the tolerance of 1 below allows for it. The limit of 500 ends the loop
    // if the slide never finishes.
    int frames = 0;
    while (slideshow->SlidingOut() && frames < 500) {
        float before = X(b);
        app.Step(0.01f);
        ++frames;
        if (slideshow->SlidingOut()) {
            // A trails B by one frame: with B at 993.6 before the step, A lands at 993.6 - 1080 =
            // -86.4. The sign of B's position tells which side A belongs on.
            EXPECT_FLOAT_EQ(X(a), before > 0 ? before - width : before + width);
        }
    }
    // Released once the incoming screen is within 0.1 units of rest: ln(10800) / ln(1 / 0.92).
    EXPECT_NEAR(frames, std::ceil(std::log(width / 0.1) / -std::log(0.92)), 1);
    EXPECT_EQ(slideshow->SlidingOut(), nullptr);
    EXPECT_FALSE(Shown(a));
    EXPECT_LT(std::abs(X(b)), 0.1f);
}

TEST_F(SlideshowTest, BackwardComesFromTheLeft) {
    app.Step(0.01f);
    slideshow->NextSlide(b);
    app.RunFor(3, 0.01f);
    slideshow->NextSlide(a, true);
    EXPECT_TRUE(Slideshow::Backing());
    EXPECT_FLOAT_EQ(X(a), -width);
    app.Step(0.01f);
    EXPECT_FLOAT_EQ(X(b), 0) << "glued to the right of where A came in";
    // The first frame took A from -1080 to -993.6, so this one places B at -993.6 + 1080 = 86.4.
    app.Step(0.01f);
    EXPECT_NEAR(X(b), -width * 0.92f + width, 1e-2);
}

TEST_F(SlideshowTest, NavigatingDuringASlideDropsTheOlderOutgoingScreenAtOnce) {
    app.Step(0.01f);
    slideshow->NextSlide(b);
    app.Step(0.01f);
    ASSERT_TRUE(Shown(a));
    slideshow->NextSlide(c);
    EXPECT_FALSE(Shown(a)) << "A was still sliding out";
    EXPECT_TRUE(Shown(b));
    EXPECT_EQ(slideshow->SlidingOut(), &b->GetNode());
    // B had come in only as far as 993.6. Glued to C, which starts at 1080, it jumps to 0 instead
    // of going on from where it was.
    app.Step(0.01f);
    EXPECT_FLOAT_EQ(X(b), 0);
}

TEST_F(SlideshowTest, TheLagGuardHoldsTheSlideUntilMoreThanNineUnitsOfLagPiledUp) {
    app.Step(0.01f);
    slideshow->NextSlide(b);
    // Frame times of 0.1 s add 2 units each: 2, 4, 6, 8 hold the slide; 10 lets it go.
    const int expectedLags[] = {2, 4, 6, 8, 10};
    for (int frame = 0; frame < 5; ++frame) {
        // Each frame adds trunc(0.1 * 20) = 2 to the count.
        app.Step(0.1f);
        EXPECT_EQ(slideshow->ConsecutiveLags(), expectedLags[frame]) << frame;
        if (frame < 4) {
            EXPECT_FLOAT_EQ(X(b), width) << "held in frame " << frame;
        } else {
            // The step uses this frame's time alone: 8 * 0.1 = 0.8 of the way, leaving B at 216.
            // The time of the four held frames is not made up.
            EXPECT_NEAR(X(b), width * (1 - 0.8f), 1e-2) << "moves on in frame " << frame;
        }
    }
    // A normal frame resets the count.
    app.Step(0.05f);
    // 0.05 s is not yet lag, although 0.05 * 20 is 1; the 0.06 s frame below is.
    EXPECT_EQ(slideshow->ConsecutiveLags(), 0);
    // trunc(0.06 * 20) = 1.
    app.Step(0.06f);
    EXPECT_EQ(slideshow->ConsecutiveLags(), 1);
}

TEST_F(SlideshowTest, AHeldFrameAlsoSkipsTheBackKey) {
    app.Step(0.01f);
    slideshow->NextSlide(b);
    app.Press(Key::Escape);
    // trunc(0.2 * 20) = 4 units, below the limit, so the frame is held. B has a previous screen,
    // so a handled Escape would have led to A.
    app.Step(0.2f);
    EXPECT_EQ(slideshow->CurrentSlide(), b);
}

TEST_F(SlideshowTest, TheSlideDistanceFollowsTheScreenSizeFromTheNextFrame) {
    app.Step(0.01f);
    app.Resize(1600, 900);
    slideshow->NextSlide(b);
    EXPECT_FLOAT_EQ(X(b), width) << "the old width until the next frame";
    app.Step(0.01f);
    // The reference height stays 1920 and the width follows the aspect: 1920 * 1600 / 900 is about
    // 3413.3.
    EXPECT_NEAR(slideshow->SlidePos(), 1920.0f * 1600 / 900, 1e-2);
    slideshow->NextSlide(c);
    EXPECT_NEAR(X(c), 1920.0f * 1600 / 900, 1e-2);
}

TEST_F(SlideshowTest, BackGoesToThePreviousScreenOrQuits) {
    app.Step(0.01f);
    // Goes from A straight to C, so that back landing on B shows it follows previousScreen and not
    // the order of visits.
    slideshow->NextSlide(c);
    app.Press(Key::Escape);
    app.Step(0.01f);
    EXPECT_EQ(slideshow->CurrentSlide(), b);
    EXPECT_TRUE(Slideshow::Backing());
    EXPECT_FALSE(app.GetRuntime().QuitRequested());
    // Held down over many frames the key goes back one step, not one a frame.
    app.Hold(Key::Escape);
    app.Steps(5, 0.01f);
    EXPECT_EQ(slideshow->CurrentSlide(), a);
    // A step back on each held frame would have reached A in the first and quit in the second.
    EXPECT_FALSE(app.GetRuntime().QuitRequested());
    app.Release(Key::Escape);
    app.Step(0.01f);
    // A has no previous screen: back quits.
    app.Press(Key::Escape);
    app.Step(0.01f);
    EXPECT_TRUE(app.GetRuntime().QuitRequested());
    EXPECT_EQ(slideshow->CurrentSlide(), a);
}

TEST_F(SlideshowTest, ARecordingScreenComesInOnlyAfterThePermissionAnswerWhateverItIs) {
    for (bool grant : {true, false}) {
        SCOPED_TRACE(grant);
        app.GetRuntime().SetMicrophonePermissionAnswer(grant);
        app.GetRuntime().SetMicrophonePermissionDelay(2);
        Lanternfig::Tracer::Start(isolation.Dir() / "trace.log");
        b->usesMicrophone = true;
        // Drops the entries of the constructor or of the round before, so that both rounds compare
        // with the same list.
        log.clear();
        slideshow->NextSlide(b);
        EXPECT_FALSE(Shown(b));
        // The outgoing screen is torn down at once; only the set-up of B waits for the answer,
        // which arrives in the second frame.
        EXPECT_EQ(log, (std::vector<std::string>{"A out"}));
        app.Step(0.01f);
        EXPECT_FALSE(Shown(b));
        app.Step(0.01f);
        EXPECT_TRUE(Shown(b));
        EXPECT_EQ(log, (std::vector<std::string>{"A out", "B in"}));
        Lanternfig::Tracer::Stop();
        std::string trace = UITest::ReadFile(isolation.Dir() / "trace.log");
        EXPECT_NE(trace.find(std::string("[Info]    Microphone permission: ") + (grant ? "True" : "False")),
                  std::string::npos)
            << trace;
        // Returns to A so that the round with the refusal starts from the same screen.
        slideshow->NextSlide(a, true);
        app.RunFor(2, 0.02f);
    }
}

TEST_F(SlideshowTest, APermissionAnswerForAScreenLeftMeanwhileShowsNothing) {
    b->usesMicrophone = true;
    app.GetRuntime().SetMicrophonePermissionDelay(3);
    slideshow->NextSlide(b);
    // Leaves B while its request is still open. The four frames below run past the delay of three,
    // so the answer does arrive.
    slideshow->NextSlide(c);
    log.clear();
    app.Steps(4, 0.01f);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
    EXPECT_FALSE(Shown(b));
}

TEST_F(SlideshowTest, ASetUpFailureShowsTheMessageDumpsTheErrorAndKeepsTheScreen) {
    b->throwOnSlideIn = true;
    // Both halves of the change fail: the error from A must not keep B from being set up, and the
    // dump has to hold both errors.
    a->throwOnSlideOut = true;
    slideshow->NextSlide(b);
    EXPECT_EQ(slideshow->CurrentSlide(), b);
    EXPECT_TRUE(Shown(b));
    EXPECT_TRUE(dialog->IsShowing());
    EXPECT_EQ(dialog->message->text,
              "An error has happened while initializing this screen. The application might not work as expected.");
    std::string dump = UITest::ReadFile(isolation.Dir() / "error.txt");
    EXPECT_NE(dump.find("tear-down failed"), std::string::npos);
    EXPECT_NE(dump.find("set-up failed"), std::string::npos);
    // Navigation goes on.
    app.Click("ErrorDialog//OKButton");
    app.Step(0.01f);
    EXPECT_FALSE(dialog->IsShowing());
    slideshow->NextSlide(c);
    EXPECT_EQ(slideshow->CurrentSlide(), c);
}

TEST_F(SlideshowTest, SlideToFromAnotherThreadNavigatesOnTheNextFrame) {
    std::thread worker([this] { slideshow->slideTo = c; });
    // Joining first makes the request certain to be stored, so the unchanged screen below shows
    // that it waits for a frame.
    worker.join();
    EXPECT_EQ(slideshow->CurrentSlide(), a);
    app.Step(0.01f);
    EXPECT_EQ(slideshow->CurrentSlide(), c);
    // The request is cleared once carried out, so later frames do not repeat it.
    EXPECT_EQ(slideshow->slideTo.load(), nullptr);
}

TEST_F(SlideshowTest, ASecondSlideshowReplacesTheFirst) {
    auto& next = app.Canvas().Add<Platform::UI::Node>("Slideshow2").AddComponent<Slideshow>(*b, *dialog);
    EXPECT_EQ(Slideshow::Instance(), &next);
    // The old slideshow's node is checked after a frame. From here the fixture's slideshow pointer
    // refers to the removed one and must not be used.
    app.Step(0.01f);
    EXPECT_EQ(app.Canvas().Child("Slideshow"), nullptr);
    ASSERT_FALSE(app.Log().empty());
    EXPECT_EQ(app.Log().front().second, "More than 1 Slideshow was created. Removing the previous one.");
}

// A form: two fields in the tab loop and a button outside it.
class Form : public TabNavigableSlide {
public:
    explicit Form(Platform::UI::Node& node) : TabNavigableSlide(node) {
        Lanternfig::UI::Helpers::ScreenLayout::MakeScreen(node);
        for (const char* name : {"Email", "Password", "Other"}) {
            auto& f = node.Add<Platform::UI::InputField>(name);
            f.size = {600, 120};
            // The size is read before the field is added, giving heights of 400, 200 and 0. Fields
            // 120 high then leave gaps of 80, so a click meets one field.
            f.localPosition = {0, 400.0f - 200.0f * static_cast<float>(fields.size())};
            fields.push_back(&f);
        }
    }
    // Only the first two fields join the loop; "Other" stays outside it. The callback counts
    // submissions by Enter.
    void OnSlideIn() override { SetupTabbing([this] { ++submitted; }, {fields[0], fields[1]}); }
    void OnSlideOut() override {}
    void Update() override { HandleTabbing(); }
    std::vector<Platform::UI::InputField*> fields;
    int submitted = 0;
};

TEST_F(SlideshowTest, TabCyclesTheFormsFieldsAndEnterSubmitsOrClosesTheDialog) {
    auto& form = app.Canvas().Add<Platform::UI::Node>("Form").AddComponent<Form>();
    form.GetNode().SetAsLastSibling();
    slideshow->NextSlide(&form);
    app.RunFor(2, 0.02f);
    auto& events = app.GetRuntime().EventSystem();
    app.Click("Form/Email");
    app.Step();
    app.Press(Key::Tab);
    app.Step();
    EXPECT_EQ(events.CurrentSelected(), form.fields[1]);
    app.Press(Key::Tab);
    app.Step();
    EXPECT_EQ(events.CurrentSelected(), form.fields[0]) << "from the last field back to the first";
    // Outside the loop Tab does nothing.
    app.Click("Form/Other");
    app.Step();
    app.Press(Key::Tab);
    app.Step();
    EXPECT_EQ(events.CurrentSelected(), form.fields[2]);

    // "Other" is still selected here, so Enter submits from outside the tab loop too.
    app.Press(Key::Return);
    app.Step();
    EXPECT_EQ(form.submitted, 1);
    dialog->Error("Please fill both the email and the password fields.");
    app.Press(Key::KeypadEnter);
    app.Step();
    EXPECT_EQ(form.submitted, 1) << "Enter only closed the dialog";
    EXPECT_FALSE(dialog->IsShowing());
    // With the dialog gone, the same key submits again, so the press before was used up by the
    // dialog and did not switch submitting off.
    app.Press(Key::KeypadEnter);
    app.Step();
    EXPECT_EQ(form.submitted, 2);
}

} // namespace
