/*
 * Runs small traced functions and compares the log they leave with the exact lines expected. The
 * trace macro writes an Entry line when a scope opens and an Exit line when it closes, and the Log
 * calls add single lines in between. Tracing is switched on and off through static calls, so its
 * state is shared by the whole process: the fixture stops it around each test, and a log is read
 * only once tracing has stopped. Two tests trace from several threads at once, and the last two
 * check file and creator names without opening a trace.
 */
#include "Lanternfig/Tracer.h"

#include "Lanternfig/Persistence/DataDirectory.h"
#include "Support/TempDir.h"
#include "Support/TextPattern.h"
#include "Vorlen/Channels/ReferenceChannel.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

namespace TracerTestSubjects {

// Its text form counts how often it was asked for, to prove when nothing is computed.
struct Counted {
    // Points to the test's own counter, so that the const ToString can still count and copies of
    // the value share one count.
    int* calls;
    std::string ToString() const {
        ++*calls;
        return "counted";
    }
};

struct Slideshow {
    bool NextSlide(bool inverseDirection) {
        // The scope lasts until the function returns, so lines traced by nested calls fall between
        // its Entry and Exit.
        LANTERNFIG_TRACE(inverseDirection);
        return !inverseDirection;
    }
    void Throws(int code) {
        LANTERNFIG_TRACE(code);
        throw std::runtime_error("failed");
    }
    void Outer() {
        // Without arguments the Entry line ends at the name and has no parentheses.
        LANTERNFIG_TRACE();
        Inner("a", 2);
    }
    void Inner(const std::string& text, int n) {
        LANTERNFIG_TRACE(text, n);
        Tracer::LogInfo("inside");
    }
    using Tracer = Lanternfig::Tracer;
};

void SignIn(const std::string& name, const std::string& password) {
    // The macro is given the wrapped value in place of the password itself, so the Entry line
    // shows *** there.
    LANTERNFIG_TRACE(name, Lanternfig::Redacted(password));
}

void Arguments(int* calls) {
    // The expected text is in ArgumentTextForEveryKindOfValue. The float 0.1f must print as 0.1,
    // without the extra digits that widening it to double would show, and the empty string and
    // empty optional leave nothing between their commas.
    LANTERNFIG_TRACE(true, false, -3, 0.1, 0.1f, 1e-5, std::string(), "text", Vorlen::Channels::ReferenceChannel::ScreenLFE,
                     std::optional<int>(), std::optional<int>(7), 'c', Counted{calls});
}

} // namespace TracerTestSubjects

namespace {

using Lanternfig::Tracer;
namespace Files = Vorlen::Utilities::Files;

class TracerTests : public ::testing::Test {
protected:
    // A trace left open by earlier code would otherwise receive this test's lines.
    void SetUp() override { Tracer::Stop(); }
    // Runs before the fixture's members are destroyed, so the trace is closed while dir still
    // exists.
    void TearDown() override { Tracer::Stop(); }

    std::filesystem::path StartTrace() {
        std::filesystem::path file = dir / "trace.log";
        // A fatal ASSERT cannot be used here, because it returns without a value and this function
        // returns the path.
        EXPECT_TRUE(Tracer::Start(file));
        return file;
    }
    std::vector<std::string> StopAndRead(const std::filesystem::path& file) {
        Tracer::Stop();
        return Files::ReadAllLines(file);
    }

