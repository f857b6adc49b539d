// The runtime's frame services: keys held and pressed, posted work, the microphone permission,
// background tasks, exceptions of handlers.
#include "Platform/Runtime.h"
#include "Platform/UI/Button.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using Platform::Key;
using Platform::Runtime;
using Platform::TaskStatus;

TEST(RuntimeKeys, PressedOnlyInTheFrameTheKeyWentDown) {
    Runtime runtime("1.0");
    // Queued keys take effect in the next Frame, so the state is read after it.
    runtime.QueueKeyDown(Key::Escape);
    runtime.Frame(0.01f);
    EXPECT_TRUE(runtime.GetKeyDown(Key::Escape));
    EXPECT_TRUE(runtime.GetKey(Key::Escape));
    // Held with the keyboard's repeats: held, not pressed again.
    runtime.QueueKeyDown(Key::Escape, true);
    runtime.Frame(0.01f);
    EXPECT_FALSE(runtime.GetKeyDown(Key::Escape));
    EXPECT_TRUE(runtime.GetKey(Key::Escape));
    runtime.QueueKeyUp(Key::Escape);
    // Both Tab events fall into one frame: the press must be remembered for that frame although
    // the key is already up at its end.
    runtime.QueueKeyDown(Key::Tab);
    runtime.QueueKeyUp(Key::Tab);
    runtime.Frame(0.01f);
    EXPECT_FALSE(runtime.GetKey(Key::Escape));
    EXPECT_TRUE(runtime.GetKeyDown(Key::Tab)) << "a press and release within a frame still counts";
    EXPECT_FALSE(runtime.GetKey(Key::Tab));
}

TEST(RuntimeFrames, TimeAddsUpAndPostedWorkRunsAtTheNextFrame) {
    Runtime runtime("2.5");
    EXPECT_EQ(runtime.Version(), "2.5");
    // Atomic, so the count stays well defined even if the work were wrongly run on the worker
    // thread.
    std::atomic<int> ran{0};
    std::thread worker([&] { runtime.Post([&] { ++ran; }); });
    // Joining first makes sure the work is already posted, so a count of 0 shows that posting
    // alone does not run it.
    worker.join();
    EXPECT_EQ(ran, 0);
    runtime.Frame(0.25f);
    runtime.Frame(0.5f);
    // Two frames have passed, yet the work ran once: it is dropped from the queue when it runs.
    EXPECT_EQ(ran, 1);
    // 0.25 and 0.5 are exact in binary, so their sum is too; DeltaTime holds just the latest step.
    EXPECT_DOUBLE_EQ(runtime.Time(), 0.75);
    EXPECT_FLOAT_EQ(runtime.DeltaTime(), 0.5f);
    EXPECT_EQ(runtime.FrameCount(), 2);
}

TEST(RuntimePermission, AnsweredOnALaterFrameWhateverTheAnswer) {
    for (bool grant : {true, false}) {
        SCOPED_TRACE(grant);
        Runtime runtime("1.0");
        runtime.SetMicrophonePermissionAnswer(grant);
        runtime.SetMicrophonePermissionDelay(3);
        int completions = 0;
        // The callback carries no answer; it has to be read from HasMicrophonePermission
        // afterwards.
        runtime.RequestMicrophonePermission([&] { ++completions; });
        EXPECT_EQ(completions, 0) << "never within the request";
        runtime.Frame(0.01f);
        runtime.Frame(0.01f);
        EXPECT_EQ(completions, 0);
        EXPECT_TRUE(runtime.MicrophonePermissionPending());
        // With a delay of 3, the first two frames leave the request pending and this third one
        // answers it. The fourth below shows that the callback is not repeated.
        runtime.Frame(0.01f);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(runtime.HasMicrophonePermission(), grant);
        runtime.Frame(0.01f);
        EXPECT_EQ(completions, 1);
    }
}

TEST(RuntimeTasks, ReportStatusAndTheExceptionTheyThrew) {
    Platform::TaskPool pool(2);
    auto ok = pool.Run([] {});
    auto bad = pool.Run([] { throw std::runtime_error("disk full"); });
    ok->Wait();
    // Wait returns normally for a faulted task; the error is kept in the task and is raised again
    // just by the rethrow below.
    bad->Wait();
    EXPECT_EQ(ok->Status(), TaskStatus::RanToCompletion);
    EXPECT_EQ(ok->Exception(), nullptr);
    EXPECT_EQ(bad->Status(), TaskStatus::Faulted);
    try {
        std::rethrow_exception(bad->Exception());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
}

TEST(RuntimeTasks, AStoppingPoolCancelsWhatNeverStarted) {
    std::shared_ptr<Platform::BackgroundTask> waiting;
    // Declared before the pool, as the blocker reads it on the pool's thread until it is released.
    std::atomic<bool> release{false};
    {
        Platform::TaskPool pool(1);
        auto blocker = pool.Run([&] {
            while (!release) {
                std::this_thread::yield();
            }
        });
        // The single worker is held by the blocker, so this task has to queue behind it.
        waiting = pool.Run([] {});
        // Must come before the wait, or the blocker would spin forever and the wait never return.
        release = true;
        blocker->Wait();
    }
    // Either it ran after the blocker, or it was cancelled when the pool went: never left running.
    EXPECT_TRUE(waiting->IsCompleted());
}

TEST(RuntimeHandlers, AnExceptionOfAHandlerIsReportedAndTheFrameGoesOn) {
    Runtime runtime("1.0");
    std::vector<std::string> log;
    runtime.SetLogSink([&](Platform::LogLevel, std::string_view m) { log.emplace_back(m); });
    int handled = 0;
    runtime.SetExceptionHandler([&](std::exception_ptr) { ++handled; });
    auto& button = runtime.Canvas().Add<Platform::UI::Button>("B");
    // Centred on the canvas, the button reaches from -50 to 50 on both axes, so a pointer at (0,
    // 0) hits it.
    button.size = {100, 100};
    int later = 0;
    button.onClick.Add([] { throw std::runtime_error("boom"); });
    runtime.Post([&] { ++later; });
    runtime.Layout();
    // Press and release are handled in the same frame and together make the click that runs the
    // throwing handler.
    runtime.QueuePointerDown({0, 0});
    runtime.QueuePointerUp({0, 0});
    runtime.Frame(0.01f);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(later, 1);
    // Stops the test here if nothing was logged, since the next line reads the first entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("boom"), std::string::npos);
}

} // namespace
