// The progress panel (one task at a time, failures reported once after the follow-up), the
// progress indicator's markers, and the message dialog.
#include "UITestSupport.h"

#include "Lanternfig/UI/ProgressIndicator.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/TextLabel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace Lanternfig::UI;
using UITest::RecordingSlide;

// Failed work and a failed follow-up both lead to this one text; the exception's own words are
// looked for in error.txt instead.
constexpr const char* processError = "An error has happened while performing this operation.";

// Builds only the panel, the dialog and a slideshow with one recording slide, without the full
// scene. Work given to the panel runs on another thread, while the label, the follow-up and the
// error message are handled in frames, so a test sees their effect only after Step() or Finish().
// The isolation is declared before the app, so it is set up first and torn down last.
struct ProgressTest : ::testing::Test {
    UITest::Isolation isolation;
    Platform::Headless::HeadlessBackend app;
    std::vector<std::string> log;
    ProgressPanel* panel;
    ErrorDialog* dialog;

    ProgressTest() {
        auto& canvas = app.Canvas();
        auto& home = canvas.Add<Platform::UI::Node>("Home").AddComponent<RecordingSlide>(log);
        panel = &ProgressPanel::Create(canvas);
        dialog = &ErrorDialog::Create(canvas);
        // Added last, because the slideshow takes both the home slide and the dialog.
        canvas.Add<Platform::UI::Node>("Slideshow").AddComponent<Slideshow>(home, *dialog);
    }
    // Frames until the panel's task has finished and been handled.
    void Finish() {
        // The limit turns a hang into a failed ASSERT: at most 1000 rounds, each waiting up to 50
        // ms for the task. Waiting alone is not enough, since a finished task keeps the panel busy
        // until a frame has handled it.
        for (int i = 0; i < 1000 && panel->IsBusy(); ++i) {
            if (panel->Task()) {
                panel->Task()->WaitFor(std::chrono::milliseconds(50));
            }
            app.Step(0.01f);
        }
        ASSERT_FALSE(panel->IsBusy());
    }
};

TEST_F(ProgressTest, TheLabelFollowsTheWorkAndTheFollowUpRunsOnTheFrameLoop) {
    // The two flags order the threads: textSet tells the test that the label text has been
    // replaced, and go keeps the work running until the second Do() has been made. They are atomic
    // because both threads use them.
    std::atomic<bool> go{false};
    std::atomic<bool> textSet{false};
    std::thread::id followUpThread;
    panel->progressText = "Authenticating...";
    panel->Do(
        [&] {
            panel->progressText = "Generating Filters for Channel 1 of 2 (Front Left)...";
            textSet = true;
            while (!go) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        },
        [&] { followUpThread = std::this_thread::get_id(); });
    EXPECT_TRUE(panel->IsShowing());
    // Without this wait the frame below could still draw "Authenticating...".
    while (!textSet) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.Step(0.01f);
    EXPECT_EQ(panel->progressOutput->text, "Generating Filters for Channel 1 of 2 (Front Left)...");
    // A second call while busy starts nothing but replaces the follow-up.
    int secondRan = 0, secondFollowUp = 0;
    panel->Do([&] { ++secondRan; }, [&] { ++secondFollowUp; });
    go = true;
    Finish();
    EXPECT_EQ(secondRan, 0);
    EXPECT_EQ(secondFollowUp, 1);
    // A default-constructed id stands for no thread, so equality shows that the first follow-up
    // never ran.
    EXPECT_EQ(followUpThread, std::thread::id()) << "the first follow-up was replaced";
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_FALSE(dialog->IsShowing());
}

TEST_F(ProgressTest, AFailedTaskRunsItsFollowUpThenShowsTheErrorOnce) {
    bool followUpRan = false;
    // The follow-up runs although the work threw, and the check inside it fixes the order:
    // follow-up first, message second.
    panel->Do([] { throw std::runtime_error("the service is down"); }, [&] {
        followUpRan = true;
        EXPECT_FALSE(dialog->IsShowing()) << "the message comes after the follow-up";
    });
    Finish();
    EXPECT_TRUE(followUpRan);
    EXPECT_TRUE(dialog->IsShowing());
    EXPECT_EQ(dialog->message->text, processError);
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_NE(UITest::ReadFile(isolation.Dir() / "error.txt").find("the service is down"), std::string::npos);
}

TEST_F(ProgressTest, AFailedFollowUpShowsExactlyOneError) {
    // Every message goes through the traced ErrorDialog.Error: the trace counts them.
    Lanternfig::Tracer::Start(isolation.Dir() / "trace.log");
    // Both parts throw, which gives two failures to report but may open the dialog only once.
    panel->Do([] { throw std::runtime_error("first"); }, [] { throw std::runtime_error("second"); });
    Finish();
    // Tracing is stopped before the file is read back.
    Lanternfig::Tracer::Stop();
    std::string trace = UITest::ReadFile(isolation.Dir() / "trace.log");
    std::size_t messages = 0;
    // Each search starts one character past the last hit, so every entry is counted once.
    for (std::size_t at = trace.find("[Entry]   Lanternfig.UI.ErrorDialog.Error("); at != std::string::npos;
         at = trace.find("[Entry]   Lanternfig.UI.ErrorDialog.Error(", at + 1)) {
        ++messages;
    }
    EXPECT_EQ(messages, 1u) << trace;
    EXPECT_NE(trace.find("An after-progress event has thrown an exception."), std::string::npos);
    EXPECT_NE(trace.find("A running progress has thrown an exception."), std::string::npos);
    EXPECT_EQ(dialog->message->text, processError);
    EXPECT_FALSE(panel->IsShowing());
    // One message is shown, yet neither cause is lost: both exceptions are in the file.
    std::string dump = UITest::ReadFile(isolation.Dir() / "error.txt");
    EXPECT_NE(dump.find("first"), std::string::npos);
    EXPECT_NE(dump.find("second"), std::string::npos);
    // The panel is idle again.
    bool ran = false;
    // The follow-up is optional, and this also shows that two failures do not leave the panel
    // stuck as busy.
    panel->Do([&] { ran = true; });
    Finish();
    EXPECT_TRUE(ran);
}

