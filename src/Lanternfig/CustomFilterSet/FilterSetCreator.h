#pragma once
// Turns a processed measurement into the finished filter set of one export target: the list of
// targets the measurement can go to, the set of the chosen target, one correction curve per
// channel by the filter generation mode, and each curve converted into the target's form (fitted
// peaking filters, fixed-band gains, an FIR impulse response or a reduced curve). Levels, delays
// and polarity are never set: an exported set carries only the equalisation.
//
// The creator shares the caller's generators and never changes them; every export builds a new
// set, so one creator may export any number of times (one export at a time).
#include "Lanternfig/CustomFilterSet/FitCache.h"
#include "Lanternfig/Language/ILocale.h"
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Lanternfig/TargetCurveGenerator.h"
#include "Lanternfig/TargetDevice.h"
#include "Vorlen/Format/FilterSet/FilterSet.h"
#include "Vorlen/Format/FilterSet/Headroom.h"
#include "Vorlen/Roomcal/Equalization/Equalizer.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Lanternfig::CustomFilterSet {

// An event about one channel: its zero-based index and the channel count.
using ChannelAction = std::function<void(int channel, int channels)>;

class FilterSetCreator {
public:
    using Equalizer = Vorlen::Roomcal::Equalization::Equalizer;
    using FilterSet = Vorlen::Format::FilterSet::FilterSet;
    using PeakingEqualizer = Vorlen::Roomcal::Equalization::PeakingEqualizer;
    using FilterGenerationMode = Process::FilterGenerationMode;

    // The library's default sample rate, used for every set the creator makes (the MiniDSP 2x4
    // sets run at their own).
    static constexpr int SampleRate = 48000;
    // Length of the FIR impulse responses, samples.
    static constexpr int ConvolutionLength = 65536;
    // Bands a correction curve is reduced to for the Dirac Live sets and for every other curve set.
    static constexpr int DiracBands = 40;
    static constexpr int CurveBands = 120;

    // `roomCurves`: one processed generator per measured channel, in layout order; they are shared
    // with the caller and must outlive the creator. `saved`: the measurement is stored in a file
    // (offers the measurement-file target). `forceAllTargets`: offer the correction targets even
    // when the first channel was measured without a calibration.
    FilterSetCreator(std::span<const TargetCurveGenerator> roomCurves, bool saved, bool forceAllTargets);
    virtual ~FilterSetCreator() = default;

    std::span<const TargetCurveGenerator> RoomCurves() const { return roomCurves; }
    // The targets this measurement can be exported to, in the fixed order of the export list.
    const std::vector<TargetDevice>& Targets() const { return targets; }

    // Raised before a channel's correction curve is computed; may be empty.
    ChannelAction OnChannelFilteringStarted;
    // Raised before a channel's curve is converted into the set; may be empty.
    ChannelAction OnChannelAlignmentStarted;
    // Raised when every channel is in the set, before it is written; may be empty.
    std::function<void()> OnFinalizing;

    // Whether Prepare writes the headroom a correction needs into the formats that have a place
    // for it (Vorlen::Format::FilterSet::Headroom: the same level of minus the headroom on every
    // channel). Off by default: the files are then as their formats specify them.
    bool WriteHeadroom() const { return writeHeadroom; }
    void SetWriteHeadroom(bool value) { writeHeadroom = value; }
    // The headroom of the correction the last Prepare made, per channel and overall, whether or
    // not it was written; absent before the first Prepare and after one for a self-calibrating or
    // an analysis target (their curves are not corrections). Read it once the export is done, on
    // the thread that waited for it.
    const std::optional<Vorlen::Format::FilterSet::HeadroomReport>& LastHeadroom() const { return lastHeadroom; }

    // Prepare, then the set's summary text; a target whose set is not an IIR set raises
    // InvalidOperationError (after preparing).
    std::string Export(const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                       const PeakingEqualizer* generic, const Language::ILocale& language, bool parallel = false,
                       int workers = 0);
    // Prepare, then the set writes its main file at `path` and its companions beside it.
    void Export(const std::filesystem::path& path, const TargetDevice& target, FilterGenerationMode mode,
                double allowedPeak, const PeakingEqualizer* generic, const Language::ILocale& language,
                bool parallel = false, int workers = 0);
    // The same through `sink` (for instance into memory).
    void Export(const std::filesystem::path& path, Vorlen::Format::FilterSet::ExportSink& sink, const TargetDevice& target,
                FilterGenerationMode mode, double allowedPeak, const PeakingEqualizer* generic,
                const Language::ILocale& language, bool parallel = false, int workers = 0);