    TestSupport::TempDir dir;
};

TEST_F(TracerTests, ScopesWriteEntryWithArgumentsAndExitWithoutThem) {
    auto file = StartTrace();
    TracerTestSubjects::Slideshow slideshow;
    slideshow.NextSlide(false);
    slideshow.Outer();
    // Exits come in reverse order of entry: Inner closes before Outer, and the Info line stands
    // inside both.
    EXPECT_EQ(StopAndRead(file), (std::vector<std::string>{
                                     "[Entry]   TracerTestSubjects.Slideshow.NextSlide(False)",
                                     "[Exit]    TracerTestSubjects.Slideshow.NextSlide",
                                     "[Entry]   TracerTestSubjects.Slideshow.Outer",
                                     "[Entry]   TracerTestSubjects.Slideshow.Inner(a, 2)",
                                     "[Info]    inside",
                                     "[Exit]    TracerTestSubjects.Slideshow.Inner",
                                     "[Exit]    TracerTestSubjects.Slideshow.Outer",
                                 }));
}

// The Exit line has to be written while the exception unwinds the stack, as no statement after the
// throw runs.
TEST_F(TracerTests, ExceptionLeavingAScopeStillWritesExit) {
    auto file = StartTrace();
    TracerTestSubjects::Slideshow slideshow;
    EXPECT_THROW(slideshow.Throws(42), std::runtime_error);
    EXPECT_EQ(StopAndRead(file), (std::vector<std::string>{
                                     "[Entry]   TracerTestSubjects.Slideshow.Throws(42)",
                                     "[Exit]    TracerTestSubjects.Slideshow.Throws",
                                 }));
}

TEST_F(TracerTests, ArgumentTextForEveryKindOfValue) {
    auto file = StartTrace();
    int calls = 0;
    TracerTestSubjects::Arguments(&calls);
    std::vector<std::string> lines = StopAndRead(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Entry]   TracerTestSubjects.Arguments(True, False, -3, 0.1, 0.1, 1E-05, , text, ScreenLFE, , 7, c, counted)");
    // One call for the Entry line; the Exit line must not ask for the argument's text again.
    EXPECT_EQ(calls, 1);
}

TEST_F(TracerTests, PasswordsAreNeverWritten) {
    auto file = StartTrace();
    TracerTestSubjects::SignIn("user@example.com", "hunter2-secret");
    // The comma operator guarantees that tracing stops before the file is read. The raw text is
    // compared, so the line ends are checked too.
    std::string text = (Tracer::Stop(), Files::ReadAllText(file));
    EXPECT_EQ(text, "[Entry]   TracerTestSubjects.SignIn(user@example.com, ***)\n"
                    "[Exit]    TracerTestSubjects.SignIn\n");
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(TracerTests, NothingIsComputedOrWrittenWhileTracingIsOff) {
    int calls = 0;
    TracerTestSubjects::Arguments(&calls);
    Tracer::LogInfo("{0}", TracerTestSubjects::Counted{&calls});
    Tracer::LogError("{0} {1}", TracerTestSubjects::Counted{&calls}, 1);
    Tracer::LogInfo("plain");
    // Neither the macro nor the two formatted Log calls may turn the argument into text while no
    // trace is open.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(Tracer::IsTracing());
    EXPECT_EQ(Tracer::CurrentFile(), std::nullopt);

    // A scope opened while tracing was off writes no Exit line when tracing starts meanwhile.
    auto file = dir / "late.log";
    {
        Lanternfig::Tracer::Function scope;
        ASSERT_TRUE(Tracer::Start(file));
        // The scope was opened with tracing off and stays without a name after Start.
        EXPECT_EQ(scope.Creator(), "");
    }
    Tracer::LogInfo("{0}", TracerTestSubjects::Counted{&calls});
    // The same kind of call now counts once, which shows that the zero above came from tracing
    // being off.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(StopAndRead(file), (std::vector<std::string>{"[Info]    counted"}));
}

// The bracketed level is padded to ten characters: "[Info]" gets four spaces and "[Error]" three.
// "[LongLevelName]" already has fifteen, so its message follows with no gap.
TEST_F(TracerTests, LevelsLineUpInColumnElevenAndFormatsExpand) {
    auto file = StartTrace();
    // With no arguments the text is not treated as a format, so its braces are kept.
    Tracer::LogInfo("plain {0} is not a format");
    Tracer::LogError("failure");
    // 2.675 is stored as a double slightly below that value, yet 2.68 is expected: rounding must
    // go by the decimal digits. {2,4} right-aligns 7 in four columns.
    Tracer::LogInfo("{0:0.00} dB, {1}, {2,4}|", 2.675, true, 7);
    Tracer::LogError("{0} of {1}", std::string("one"), Vorlen::Channels::ReferenceChannel::TopRearCenter);
    Tracer::Log("Exit", "x");
    Tracer::Log("LongLevelName", "y");
    EXPECT_EQ(StopAndRead(file), (std::vector<std::string>{
                                     "[Info]    plain {0} is not a format",
                                     "[Error]   failure",
                                     "[Info]    2.68 dB, True,    7|",
                                     "[Error]   one of TopRearCenter",
                                     "[Exit]    x",
                                     "[LongLevelName]y",
                                 }));
}

TEST_F(TracerTests, LogExceptionWritesMessageExceptionTextAndStack) {
    auto file = StartTrace();
    try {
        throw std::invalid_argument("bad value");
    } catch (const std::exception& e) {
        Tracer::LogException("While loading", e);
    }
    std::vector<std::string> lines = StopAndRead(file);
    // Stack lines are optional: with just the message and the exception text, the loop below has
    // nothing to check.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[Error]   While loading");
    EXPECT_EQ(lines[1], "bad value");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("   at ", 0), 0u) << lines[i];
    }
}

