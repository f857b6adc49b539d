// The analyser left running: ten minutes of the simulated room's audio, the analyser opened from
// the welcome screen as a user opens it, once with the execution trace on (switched on by the
// version's eight quick presses, as a user asked for a problem report does) and once with it off.
// After a warm-up the heap must stay where it was, and neither the trace nor any file in the data
// folder or the temporary folder may grow: an analyser that keeps a spectrum, a queue that is never
// emptied or a trace line per frame would fill memory or the disk of a machine left on the
// analyser for an evening.
#include "MeasurementDriver.h"
#include "UITestSupport.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/RTAScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Support/ProcessMemory.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

using Lanternfig::UI::RTAScreen;
using UITest::MeasurementDriver;

// The frames: 30 a second (the analyser's window then holds about 30 short spectra), so ten
// minutes are 18000 frames. Drawing a frame offscreen costs far more than the frame itself, so
// every 150th frame (every 5 s) is drawn: enough for whatever drawing keeps to show.
constexpr float frame = 1.0f / 30;
constexpr int framesPerSecond = 30;
constexpr int drawEvery = 150;
// The warm-up: the room's 20-second loop played through once, the one-second window full, every
// cache the frames and the drawing use made.
constexpr int warmUpSeconds = 30;
constexpr int runSeconds = 600;

// What the heap may differ between the warmed-up analyser and the end. In steady operation the
// analyser keeps the spectra of the last second (30 or 31 of 8 KiB, by how the frame times fall on
// the second) and reuses their arrays, the display curve's values and the averager's work space;
// the allocator's own chunks of the window's queue come and go. So the bound is four spectra: the
// two figures differed by under 2 KiB here, after 10 minutes as after 40. Under glibc any
// allocation kept per frame costs at least a 32-byte chunk (530 KiB over the 17100 frames after the
// warm-up) and one kept per block of the averager (3340 of them) at least 100 KiB; the sanitizer
// counts the bytes asked for, so there it is 4 bytes a frame (67 KiB) or an int kept in a vector
// per block (44 KiB, tried). A spectrum kept per frame passes the bound after four frames.
constexpr std::size_t heapBound = 32 * 1024;
// The resident set may move by what the allocator keeps mapped for reuse (its trimming is lazy);
// a kept spectrum a frame would add 130 MiB.
constexpr std::size_t residentBound = 8 * 1024 * 1024;

// Every regular file below `root` and its size.
std::map<std::filesystem::path, std::uintmax_t> FileSizes(const std::filesystem::path& root) {
    std::map<std::filesystem::path, std::uintmax_t> sizes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            sizes[entry.path()] = entry.file_size();
        }
    }
    return sizes;
}

std::string Kib(std::size_t bytes) {
    return std::to_string(bytes / 1024) + " KiB";
}

