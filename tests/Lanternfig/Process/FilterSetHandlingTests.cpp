// The application's exports: progress texts, the sorted export list and the target names.
#include "Lanternfig/Process/FilterSetHandling.h"

#include "Lanternfig/Process/FilterSetTargetToString.h"
#include "Lanternfig/Process/SortedTargetDeviceList.h"
#include "Lanternfig/Tracer.h"
#include "Support/SimulatedGenerators.h"
#include "Support/TempDir.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Utilities/Culture.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using Lanternfig::TargetDevice;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterSetHandling;
using Lanternfig::Process::FilterSetTargetToString;
using Lanternfig::Process::IProgressSink;
using Lanternfig::Process::LanternfigTarget;
using Lanternfig::Process::SortedTargetDeviceList;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Utilities::Culture;
using namespace TestSupport;

using T = FilterSetTarget;
using L = LanternfigTarget;

// Keeps the texts in the order they arrive. The lock covers reports from several threads; the
// tests read the list without it, after the export has returned.
struct RecordingSink : IProgressSink {
    std::mutex mutex;
    std::vector<std::string> texts;
    void SetProgressText(std::string text) override {
        std::lock_guard lock(mutex);
        texts.push_back(std::move(text));
    }
};

// The order matters: the handler's channel indexes 0, 1 and 2 stand for these entries, and the
// expected texts number them 1 to 3.
const std::vector<ReferenceChannel> twoOne = {ReferenceChannel::FrontLeft, ReferenceChannel::FrontRight,
                                              ReferenceChannel::ScreenLFE};

TEST(FilterSetHandlingTest, ReportsEachChannelWithItsDisplayName) {
    auto curves = ProcessedLocally(twoOne);
    FilterSetHandling handling(curves, false, false);
    RecordingSink sink;
    std::string text = handling.Export({T::YPAO, L::None, false, true}, FilterGenerationMode::PerChannel, 6, nullptr, sink);
    // The whole sequence is compared, so order counts: all channels are filtered before the first
    // is aligned, and writing is reported once at the end.
    EXPECT_EQ(sink.texts, (std::vector<std::string>{
                              "Generating target room curves...",
                              "Generating Filters for Channel 1 of 3 (Front Left)...",
                              "Generating Filters for Channel 2 of 3 (Front Right)...",
                              "Generating Filters for Channel 3 of 3 (LFE)...",
                              "Aligning Channel 1 of 3 (Front Left)...",
                              "Aligning Channel 2 of 3 (Front Right)...",
                              "Aligning Channel 3 of 3 (LFE)...",
                              "Writing files...",
                          }));
    // The manual text names every channel.
    for (const char* name : {"Front Left", "Front Right", "LFE"}) {
        // The name is printed on failure, since the loop would otherwise not show which channel is
        // absent.
        EXPECT_NE(text.find(name), std::string::npos) << name;
    }
    // The text is the creator's own, prepared on one thread.
    EXPECT_EQ(text, handling.FilterSetCreator::Export({T::YPAO, L::None, false, true}, FilterGenerationMode::PerChannel,
                                                      6, nullptr, Lanternfig::Language::Locale::Active()));
}

TEST(FilterSetHandlingTest, OneCurveForTheWholeSystemIsTheGlobalTarget) {
    auto curves = ProcessedLocally(twoOne);
    FilterSetHandling handling(curves, false, false);
    RecordingSink sink;
    // Setup alone prepares the reporting, so the callback can be called directly without running
    // an export.
    handling.Setup({T::DiracLive, L::None, true}, FilterGenerationMode::Global, sink);
    // The call passes a total of 1, but the expected text says "of 3". The number shown comes from
    // the measured channels, not from this argument.
    handling.OnChannelAlignmentStarted(0, 1);
    // A second Setup replaces the first: without Global mode, index 2 is again reported by its
    // channel name, LFE.
    handling.Setup({T::DiracLive, L::None, true}, FilterGenerationMode::PerChannel, sink);
    handling.OnChannelAlignmentStarted(2, 3);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Generating target room curves...",
                                                    "Aligning Channel 1 of 3 (Global Target)...",
                                                    "Generating target room curves...",
                                                    "Aligning Channel 3 of 3 (LFE)..."}));
}

