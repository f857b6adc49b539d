#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"

#include "Lanternfig/CustomFilterSet/MeasurementDataFilterSet.h"
#include "Lanternfig/CustomFilterSet/SpeakerResponseFilterSet.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/UnifiedSoundField.h"
#include "Vorlen/Errors.h"
#include "Vorlen/Format/FilterSet/DiracLiveFilterSet.h"
#include "Vorlen/Format/FilterSet/EqualizerFilterSet.h"
#include "Vorlen/Format/FilterSet/FIRFilterSet.h"
#include "Vorlen/Format/FilterSet/IIRFilterSet.h"
#include "Vorlen/Format/FilterSet/MultibandPEQFilterSet.h"
#include "Vorlen/Format/FilterSet/StormAudioFilterSet.h"
#include "Vorlen/Format/FilterSet/AUNBandEQ.h"
#include "Vorlen/Roomcal/Equalization/BoostLimiter.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>

namespace Lanternfig::CustomFilterSet {

using Process::FilterGenerationMode;
using Process::FilterGenerationModeExtensions;
using Process::LanternfigTarget;
using Vorlen::Channels::ReferenceChannel;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Format::FilterSet::IIRFilterSet;
using Vorlen::Format::FilterSet::MultibandPEQFilterSet;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
namespace EQGenerator = Vorlen::Roomcal::Equalization::EQGenerator;

namespace {

// Runs work(0) ... work(count - 1): in order on this thread, or with `parallel` on worker threads
// that take the next channel as they finish one. Every channel runs even when another fails; the
// error of the lowest failing channel is then raised, so a parallel run fails as a sequential one
// would.
template <class Work>
void ForEachChannel(int count, bool parallel, int workers, Work&& work) {
    if (!parallel || count <= 1) {
        for (int i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    if (workers <= 0) {
        workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    workers = std::min(workers, count);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                errors[static_cast<std::size_t>(i)] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers - 1));
    try {
        for (int t = 1; t < workers; ++t) {
            threads.emplace_back(worker);
        }
    } catch (...) {
        // No more threads to be had: the ones started and this one share the channels.
    }
    worker();
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

// Whether the target receives correction filters (not target curves, nor the analysis curves).
bool IsCorrection(const TargetDevice& target) {
    switch (target.lfTarget) {
    case LanternfigTarget::MeasurementData:
    case LanternfigTarget::SpeakerResponse:
    case LanternfigTarget::LFM: return false;
    default: return !target.selfCalibrating;
    }
}

void Raise(const ChannelAction& action, int channel, int channels) {
    if (action) {
        action(channel, channels);
    }
}

// Fixed bands of the 10-band graphic EQ: one per octave from 31.25 Hz.
std::unique_ptr<MultibandPEQFilterSet> Multiband10Set(int channels) {
    auto set = std::make_unique<MultibandPEQFilterSet>(channels, FilterSetCreator::SampleRate, 31.25, 1, 10, true);
    set->SetLFEBands(10);
    return set;
}

// Trinnov's graphic EQ: third-octave bands from 10 Hz, the rounded frequencies moved to the
// nominal ones the processor shows.
std::unique_ptr<MultibandPEQFilterSet> TrinnovSet(int channels) {
    auto set = std::make_unique<MultibandPEQFilterSet>(channels, FilterSetCreator::SampleRate, 10, 3, 34, true);
    set->SetLFEBands(34);
    set->SetFreqOverrides(std::vector<Vorlen::Format::FilterSet::FrequencyOverride>{
        {13, 12},     {32, 31},     {40, 39},     {63, 62},     {80, 79},     {100, 99},
        {130, 120},   {320, 310},   {510, 500},   {640, 630},   {810, 790},   {2600, 2500},
        {4100, 4000}, {5100, 5000}, {6500, 6300}, {8100, 7900},
    });
    return set;
}

// The band over which a fitted set's summed response is kept within the boost its correction
// allows: the working grid's (wider than any correction curve), so that no boost escapes past the
// ends of a curve either.
constexpr double WatchedFrom = 10;
constexpr double WatchedTo = 20000;

// The largest boost a correction curve asks for (0 dB for a curve that only cuts): post-processing
// has already capped the curve at the allowed boost, so a set that stays within this stays within
// the allowed boost too.
double LargestBoost(const Equalizer& curve) {
    double largest = 0;
    for (const auto& band : curve.Bands()) {
        largest = std::max(largest, band.Gain);
    }
    return largest;
}

// Lowers the fitted filters' boosts until their summed response, as the set's target realises the
// filters, stays within the curve's largest boost (BoostLimiter); a fit within it is kept as it is.
void LimitSummedBoost(std::vector<Vorlen::Filters::PeakingEQ>& filters, bool writesCoefficients, const Equalizer& curve,
                      double gainPrecision, double minGain) {
    using Vorlen::Roomcal::Equalization::BoostLimiter;
    BoostLimiter(WatchedFrom, WatchedTo,
                 writesCoefficients ? BoostLimiter::Realisation::Coefficients : BoostLimiter::Realisation::Design)
        .Apply(filters, LargestBoost(curve), gainPrecision, minGain);
}

// What the free fit of a channel of `set` reads besides the curve: the user's settings for the
// generic export, the set's limits otherwise.
FitCache::PeakingSettings PeakingSettingsOf(const IIRFilterSet& set, const PeakingEqualizer* generic) {
    static const PeakingEqualizer defaults{Equalizer()};
    FitCache::PeakingSettings settings;
    settings.sampleRate = set.SampleRate();
    settings.writesCoefficients = set.WritesCoefficients();
    settings.startQ = defaults.StartQ;
    settings.iterations = defaults.Iterations;
    if (generic) {
        settings.maxGain = generic->MaxGain;
        settings.minGain = generic->MinGain;
        settings.gainPrecision = generic->GainPrecision;
        settings.startQ = generic->StartQ;
        settings.bands = generic->Bands();
    } else {
        settings.minGain = set.MinGain();
        settings.maxGain = set.MaxGain();
        settings.gainPrecision = set.GainPrecision();
        if (dynamic_cast<const Vorlen::Format::FilterSet::AUNBandEQ*>(&set)) {
            settings.startQ = 25;
            settings.iterations = 7;
        }
        settings.bands = set.Bands();
        settings.holdAboveMeasured = true;
    }
    return settings;
}

// The peaking filters of a free-band IIR set for one channel's curve, sorted by frequency.
FitCache::Filters FitPeakingFilters(const FitCache::PeakingSettings& settings, const Equalizer& filter) {
    // Fine detail where the room modes are, the broad shape above: narrow fitted filters in the
    // treble would chase what moves with every head position.
    Equalizer fine = filter.Clone();
    fine.Smooth(1.0 / 12);
    Equalizer coarse = filter.Clone();
    coarse.Smooth(1.0 / 3);
    Equalizer target = EQGenerator::Fade(fine, coarse, 250, 2);
    double lastMeasured = target.Bands().empty() ? 0.0 : target.Bands().back().Frequency;

    PeakingEqualizer p(std::move(target));
    p.MaxGain = settings.maxGain;
    p.MinGain = settings.minGain;
    p.GainPrecision = settings.gainPrecision;
    p.StartQ = settings.startQ;
    p.Iterations = settings.iterations;
    std::vector<Vorlen::Filters::PeakingEQ> filters = p.GetPeakingEQ(settings.sampleRate, settings.bands);
    if (settings.holdAboveMeasured) {
        // Above the measured range the fit has nothing to follow: such a filter repeats the gain
        // of the one before it instead of inventing a correction.
        for (std::size_t i = 1; i < filters.size(); ++i) {
            if (filters[i].CenterFreq() > lastMeasured) {
                filters[i].SetGain(filters[i - 1].Gain());
            }
        }
    }
    LimitSummedBoost(filters, settings.writesCoefficients, filter, settings.gainPrecision, settings.minGain);
    std::stable_sort(filters.begin(), filters.end(),
                     [](const auto& a, const auto& b) { return a.CenterFreq() < b.CenterFreq(); });
    return filters;
}

} // namespace

FilterSetCreator::FilterSetCreator(std::span<const TargetCurveGenerator> roomCurves, bool saved, bool forceAllTargets)
    : roomCurves(roomCurves) {
    using T = FilterSetTarget;
    using L = LanternfigTarget;
    targets = {
        {T::DiracLive, L::None, true},
        {T::DiracLiveBassControlCombined, L::None, true},
        {T::DiracLiveBassControl, L::None, true},
    };
    // Without a microphone calibration the measured curves carry the microphone's own response,
    // and only the self-correcting and analysis targets make sense.
    if ((!roomCurves.empty() && roomCurves.front().Calibrated()) || forceAllTargets) {
        const TargetDevice corrections[] = {
            {T::Generic, L::None, false},
            {T::GenericConvolution, L::None, false},
            {T::Generic, L::Multiband10, false, true},
            {T::Multiband31, L::None, false, true},
            {T::AUNBandEQ, L::None, false, true},
            {T::BehringerNX, L::None, false},
            {T::CamillaDSP, L::None, false},
            {T::Emotiva, L::None, false},
            {T::EqualizerAPO_EQ, L::None, false},
            {T::MiniDSP2x4Advanced, L::None, false},
            {T::MiniDSP2x4AdvancedLite, L::None, false},
            {T::MiniDSP2x4HD, L::None, false},
            {T::MiniDSP2x4HDLite, L::None, false},
            {T::MiniDSPDDRC88A, L::None, false},
            {T::StormAudio, L::MonolithHTP1, false},
            {T::MultEQXRaw, L::None, false},
            {T::MultEQXTarget, L::None, false},
            {T::StormAudio, L::None, false},
            {T::Generic, L::Trinnov, false, true},
            {T::YPAO, L::None, false, true},
            {T::YPAOLite, L::None, false, true},
        };
        targets.insert(targets.end(), std::begin(corrections), std::end(corrections));
    }
    targets.emplace_back(T::Generic, L::MeasurementData, false);
    targets.emplace_back(T::Generic, L::SpeakerResponse, false);
    if (saved) {
        targets.emplace_back(T::Generic, L::LFM, false);
    }
}

std::string FilterSetCreator::Export(const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                                     const PeakingEqualizer* generic, const Language::ILocale& language, bool parallel,
                                     int workers) {
    return ExportText(*Prepare(target, mode, allowedPeak, generic, language, parallel, workers));
}

std::string FilterSetCreator::ExportText(FilterSet& set) {
    auto* iir = dynamic_cast<IIRFilterSet*>(&set);
    if (!iir) {
        throw Vorlen::InvalidOperationError("Only IIR filter sets can be exported as text.");
    }
    return iir->ExportText();
}

void FilterSetCreator::Export(const std::filesystem::path& path, const TargetDevice& target, FilterGenerationMode mode,
                              double allowedPeak, const PeakingEqualizer* generic, const Language::ILocale& language,
                              bool parallel, int workers) {
    Prepare(target, mode, allowedPeak, generic, language, parallel, workers)->Export(path);
}

void FilterSetCreator::Export(const std::filesystem::path& path, Vorlen::Format::FilterSet::ExportSink& sink,
                              const TargetDevice& target, FilterGenerationMode mode, double allowedPeak,
                              const PeakingEqualizer* generic, const Language::ILocale& language, bool parallel,
                              int workers) {
    Prepare(target, mode, allowedPeak, generic, language, parallel, workers)->Export(path, sink);
}

std::unique_ptr<FilterSetCreator::FilterSet> FilterSetCreator::Prepare(const TargetDevice& target,
                                                                       FilterGenerationMode mode, double allowedPeak,
                                                                       const PeakingEqualizer* generic,
                                                                       const Language::ILocale& language,
                                                                       bool parallel, int workers) {
    Preparation preparation(*this, target, mode, allowedPeak, generic, language);
    ForEachChannel(preparation.Channels(), parallel, workers, [&](int i) { preparation.Filter(i); });
    preparation.Combine();
    ForEachChannel(preparation.Channels(), parallel, workers, [&](int i) { preparation.Align(i); });
    std::unique_ptr<FilterSet> set = preparation.Finish();
    lastHeadroom = preparation.MeasuredHeadroom();
    return set;
}

FilterSetCreator::Preparation::Preparation(FilterSetCreator& creator, const TargetDevice& target,
                                           FilterGenerationMode mode, double allowedPeak,
                                           const PeakingEqualizer* generic, const Language::ILocale& language,
                                           FitCache* fits)
    : creator(creator),
      target(target),
      mode(mode),
      allowedPeak(allowedPeak),
      generic(generic),
      language(language),
      fits(fits),
      set(creator.CreateFilterSet(target, mode, language)),
      roomAverage(TargetCurveGeneratorExtensions::GetRoomAverage(creator.roomCurves)),
      global(target.selfCalibrating && mode == FilterGenerationMode::Global) {
    if (!global) {
        filters.resize(creator.roomCurves.size());
    }
}

int FilterSetCreator::Preparation::Channels() const {
    return global ? 0 : static_cast<int>(creator.roomCurves.size());
}

void FilterSetCreator::Preparation::Filter(int channel) {
    Raise(creator.OnChannelFilteringStarted, channel, Channels());
    filters.at(static_cast<std::size_t>(channel)) = creator.GetFilter(target, channel, mode, roomAverage, allowedPeak);
}

void FilterSetCreator::Preparation::Combine() {
    if (global) {
        // The whole system gets one target curve: the room average.
        Raise(creator.OnChannelAlignmentStarted, 0, 1);
        ApplyChannelEQ(*set, generic, 0, std::move(roomAverage), language.GlobalTarget(), fits);
    } else if (mode == FilterGenerationMode::UnifiedSoundField) {
        UnifiedSoundField field(creator.roomCurves);
        filters = target.selfCalibrating
                      ? field.GetRoomCurves(field.GetTransitionFrequency(UnifiedSoundField::MinimumTransition))
                      : field.GetUnifiedFilters(allowedPeak);
    }
}

void FilterSetCreator::Preparation::Align(int channel) {
    const auto i = static_cast<std::size_t>(channel);
    Raise(creator.OnChannelAlignmentStarted, channel, Channels());
    std::optional<std::string> name = Models::Layout::GetDisplayName(creator.roomCurves[i].Channel(), channel, target, language);
    ApplyChannelEQ(*set, generic, channel, std::move(filters.at(i)), name, fits);
}

std::unique_ptr<FilterSetCreator::FilterSet> FilterSetCreator::Preparation::Finish() {
    headroom.reset();
    if (IsCorrection(target)) {
        headroom = Vorlen::Format::FilterSet::Headroom::Measure(*set);
        if (creator.writeHeadroom) {
            headroom->written = Vorlen::Format::FilterSet::Headroom::Write(*set, headroom->Needed());
        }
    }
    if (creator.OnFinalizing) {
        creator.OnFinalizing();
    }
    return std::move(set);
}

std::unique_ptr<FilterSetCreator::FilterSet> FilterSetCreator::CreateFilterSet(const TargetDevice& target,
                                                                               FilterGenerationMode mode,
                                                                               const Language::ILocale& language) const {
    int count = static_cast<int>(roomCurves.size());
    switch (target.lfTarget) {
    case LanternfigTarget::Multiband10: return Multiband10Set(count);
    case LanternfigTarget::Trinnov: return TrinnovSet(count);
    case LanternfigTarget::MeasurementData: return std::make_unique<MeasurementDataFilterSet>(roomCurves, mode, language);
    case LanternfigTarget::SpeakerResponse: return std::make_unique<SpeakerResponseFilterSet>(roomCurves, language);
    case LanternfigTarget::LFM: throw std::out_of_range("target: LFMs shouldn't use filter sets.");
    case LanternfigTarget::None:
    case LanternfigTarget::MonolithHTP1: break;
    }
    std::vector<ReferenceChannel> positions;
    if (mode == FilterGenerationMode::Global && target.selfCalibrating) {
        positions.push_back(ReferenceChannel::Unknown);
    } else {
        positions.reserve(roomCurves.size());
        for (const TargetCurveGenerator& generator : roomCurves) {
            positions.push_back(generator.Channel());
        }
    }
    std::unique_ptr<FilterSet> set = FilterSet::Create(target.device, positions, SampleRate);
    if (target.lfTarget == LanternfigTarget::MonolithHTP1) {
        // The HTP-1 reads the StormAudio layout without its header line.
        if (auto* iir = dynamic_cast<IIRFilterSet*>(set.get())) {
            iir->SetHeader(std::nullopt);
        }
    }
    return set;
}

Equalizer FilterSetCreator::GetFilter(const TargetDevice& target, int channel, FilterGenerationMode mode,
                                      const Equalizer& roomAverage, double maxBoost) const {
    if (channel < 0) {
        throw std::out_of_range("channel: a channel index is never negative.");
    }
    return FilterGenerationModeExtensions::GetChannelCurve(mode, roomCurves, static_cast<std::size_t>(channel),
                                                           target.selfCalibrating, roomAverage, maxBoost);
}

void FilterSetCreator::ApplyChannelEQ(FilterSet& filterSet, const PeakingEqualizer* generic, int channel,
                                      Equalizer filter, const std::optional<std::string>& chName) {
    ApplyChannelEQ(filterSet, generic, channel, std::move(filter), chName, nullptr);
}

void FilterSetCreator::ApplyChannelEQ(FilterSet& filterSet, const PeakingEqualizer* generic, int channel,
                                      Equalizer filter, const std::optional<std::string>& chName, FitCache* fits) {
    if (auto* multiband = dynamic_cast<MultibandPEQFilterSet*>(&filterSet)) {
        bool lfe = multiband->GetChannel(channel).reference == ReferenceChannel::ScreenLFE;
        std::vector<Vorlen::Filters::PeakingEQ> bands = multiband->CalculateFilters(filter, lfe);
        // Neighbouring fixed bands overlap and add up where the correction is held at its cap.
        LimitSummedBoost(bands, multiband->WritesCoefficients(), filter, multiband->GainPrecision(), multiband->MinGain());
        multiband->SetupChannel(channel, Vorlen::Format::FilterSet::MakeFilterList(std::move(bands)), 0, 0, false,
                                chName);
        return;
    }
    if (auto* fir = dynamic_cast<Vorlen::Format::FilterSet::FIRFilterSet*>(&filterSet)) {
        auto impulse = std::make_shared<std::vector<float>>(
            EQGenerator::GetConvolution(filter, fir->SampleRate(), ConvolutionLength, 1));
        fir->SetupChannel(channel, std::move(impulse), 0, chName);
        return;
    }
    if (auto* iir = dynamic_cast<IIRFilterSet*>(&filterSet)) {
        const FitCache::PeakingSettings settings = PeakingSettingsOf(*iir, generic);
        FitCache::Filters filters = fits ? fits->Peaking(settings, filter, [&] { return FitPeakingFilters(settings, filter); })
                                         : FitPeakingFilters(settings, filter);
        iir->SetupChannel(channel, Vorlen::Format::FilterSet::MakeFilterList(std::move(filters)), 0, 0, false, chName);
        return;
    }
    if (auto* curves = dynamic_cast<Vorlen::Format::FilterSet::EqualizerFilterSet*>(&filterSet)) {
        // Dirac Live takes a few breakpoints; the other curve formats a finer list.
        bool dirac = dynamic_cast<Vorlen::Format::FilterSet::DiracLiveFilterSet*>(&filterSet) != nullptr;
        filter.Downsample(dirac ? DiracBands : CurveBands);
        curves->SetupChannel(channel, std::make_shared<Equalizer>(std::move(filter)), 0, 0, false, chName);
        return;
    }
    throw Vorlen::NotImplementedError("The filter set family has no channel equalisation.");
}

} // namespace Lanternfig::CustomFilterSet