// TMPDIR names a fresh folder for the test's lifetime, so that every temporary file the
// application makes lands where the test sees it.
class TemporaryFolderOverride {
public:
    TemporaryFolderOverride() {
        if (const char* old = std::getenv("TMPDIR")) {
            previous = old;
        }
        ::setenv("TMPDIR", folder.path().c_str(), 1);
    }
    ~TemporaryFolderOverride() {
        if (previous) {
            ::setenv("TMPDIR", previous->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    const std::filesystem::path& Path() const { return folder.path(); }

private:
    TestSupport::TempDir folder;
    std::optional<std::string> previous;
};

struct Figures {
    std::size_t heap;
    std::size_t resident;
    std::map<std::filesystem::path, std::uintmax_t> files;
};

class AnalyzerEndurance : public ::testing::TestWithParam<bool> {
protected:
    bool TraceOn() const { return GetParam(); }

    Figures Take() const {
        return {TestSupport::HeapInUse(), TestSupport::ResidentBytes(), FileSizes(temporary.Path())};
    }

    // Declared first: the data folder is made inside the fresh temporary folder.
    TemporaryFolderOverride temporary;
    UITest::Isolation isolation;
};

TEST_P(AnalyzerEndurance, TenMinutesOfAudioKeepTheHeapAndTheFilesWhereTheyWere) {
    ASSERT_EQ(std::filesystem::temp_directory_path(), temporary.Path());
    MeasurementDriver run;
    RTAScreen& rta = *run.scene->rtaScreen;
    if (TraceOn()) {
        for (int i = 0; i < 8; ++i) {
            run.Click("WelcomeScreen//VersionButton", 0.05f);
        }
        ASSERT_TRUE(Lanternfig::Tracer::IsTracing());
        run.Click("ErrorDialog/Box/OK/OKButton");
        run.Settle();
    }
    run.Click("WelcomeScreen//Analyzer");
    run.Settle();
    ASSERT_EQ(run.Current(), &rta);
    ASSERT_EQ(rta.MicrophoneName(), Platform::Audio::SimulatedRoomMicrophone::deviceName);

    // The frames after the analyser came in, on a clock that starts here.
    const long long deliveredAtStart = run.microphone->Delivered();
    int frames = 0;
    auto runUntil = [&](int seconds) {
        for (; frames < seconds * framesPerSecond; ++frames) {
            run.Step(frame);
            if (frames % drawEvery == 0) {
                run.app->Draw();
            }
        }
    };
    runUntil(warmUpSeconds);
    const Figures early = Take();
    runUntil(runSeconds);
    const Figures late = Take();

    // It was the analyser on the room all along: ten minutes of audio went through its reader and
    // its display average is a live spectrum.
    EXPECT_EQ(run.Current(), &rta);
    ASSERT_TRUE(rta.averager.Enabled());
    ASSERT_NE(rta.averager.MicrophoneReader(), nullptr);
    EXPECT_TRUE(rta.averager.MicrophoneReader()->Active());
    const double seconds = static_cast<double>(run.microphone->Delivered() - deliveredAtStart) / rta.averager.sampleRate;
    EXPECT_NEAR(seconds, runSeconds, 1.0);
    ASSERT_TRUE(rta.rta.Average().has_value());
    ASSERT_EQ(rta.rta.Average()->size(), 2048u);
    EXPECT_GT((*rta.rta.Average())[100], -90.0f) << "the room's noise, not silence";
    EXPECT_TRUE(run.app->Errors().empty());

    const auto heapGrowth = static_cast<long long>(late.heap) - static_cast<long long>(early.heap);
    const auto residentGrowth = static_cast<long long>(late.resident) - static_cast<long long>(early.resident);
    std::printf("heap in use after %d s: %s, after %d s: %s (%+lld bytes); resident: %s, %s (%+lld bytes)\n",
                warmUpSeconds, Kib(early.heap).c_str(), runSeconds, Kib(late.heap).c_str(), heapGrowth,
                Kib(early.resident).c_str(), Kib(late.resident).c_str(), residentGrowth);
    RecordProperty("heap_after_warm_up", std::to_string(early.heap));
    RecordProperty("heap_after_ten_minutes", std::to_string(late.heap));
    RecordProperty("resident_after_warm_up", std::to_string(early.resident));
    RecordProperty("resident_after_ten_minutes", std::to_string(late.resident));
    EXPECT_LE(heapGrowth, static_cast<long long>(heapBound));
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LE(residentGrowth, static_cast<long long>(residentBound));
#endif

    // No file came or grew: the trace (when on), the preferences, anything temporary.
    std::optional<std::filesystem::path> trace = Lanternfig::Tracer::CurrentFile();
    EXPECT_EQ(trace.has_value(), TraceOn());
    if (trace) {
        ASSERT_TRUE(early.files.contains(*trace));
        EXPECT_GT(early.files.at(*trace), 0u);
    }
    for (const auto& [path, size] : late.files) {
        auto before = early.files.find(path);
        if (before == early.files.end()) {
            ADD_FAILURE() << path << " appeared while the analyser ran (" << size << " bytes)";
        } else {
            EXPECT_EQ(size, before->second) << path << " grew while the analyser ran";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Trace, AnalyzerEndurance, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