    // The summary text of a prepared set; a set that is not an IIR set raises
    // InvalidOperationError.
    static std::string ExportText(FilterSet& set);

    // The finished set of `target`. `allowedPeak`: the largest boost, dB, a correction curve may
    // keep. `generic`: for the generic peaking-EQ export only, the user's fitting settings (gain
    // limits, gain precision, start Q, and its source curve's band count as the number of filters);
    // null otherwise. With `parallel` the channels run on `workers` threads (0: one per core), one
    // channel per task; the result is identical to the sequential one, and the events are then
    // raised from those threads.
    std::unique_ptr<FilterSet> Prepare(const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                                       const PeakingEqualizer* generic, const Language::ILocale& language,
                                       bool parallel = false, int workers = 0);

    // One Prepare in its steps, for a scheduler that runs the channels of several exports on
    // worker threads at once: Filter(i) for every channel i < Channels(), then Combine(), then
    // Align(i) for every channel, then Finish(), which returns the set Prepare would. Filter(i) and
    // Align(i) of different channels may run at once; the other steps run alone. The events are
    // raised as Prepare raises them. With `fits`, peaking fits are shared through it with the
    // other exports that use it (the filters are the same either way).
    class Preparation {
    public:
        Preparation(FilterSetCreator& creator, const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                    const PeakingEqualizer* generic, const Language::ILocale& language, FitCache* fits = nullptr);
        // Channels of the Filter and Align steps: 0 when the whole system gets one curve (a
        // self-calibrating target in Global mode, whose one channel Combine makes).
        int Channels() const;
        void Filter(int channel);
        void Combine();
        void Align(int channel);
        // Measures the correction's headroom (and writes it where the creator is set to) before
        // the set is handed over.
        std::unique_ptr<FilterSet> Finish();
        // The headroom Finish measured; absent for targets whose curves are not corrections.
        const std::optional<Vorlen::Format::FilterSet::HeadroomReport>& MeasuredHeadroom() const { return headroom; }

    private:
        FilterSetCreator& creator;
        TargetDevice target;
        FilterGenerationMode mode;
        double allowedPeak;
        const PeakingEqualizer* generic;
        const Language::ILocale& language;
        FitCache* fits;
        std::unique_ptr<FilterSet> set;
        Equalizer roomAverage;
        bool global;
        std::vector<Equalizer> filters;
        std::optional<Vorlen::Format::FilterSet::HeadroomReport> headroom;
    };

    // The empty set of `target`: the application targets make their own sets (the measurement
    // file target has none and raises std::out_of_range on "target"); any other target gets the
    // factory's set at the channels of the measurement, or at one Unknown channel for a
    // self-calibrating target in Global mode.
    std::unique_ptr<FilterSet> CreateFilterSet(const TargetDevice& target, FilterGenerationMode mode,
                                               const Language::ILocale& language) const;

    // The curve of one channel by the mode, post-processed with `maxBoost` (see
    // FilterGenerationModeExtensions::GetChannelCurve).
    Equalizer GetFilter(const TargetDevice& target, int channel, FilterGenerationMode mode, const Equalizer& roomAverage,
                        double maxBoost) const;

    // Converts `filter` into the form of the set and stores it in channel `channel` under
    // `chName`, by the set's family: fixed bands, FIR impulse, fitted peaking filters, or the curve
    // itself reduced in band count (in place: the curve passed is the one stored). Fixed bands
    // and fitted filters are then kept within the largest boost of `filter` in their summed
    // response as the target realises it (Vorlen::Roomcal::Equalization::BoostLimiter, over
    // 10 Hz - 20 kHz). Any other family raises NotImplementedError.
    static void ApplyChannelEQ(FilterSet& filterSet, const PeakingEqualizer* generic, int channel, Equalizer filter,
                               const std::optional<std::string>& chName);
    // The same with the peaking fits shared through `fits` (when not null).
    static void ApplyChannelEQ(FilterSet& filterSet, const PeakingEqualizer* generic, int channel, Equalizer filter,
                               const std::optional<std::string>& chName, FitCache* fits);

private:
    std::span<const TargetCurveGenerator> roomCurves;
    std::vector<TargetDevice> targets;
    bool writeHeadroom = false;
    std::optional<Vorlen::Format::FilterSet::HeadroomReport> lastHeadroom;
};

} // namespace Lanternfig::CustomFilterSet