TEST(FilterSetHandlingTest, FileExportsReportAsTheLastSetupArranged) {
    auto curves = ProcessedLocally(twoOne);
    FilterSetHandling handling(curves, false, false);
    TempDir folder;
    RecordingSink unused;
    // This overload takes a sink but doesn't report to it. As no Setup came before, nothing is
    // reported anywhere.
    handling.Export(folder / "Room.txt", {T::Generic, L::None, false}, FilterGenerationMode::Global, 6, nullptr,
                    unused);
    EXPECT_TRUE(unused.texts.empty());
    // The given path is a pattern: the channel name is inserted before the extension.
    EXPECT_TRUE(std::filesystem::exists(folder / "Room Front Left.txt"));

    RecordingSink sink;
    // From here on reports go to the sink of this Setup, even though the next export is handed a
    // different one.
    handling.Setup({T::Generic, L::None, false}, FilterGenerationMode::Global, sink);
    handling.Export(folder / "Room.txt", {T::Generic, L::None, false}, FilterGenerationMode::Global, 6, nullptr,
                    unused);
    // Eight texts: one for the target curves, three for filters, three for alignment and one for
    // writing. The assertion also keeps the next line from reading the end of an empty list.
    ASSERT_EQ(sink.texts.size(), 8u);
    EXPECT_EQ(sink.texts.back(), "Writing files...");
    EXPECT_TRUE(unused.texts.empty());
}