TEST_F(TracerTests, ConcurrentLinesStayWhole) {
    auto file = StartTrace();
    constexpr int threads = 8;
    constexpr int linesPerThread = 400;
    // Long lines make it more likely that writes which interleave are noticed.
    const std::string payload(300, 'x');
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it; payload may be a reference
        // because the workers are joined before it goes out of scope.
        workers.emplace_back([t, &payload] {
            for (int i = 0; i < linesPerThread; ++i) {
                Tracer::LogInfo("{0} {1} {2}", t, i, payload);
                TracerTestSubjects::Slideshow().NextSlide(i % 2 == 0);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::vector<std::string> lines = StopAndRead(file);
    // Each pass writes three lines (Info, Entry, Exit), so 8 * 400 * 3 = 9600 in all.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * linesPerThread * 3));
    const std::string infoStart = "[Info]    ";
    const std::string infoEnd = " " + payload;
    const std::string entryTrue = "[Entry]   TracerTestSubjects.Slideshow.NextSlide(True)";
    const std::string entryFalse = "[Entry]   TracerTestSubjects.Slideshow.NextSlide(False)";
    const std::string exit = "[Exit]    TracerTestSubjects.Slideshow.NextSlide";
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        if (line.rfind(infoStart, 0) == 0) {
            // "[Info]    <thread> <line> <payload>"
            ASSERT_GT(line.size(), infoStart.size() + infoEnd.size()) << line;
            ASSERT_EQ(line.compare(line.size() - infoEnd.size(), infoEnd.size(), infoEnd), 0) << line;
            std::string numbers = line.substr(infoStart.size(), line.size() - infoStart.size() - infoEnd.size());
            // Thread numbers run from 0 to 7 and so take one character: "3 127" is matched against
            // "# ###".
            ASSERT_TRUE(TestSupport::MatchesPattern(numbers, "# " + std::string(numbers.size() - 2, '#'))) << line;
            seen.insert(numbers);
        } else {
            ASSERT_TRUE(line == entryTrue || line == entryFalse || line == exit) << line;
        }
    }
    // The set drops repeats, so 3200 different pairs mean that no Info line was lost or written
    // twice in place of another.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(threads * linesPerThread));
}

TEST_F(TracerTests, StoppingWhileThreadsTraceLosesLinesButTearsNone) {
    auto file = StartTrace();
    std::atomic<bool> running{true};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&running] {
            while (running.load()) {
                TracerTestSubjects::Slideshow().NextSlide(true);
            }
        });
    }
    // Wait until the workers have written something, then stop under their feet.
    while (std::filesystem::file_size(file) < 20000) {
        std::this_thread::yield();
    }
    // The workers are still looping here, so scopes are open or being opened as the trace closes.
    // The flag is cleared only afterwards, and must be before the joins, or they would never
    // return.
    Tracer::Stop();
    running = false;
    for (auto& worker : workers) {
        worker.join();
    }
    std::string text = Files::ReadAllText(file);
    ASSERT_FALSE(text.empty());
    // A final newline shows that the last line was written in full. Entry and Exit lines are not
    // counted against each other, since a scope open at the stop can lose its Exit.
    EXPECT_EQ(text.back(), '\n');
    for (const std::string& line : Files::SplitLines(text)) {
        ASSERT_TRUE(line == "[Entry]   TracerTestSubjects.Slideshow.NextSlide(True)" ||
                    line == "[Exit]    TracerTestSubjects.Slideshow.NextSlide")
            << line;
    }
}