TEST_F(ProgressTest, AFollowUpMayStartTheNextPieceOfWork) {
    std::vector<int> order;
    panel->Do([&] { order.push_back(1); }, [&] {
        order.push_back(2);
        // Started from inside a follow-up, so the panel must accept new work here and not treat
        // itself as still busy with the first piece.
        panel->Do([&] { order.push_back(3); }, [&] { order.push_back(4); });
    });
    Finish();
    // Finish() may return between the two pieces or after both, so either state is accepted; the
    // second Finish() sees any remaining work through.
    EXPECT_TRUE(panel->IsShowing() || order.size() == 4);
    Finish();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(panel->IsShowing());
}

TEST_F(ProgressTest, ShowAndHideWithoutWork) {
    // Show() starts no task, so the panel stays up until Hide() is called.
    panel->Show("Writing files...");
    app.Step(0.01f);
    EXPECT_TRUE(panel->IsShowing());
    EXPECT_EQ(panel->progressOutput->text, "Writing files...");
    panel->Hide();
    EXPECT_FALSE(panel->IsShowing());
}

TEST_F(ProgressTest, IndicatorMarkersFollowTheirThresholds) {
    ProgressIndicator& indicator = ProgressIndicator::Create(app.Canvas(), 4);
    const ProgressIndicator::Look yes = indicator.yes;
    const ProgressIndicator::Look no = indicator.no;
    // If the two looks were equal, the marker checks below would pass whatever was drawn.
    ASSERT_FALSE(yes == no);
    struct Case {
        int value;
        int done;
    };
    // With four markers the thresholds are 25, 50, 75 and 100, and most cases sit on either side
    // of one: 74 has passed 25 and 50 and gives 2, while 75 gives 3.
    for (Case c : {Case{0, 0}, Case{24, 0}, Case{25, 1}, Case{74, 2}, Case{75, 3}, Case{99, 3}, Case{100, 4}}) {
        indicator.SetAll("MLP Measurement", c.value);
        EXPECT_EQ(indicator.percentage->text, std::to_string(c.value) + "% Complete");
        for (int i = 0; i < 4; ++i) {
            // Markers fill from the first onward, so with c.done at 2, markers 0 and 1 look done
            // and 2 and 3 do not.
            EXPECT_TRUE(ProgressIndicator::LookOf(*indicator.markers[static_cast<std::size_t>(i)]) == (i < c.done ? yes : no))
                << c.value << " marker " << i;
        }
    }
    EXPECT_EQ(indicator.page->text, "MLP Measurement");
    // Three markers: 33, 66, 100.
    EXPECT_FALSE(ProgressIndicator::IsDone(0, 3, 32));
    EXPECT_TRUE(ProgressIndicator::IsDone(0, 3, 33));
    EXPECT_TRUE(ProgressIndicator::IsDone(1, 3, 66));
    // The last marker waits for the full 100, so 99 does not complete it.
    EXPECT_FALSE(ProgressIndicator::IsDone(2, 3, 99));
}

TEST_F(ProgressTest, TheDialogShowsOneButtonGroupAndItsButtonsHideIt) {
    dialog->Error("Please select at least one channel.");
    app.Step(0.01f);
    EXPECT_TRUE(app.IsShown("ErrorDialog//OKButton"));
    EXPECT_FALSE(app.IsShown("ErrorDialog//Yes"));
    app.Click("ErrorDialog//OKButton");
    app.Step(0.01f);
    EXPECT_FALSE(dialog->IsShowing());

    int yes = 0;
    // The callback counts its calls, so the answer No can be shown to leave it at 0.
    dialog->Question("Do you want to save this measurement?", [&] { ++yes; });
    app.Step(0.01f);
    EXPECT_FALSE(app.IsShown("ErrorDialog//OKButton"));
    app.Click("ErrorDialog//No");
    app.Step(0.01f);
    EXPECT_FALSE(dialog->IsShowing());
    EXPECT_EQ(yes, 0);
    dialog->Question("Do you want to save this measurement?", [&] { ++yes; });
    app.Step(0.01f);
    app.Click("ErrorDialog//Yes");
    app.Step(0.01f);
    EXPECT_EQ(yes, 1);
    EXPECT_FALSE(dialog->IsShowing());
    // The continuation stays until the next question.
    dialog->OnYes();
    // Hiding the dialog does not clear the callback, so whatever it captures by reference must
    // stay valid for as long as it may still be called.
    EXPECT_EQ(yes, 2);
}

} // namespace
