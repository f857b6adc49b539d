// What keeping an exported correction within its boost costs, against the work it follows, in
// one run: on a simulated 9.1.6 measurement (16 channels, processed locally), for every channel's
// correction in the default mode,
// - the free peaking fit of the miniDSP 2x4 HD (20 filters at 96 kHz) against the limit of its
//   summed boost (BoostLimiter) that follows it, and
// - the convolution set's preparation (16 minimum-phase FIRs) and a fitted set's preparation
//   against measuring their headroom (Headroom::Measure), which every correction export does.
#include "Lanternfig/CustomFilterSet/FilterSetCreator.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Process/FilterGenerationMode.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Vorlen/Format/FilterSet/Headroom.h"
#include "Vorlen/Roomcal/Equalization/BoostLimiter.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetDevice;
using Lanternfig::CustomFilterSet::FilterSetCreator;
using Lanternfig::Process::FilterGenerationMode;
using Vorlen::Format::FilterSet::FilterSetTarget;
using Vorlen::Roomcal::Equalization::BoostLimiter;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
using Clock = std::chrono::steady_clock;
// Shared by the fixture's curves and by the set preparation, so both benchmarks work on
// corrections of the same mode.
constexpr FilterGenerationMode Mode = FilterGenerationMode::UnifiedSoundField;

// The input of both benchmarks, built once and only read afterwards. targets[i] is made from
// curves[i], and FitThenLimit relies on the two having the same index.
struct Fixture {
    std::vector<TargetCurveGenerator> generators;
    std::vector<Equalizer> targets; // the fits' targets: fine below 250 Hz, coarse above
    std::vector<Equalizer> curves;

    Fixture() {
        const auto& texts = Lanternfig::Language::Locale::Active();
        std::vector<Vorlen::Channels::ReferenceChannel> channels;
        // Layouts are matched by their name in the active language, so the lookup does not depend
        // on their order. Without a match the channel list stays empty and the size test below
        // throws; 9 + 1 + 6 gives the expected 16.
        for (const auto& layout : Lanternfig::Models::Layout::Layouts()) {
            if (layout.Name() == texts.Surround916()) {
                channels = layout.Channels();
            }
        }
        if (channels.size() != 16) {
            throw std::runtime_error("the 9.1.6 layout is missing");
        }
        // The fixed seed gives each run the same room, so timings of different runs concern the
        // same curves.
        for (const auto& speaker : Lanternfig::Simulation::RoomSimulator(1).Simulate(channels).Loudspeakers) {
            generators.emplace_back(speaker.Channel, speaker.NearField, speaker.MainListeningPoint).SetCalibrated(true);
            generators.back().DumbSetup();
        }
        curves = Lanternfig::Process::FilterGenerationModeExtensions::GetCurves(Mode, generators, false, 6);
        for (const Equalizer& curve : curves) {
            // Smoothing changes a curve in place, so both versions are made from clones. The
            // unsmoothed curve has to survive, because its largest gain is later the limit for the
            // boost.
            Equalizer fine = curve.Clone(), coarse = curve.Clone();
            fine.Smooth(1.0 / 12);
            coarse.Smooth(1.0 / 3);
            targets.push_back(Vorlen::Roomcal::Equalization::EQGenerator::Fade(fine, coarse, 250, 2));
        }
    }
};

// Built on the first call and then shared. Both benchmarks call it before their loops, so the
// simulation and the curve generation are not part of their timings.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Carries the results from the benchmarks to the summary main prints. The times are mean seconds
// per iteration, and a benchmark that runs again overwrites its earlier figures.
struct {
    double fit = 0, limit = 0;
    int changes = 0;
    double firSet = 0, firHeadroom = 0, peakingSet = 0, peakingHeadroom = 0;
} figures;