TEST_F(TracerTests, EnablingOpensATimeStampedFileInTheDataDirectory) {
    Lanternfig::Persistence::DataDirectory::SetOverride(dir.path());
    Lanternfig::Tracer component;
    ASSERT_TRUE(component.OnEnable());
    // Kept in a copy, because CurrentFile is empty when no trace is open and the path is needed
    // after OnDisable.
    std::optional<std::filesystem::path> file = Tracer::CurrentFile();
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->parent_path(), dir.path());
    EXPECT_TRUE(TestSupport::MatchesPattern(file->filename().string(), "execution_####-##-##-##-##-##.log")) << *file;
    Tracer::LogInfo("one");
    component.OnDisable();
    EXPECT_FALSE(Tracer::IsTracing());
    EXPECT_EQ(Files::ReadAllText(*file), "[Info]    one\n");

    // Enabling again with the same name starts the file from scratch.
    component.fileName = "fixed.log";
    Files::WriteAllText(dir / "fixed.log", "old content that is longer than the new\n");
    ASSERT_TRUE(component.OnEnable());
    Tracer::LogInfo("two");
    component.OnDisable();
    EXPECT_EQ(Files::ReadAllText(dir / "fixed.log"), "[Info]    two\n");

    // A data directory that cannot hold files leaves tracing off.
    Files::WriteAllText(dir / "blocker", "");
    // "blocker" is an ordinary file, so no directory can exist beneath it.
    Lanternfig::Persistence::DataDirectory::SetOverride(dir / "blocker" / "sub");
    EXPECT_FALSE(component.OnEnable());
    EXPECT_FALSE(Tracer::IsTracing());
    // The override outlives this test unless it is cleared, and would point later code at the
    // temporary directory.
    Lanternfig::Persistence::DataDirectory::SetOverride(std::nullopt);
}

TEST(TracerNamingTests, FileNamePatternTakesTheLocalTime) {
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so 124 and 0 must come out as 2024 and 01,
    // with each short field padded to two digits.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 3;
    time.tm_sec = 7;
    EXPECT_EQ(Tracer::FileNameFor("execution_{0}.log", time), "execution_2024-01-05-09-03-07.log");
    EXPECT_EQ(Tracer::FileNameFor("trace.log", time), "trace.log");
}

TEST(TracerNamingTests, CreatorNamesFromCompilerSignatures) {
    // The return type, parameters and anything after them are dropped and :: becomes a dot. The
    // hard cases are spaces and commas inside template brackets (Ns::Make), the parentheses that
    // belong to operator(), the space in "operator bool", a lambda, which takes the name of its
    // enclosing function, and an anonymous namespace, which vanishes.
    const std::pair<const char*, const char*> cases[] = {
        {"void Lanternfig::UI::Slideshow::NextSlide(bool)", "Lanternfig.UI.Slideshow.NextSlide"},
        {"A::B::C::C()", "A.B.C.C"},
        {"A::B::C::~C()", "A.B.C.~C"},
        {"void A::B::C::F(bool) const", "A.B.C.F"},
        {"static std::vector<std::__cxx11::basic_string<char> > A::B::C::G(int, void (*)(int))", "A.B.C.G"},
        {"T A::B::C::H(T) [with T = int]", "A.B.C.H"},
        {"bool A::B::C::operator==(const A::B::C&) const", "A.B.C.operator=="},
        {"void A::B::C::operator()(int)", "A.B.C.operator()"},
        {"A::B::C::operator bool() const", "A.B.C.operator bool"},
        {"A::B::C::L()::<lambda(int)>", "A.B.C.L"},
        {"void A::B::D<T>::F() [with T = std::vector<int>]", "A.B.D<T>.F"},
        {"std::map<int, std::pair<int, int> > Ns::Make(const std::map<int, int>&) noexcept", "Ns.Make"},
        {"void {anonymous}::Anon()", "Anon"},
        {"int main()", "main"},
    };
    for (const auto& [signature, expected] : cases) {
        EXPECT_EQ(Tracer::CreatorName(signature), expected) << signature;
    }
    // Tries a signature from the compiler in use: the TEST macro makes a class named from suite
    // and test, whose TestBody is this function.
    EXPECT_EQ(Tracer::CreatorName(std::source_location::current().function_name()),
              "TracerNamingTests_CreatorNamesFromCompilerSignatures_Test.TestBody");
}

} // namespace