TEST(FilterSetHandlingTest, ExportsAreTracedWithTheirArguments) {
    TempDir folder;
    auto curves = ProcessedLocally(twoOne);
    RecordingSink sink;
    // Tracing starts before the handler is created because the constructor call is one of the
    // entries looked for below.
    ASSERT_TRUE(Lanternfig::Tracer::Start(folder / "trace.log"));
    FilterSetHandling handling(curves, false, true);
    handling.Export({T::YPAOLite, L::None, false, true}, FilterGenerationMode::UnifiedSoundField, 4.5, nullptr, sink);
    // The log is read only after tracing has stopped, so the exit entry of the export has been
    // written by then.
    Lanternfig::Tracer::Stop();
    std::string trace = Vorlen::Utilities::Files::ReadAllText(folder / "trace.log");
    // Shows how arguments are written: the device as a number, the application target by name,
    // flags capitalised, and the null settings pointer as nothing between two commas.
    EXPECT_NE(trace.find("Lanternfig.Process.FilterSetHandling.Export(TargetDevice(24, None, False, True), "
                         "UnifiedSoundField, 4.5, , Lanternfig.Process.IProgressSink)"),
              std::string::npos)
        << trace;
    // The test never calls Setup, so this entry shows that the export with a sink does so itself.
    EXPECT_NE(trace.find("Lanternfig.Process.FilterSetHandling.Setup(TargetDevice(24, None, False, True), "
                         "UnifiedSoundField"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("[Exit]    Lanternfig.Process.FilterSetHandling.Export"), std::string::npos) << trace;
    // A list is traced as its element type and length, here 3, instead of its contents.
    EXPECT_NE(trace.find("Lanternfig.Process.FilterSetHandling.FilterSetHandling(Lanternfig.TargetCurveGenerator[3], "
                         "False, True)"),
              std::string::npos)
        << trace;
}

// Restores the culture the other tests expect.
struct CurrentCulture {
    // Lives for one turn of the loop that uses it, and the destructor also runs when a test is
    // left early.
    explicit CurrentCulture(const Culture& culture) { Culture::SetCurrent(culture); }
    ~CurrentCulture() { Culture::ResetCurrent(); }
};

// Keeps the order of the list, so comparing the result checks the sorting as well as the names.
std::vector<std::string> NamesOf(const SortedTargetDeviceList& list) {
    std::vector<std::string> names;
    for (const auto& [name, target] : list.Targets()) {
        names.push_back(name);
    }
    return names;
}

TEST(SortedTargetDeviceListTest, EnglishNamesInTheirListOrder) {
    const std::vector<std::string> all = {
        "10-band",
        "31-band",
        "AU N-Band EQ",
        "Behringer NX series",
        "CamillaDSP",
        "Convolution WAV",
        "Dirac Live",
        "Dirac Live Bass Control",
        "Dirac Live Bass Control (DDRC-88A)",
        "Emotiva",
        "Equalizer APO",
        "Generic",
        "Lanternfig Measurement",
        "Measurement Data (REW Compatible)",
        "MiniDSP 2x4 Adv. (full)",
        "MiniDSP 2x4 Adv. (half)",
        "MiniDSP 2x4 HD (full)",
        "MiniDSP 2x4 HD (half)",
        "MiniDSP DDRC-88A",
        "Monolith HTP-1",
        "MultEQ-X (Curves)",
        "MultEQ-X (EQ)",
        "Speaker Response (REW Compatible)",
        "StormAudio",
        "Trinnov",
        "YPAO (GEQ)",
        "YPAO (PEQ)",
    };
    auto curves = ProcessedLocally(twoOne);
    // The same expected list serves both cultures: neither the names nor their order may follow
    // the current one.
    for (const Culture& culture : {Culture::Invariant(), Culture::FromLocaleName("de_DE.UTF-8")}) {
        CurrentCulture current(culture);
        FilterSetHandling saved(curves, true, false);
        SortedTargetDeviceList list(saved);
        // Equality with the full list means that a target added or removed without updating the
        // names above fails here.
        EXPECT_EQ(NamesOf(list), all);
        // Each name stands for its own target.
        for (const auto& [name, target] : list.Targets()) {
            // Converting the target back must give the name it is listed under, so a correct set
            // of names attached to the wrong targets would still fail.
            EXPECT_EQ(FilterSetTargetToString::Convert(target.device, target.lfTarget), name);
        }
        // One uncalibrated channel is enough to shorten the list. It has to be set before the next
        // handler is created from these curves.
        curves[0].SetCalibrated(false);
        FilterSetHandling uncalibrated(curves, false, false);
        EXPECT_EQ(NamesOf(SortedTargetDeviceList(uncalibrated)),
                  (std::vector<std::string>{"Dirac Live", "Dirac Live Bass Control", "Dirac Live Bass Control (DDRC-88A)",
                                            "Measurement Data (REW Compatible)", "Speaker Response (REW Compatible)"}));
        // The curves are shared by both turns of the loop, and the full list expected at the start
        // of the next one needs them calibrated.
        curves[0].SetCalibrated(true);
    }
}

TEST(FilterSetTargetToStringTest, TargetsNeverOfferedHaveNoName) {
    // The last value lies outside the named targets, so unknown numbers must throw just like known
    // targets that are never offered.
    for (T target : {T::GenericEqualizer, T::EqualizerAPO_FIR, T::EqualizerAPO_IIR, T::MonolithHTP1, T::MultEQX,
                     static_cast<T>(99)}) {
        EXPECT_THROW(FilterSetTargetToString::Convert(target, L::None), Vorlen::NotImplementedError)
            << static_cast<int>(target);
    }
    // The application target decides before the format family.
    EXPECT_EQ(FilterSetTargetToString::Convert(T::MultEQX, L::LFM), "Lanternfig Measurement");
    // The name depends on the pair. The HTP-1 is reached through StormAudio with its own
    // application target, while the format of the same name throws above when it has none.
    EXPECT_EQ(FilterSetTargetToString::Convert(T::StormAudio, L::MonolithHTP1), "Monolith HTP-1");
}

} // namespace
