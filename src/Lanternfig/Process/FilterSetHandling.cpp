/*
 * Adds progress texts and traces to the filter set creator. Setup installs handlers for the three
 * events of the base class, and the Export overloads pass the work on to the base with the active
 * locale. Only the text export calls Setup itself, so a caller of the file exports has to run
 * Setup first for the texts to reach its sink. The handlers hold a reference to that sink and a
 * view of the room curves, and both must stay alive while events can fire.
 */
#include "Lanternfig/Process/FilterSetHandling.h"

#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Tracer.h"
#include "Vorlen/Utilities/NumberText.h"

namespace Lanternfig::Process {

namespace {

using Vorlen::Utilities::NumberText::Compose;

// How the fitting settings show in a trace: the type of the object, or nothing when absent.
std::string GenericText(const Vorlen::Roomcal::Equalization::PeakingEqualizer* generic) {
    return generic ? "Vorlen.Roomcal.Equalization.PeakingEqualizer" : "";
}

// The measurement as a trace shows it: the element type and the channel count.
std::string CurvesText(std::span<const TargetCurveGenerator> roomCurves) {
    // Six channels give "Lanternfig.TargetCurveGenerator[6]".
    return "Lanternfig.TargetCurveGenerator[" +
           Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(roomCurves.size())) + "]";
}

constexpr const char* progressText = "Lanternfig.Process.IProgressSink";

} // namespace

std::string ToString(FilterGenerationMode mode) {
    switch (mode) {
    case FilterGenerationMode::PerChannel: return "PerChannel";
    case FilterGenerationMode::Global: return "Global";
    case FilterGenerationMode::UnifiedSoundField: return "UnifiedSoundField";
    }
    // Reached only by a value outside the enumeration, which is traced as its number: 7 gives "7".
    return Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(mode));
}

FilterSetHandling::FilterSetHandling(std::span<const TargetCurveGenerator> roomCurves, bool saved, bool forceAllTargets)
    : FilterSetCreator(roomCurves, saved, forceAllTargets) {
    LANTERNFIG_TRACE(CurvesText(roomCurves), saved, forceAllTargets);
}

void FilterSetHandling::Setup(const TargetDevice& target, FilterGenerationMode mode, IProgressSink& progress) {
    LANTERNFIG_TRACE(target, mode, progressText);
    const Language::Locale& locale = Language::Locale::Active();
    progress.SetProgressText(locale.GeneratingTargets());
    std::span<const TargetCurveGenerator> curves = RoomCurves();
    int count = static_cast<int>(curves.size());
    // Captures the span by value, since the local variable is gone when Setup returns. The copy is
    // only a pointer and a length, so the generators themselves are not kept alive by it.
    auto displayName = [curves](int channel) {
        return Models::Layout::GetDisplayName(curves[static_cast<std::size_t>(channel)].Channel(), channel,
                                              Language::Locale::Active());
    };
    // The locale is looked up at each event instead of being captured, so the text follows the
    // language active at that moment. Channels arrive counted from zero and are shown from one:
    // channel 1 of 6 reads as 2 of 6.
    OnChannelFilteringStarted = [&progress, displayName, count](int channel, int) {
        const Language::Locale& active = Language::Locale::Active();
        progress.SetProgressText(Compose(active.FilteringChannel(), channel + 1, count, displayName(channel)));
    };
    // In this case the result is a single curve for the whole system, so naming it after the first
    // channel would mislead; the alignment text uses the global target's name instead.
    bool oneCurve = target.selfCalibrating && mode == FilterGenerationMode::Global;
    OnChannelAlignmentStarted = [&progress, displayName, count, oneCurve](int channel, int) {
        const Language::Locale& active = Language::Locale::Active();
        std::string name = oneCurve ? active.GlobalTarget() : displayName(channel);
        progress.SetProgressText(Compose(active.AligningChannel(), channel + 1, count, name));
    };
    OnFinalizing = [&progress] { progress.SetProgressText(Language::Locale::Active().WritingFiles()); };
}

std::string FilterSetHandling::Export(const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                                      const PeakingEqualizer* generic, IProgressSink& progress) {
    LANTERNFIG_TRACE(target, mode, allowedPeak, GenericText(generic), progressText);
    Setup(target, mode, progress);
    // The handlers are in place by now, replacing those of an earlier Setup, so this export's
    // events go to the sink passed in here.
    return FilterSetCreator::Export(target, mode, allowedPeak, generic, Language::Locale::Active(), false);
}

void FilterSetHandling::Export(const std::filesystem::path& path, const TargetDevice& target, FilterGenerationMode mode,
                               double allowedPeak, const PeakingEqualizer* generic, IProgressSink& progress) {
    LANTERNFIG_TRACE(path, target, mode, allowedPeak, GenericText(generic), progressText);
    (void)progress;
    // Events raised in here go to the sink of the last Setup, even when a different one is passed
    // to this call.
    FilterSetCreator::Export(path, target, mode, allowedPeak, generic, Language::Locale::Active(), false);
}

void FilterSetHandling::Export(const std::filesystem::path& path, Vorlen::Format::FilterSet::ExportSink& sink,
                               const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                               const PeakingEqualizer* generic, IProgressSink& progress) {
    LANTERNFIG_TRACE(path, target, mode, allowedPeak, GenericText(generic), progressText);
    (void)progress;
    FilterSetCreator::Export(path, sink, target, mode, allowedPeak, generic, Language::Locale::Active(), false);
}

} // namespace Lanternfig::Process