// Each iteration fits and limits every channel in turn, with separate clocks for the two steps, so
// the results are for the whole set of 16 and not for one channel.
void FitThenLimit(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const BoostLimiter limiter(10, 20000, BoostLimiter::Realisation::Coefficients);
    double fit = 0, limit = 0;
    int changes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < f.targets.size(); ++i) {
            auto t0 = Clock::now();
            // The fit gets its own clone, which leaves the fixture's target unchanged for the next
            // iteration; the cost of cloning counts as part of the fit.
            PeakingEqualizer p(f.targets[i].Clone());
            p.MinGain = -100;
            p.MaxGain = 20;
            p.GainPrecision = 0.01;
            std::vector<Vorlen::Filters::PeakingEQ> filters = p.GetPeakingEQ(96000, 20);
            fit += Seconds(t0);
            // Starts at 0, so a curve that only cuts allows no boost: gains of -6, 2.5 and 1 give
            // 2.5, while -6 and -1 give 0. This scan lies between the two clocks and counts for
            // neither step.
            double largest = 0;
            for (const auto& band : f.curves[i].Bands()) {
                largest = std::max(largest, band.Gain);
            }
            auto t1 = Clock::now();
            // The last two arguments repeat the fit's GainPrecision and MinGain, so a change to
            // either there must be made here too.
            changes += limiter.Apply(filters, largest, 0.01, -100);
            limit += Seconds(t1);
            benchmark::DoNotOptimize(filters);
        }
    }
    // The sums cover all iterations: with 3 iterations, 2.4 s of fitting in total gives 0.8 s per
    // set of 16 channels.
    const double n = static_cast<double>(state.iterations());
    figures.fit = fit / n;
    figures.limit = limit / n;
    figures.changes = static_cast<int>(changes / state.iterations());
    state.counters["fit_s"] = figures.fit;
    state.counters["limit_s"] = figures.limit;
    state.counters["limit/fit"] = figures.limit / figures.fit;
}
// Real time matches the steady clock behind the counters. The fixed count keeps a slow benchmark
// from being repeated until the library is satisfied with its duration.
BENCHMARK(FitThenLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void PrepareThenMeasureHeadroom(benchmark::State& state) {
    const Fixture& f = TheFixture();
    FilterSetCreator creator(f.generators, false, true);
    const auto& language = Lanternfig::Language::Locale::Active();
    double firSet = 0, firHeadroom = 0, peakingSet = 0, peakingHeadroom = 0;
    for (auto _ : state) {
        // Each tuple pairs a device with pointers to its two sums, so one loop body times both
        // kinds of set: CamillaDSP for the FIR filters, miniDSP 2x4 HD for the fitted peaking
        // filters.
        for (auto [device, set, headroom] : {std::tuple{FilterSetTarget::CamillaDSP, &firSet, &firHeadroom},
                                             std::tuple{FilterSetTarget::MiniDSP2x4HD, &peakingSet, &peakingHeadroom}}) {
            auto t0 = Clock::now();
            auto prepared = creator.Prepare(TargetDevice(device, Lanternfig::Process::LanternfigTarget::None, false), Mode,
                                            6, nullptr, language);
            *set += Seconds(t0);
            // A new clock starts once the set is ready, so the measuring is timed apart from the
            // preparation. The prepared set is destroyed at the end of the loop body, after both
            // times are taken.
            auto t1 = Clock::now();
            benchmark::DoNotOptimize(Vorlen::Format::FilterSet::Headroom::Measure(*prepared));
            *headroom += Seconds(t1);
        }
    }
    const double n = static_cast<double>(state.iterations());
    figures.firSet = firSet / n;
    figures.firHeadroom = firHeadroom / n;
    figures.peakingSet = peakingSet / n;
    figures.peakingHeadroom = peakingHeadroom / n;
    state.counters["headroom/FIR set"] = figures.firHeadroom / figures.firSet;
    state.counters["headroom/peaking set"] = figures.peakingHeadroom / figures.peakingSet;
}
BENCHMARK(PrepareThenMeasureHeadroom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

// Written out in place of BENCHMARK_MAIN because the summary lines need the figures, which are
// filled in only while RunSpecifiedBenchmarks runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("9.1.6, 16 channels: fit %.3f s, limit %.3f s (%d gain changes): limit/fit %.3f\n", figures.fit,
                figures.limit, figures.changes, figures.limit / figures.fit);
    std::printf("CamillaDSP set %.3f s, its headroom %.3f s (%.3f); miniDSP 2x4 HD set %.3f s (its fit's headroom "
                "included), its headroom %.3f s (%.3f)\n",
                figures.firSet, figures.firHeadroom, figures.firHeadroom / figures.firSet, figures.peakingSet,
                figures.peakingHeadroom, figures.peakingHeadroom / figures.peakingSet);
    return 0;
}
