// Peaking-EQ fitting: one trial (a 65536-sample biquad run over the unit impulse, its 65536-point
// transform, the 1024-point sampling and the error sum), whole fits, and 16 channels fitted in
// parallel. The reference trial is the same computation with FFTW's transform and a plain biquad
// loop, measured in the same run; the trial filters are those a real fit tries on a plausible room
// correction curve. Before anything is timed, every fast trial is checked bit for bit against the
// plain computation through the analyser and Measurements.
//
// The parts of a trial are also timed against their literal twins: the impulse response with the
// filter's periodic zero tail copied against the plain direct-form-I loop, two responses in lock
// step against two single ones, and the sampled transform (only the bins the 1024 positions read,
// AVX2 and plain kernels) against the full 65536-point transform followed by those bins'
// magnitudes. Their counters are per impulse response.
#include "Vorlen/Filters/PeakingEQ.h"
#include "Vorlen/Roomcal/Equalization/PeakingEqualizer.h"
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"
#include "Vorlen/Roomcal/Utilities/PeakingTrials.h"
#include "Vorlen/Roomcal/Utilities/SampledTransform.h"
#include "Vorlen/Utilities/Measurements.h"
#include "../tests/Support/RoomCorrectionCurve.h"

#include <algorithm>

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

using Vorlen::Filters::PeakingEQ;
using Vorlen::Roomcal::Equalization::Equalizer;
using Vorlen::Roomcal::Equalization::PeakingEqualizer;
using Vorlen::Roomcal::Utilities::PeakingTrials;
using Vorlen::Utilities::Complex;
namespace GraphUtils = Vorlen::Roomcal::Utilities::GraphUtils;

namespace {

constexpr int SampleRate = 48000;
constexpr int Resolution = 65536;
constexpr int Points = PeakingEqualizer::Points;

struct Fixture {
    Equalizer curve = TestSupport::RoomCorrectionCurve();
    std::vector<float> target;
    std::vector<PeakingEQ> trials;

    Fixture() {
        PeakingEqualizer fit(curve);
        target = curve.Visualize(fit.MinFrequency, fit.MaxFrequency, Points);
        // For each band the fit found: the first two Q candidates of its search and its final Q,
        // with the negated gain that trials carry.
        for (const PeakingEQ& band : fit.GetPeakingEQ(SampleRate, 20)) {
            for (double q : {5.0, 15.0, band.Q()}) {
                trials.emplace_back(SampleRate, band.CenterFreq(), q, -band.Gain());
            }
        }
    }
};

const Fixture& TheFixture() {
    static const Fixture fixture;
    return fixture;
}

// The reference trial: a plain direct-form-I loop, FFTW's complex transform (as the system
// transforms the real impulse response: imaginary parts 0) and the sampling. With `real` set,
// FFTW's real-input transform instead, which computes the first half of the bins only.
class ReferenceTrial {
public:
    explicit ReferenceTrial(bool real = false) : real(real) {
        in = fftwf_alloc_complex(Resolution);
        out = fftwf_alloc_complex(Resolution);
        realIn = fftwf_alloc_real(Resolution);
        plan = real ? fftwf_plan_dft_r2c_1d(Resolution, realIn, out, FFTW_MEASURE)
                    : fftwf_plan_dft_1d(Resolution, in, out, FFTW_FORWARD, FFTW_MEASURE);
        impulse.resize(Resolution);
    }
    ~ReferenceTrial() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);
        fftwf_free(realIn);
    }

    float Evaluate(const PeakingEQ& trial, const std::vector<float>& target, std::vector<float>& changed) {
        const auto& c = trial.Coefficients();
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
        for (int i = 0; i < Resolution; ++i) {
            const float x = i == 0 ? 1.0f : 0.0f;
            const float y = c.b2 * x2 + c.b1 * x1 + c.b0 * x - c.a1 * y1 - c.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            impulse[static_cast<std::size_t>(i)] = y;
        }
        if (real) {
            std::memcpy(realIn, impulse.data(), sizeof(float) * Resolution);
        } else {
            for (int i = 0; i < Resolution; ++i) {
                in[i][0] = impulse[static_cast<std::size_t>(i)];
                in[i][1] = 0.0f;
            }
        }
        fftwf_execute(plan);
        // fftwf_complex is two floats, re then im, like Complex.
        std::span<const Complex> response(reinterpret_cast<const Complex*>(out), Resolution);
        std::vector<float> graph = GraphUtils::ConvertToGraph(response, 20.0, 16000.0, SampleRate, Points);
        GraphUtils::ConvertToDecibels(graph);
        changed.resize(graph.size());
        float error = 0.0f;
        for (std::size_t i = 0; i < graph.size(); ++i) {
            changed[i] = graph[i] + target[i];
            error += std::abs(changed[i]);
        }
        return error;
    }

private:
    bool real;
    fftwf_complex* in;
    fftwf_complex* out;
    float* realIn;
    fftwf_plan plan;
    std::vector<float> impulse;
};

void CheckBitIdentity() {
    const Fixture& f = TheFixture();
    PeakingTrials trials(SampleRate, 20.0, 16000.0, Points);
    std::vector<float> fast, plain, second;
    for (std::size_t i = 0; i < f.trials.size(); ++i) {
        const float e = trials.Evaluate(f.trials[i], f.target, fast);
        const float p = trials.EvaluatePlain(f.trials[i], f.target, plain);
        float e1 = 0.0f, e2 = 0.0f;
        std::vector<float> pairFirst;
        trials.EvaluatePair(f.trials[i], f.trials[(i + 1) % f.trials.size()], f.target, pairFirst, second, e1, e2);
        if (std::memcmp(&e, &p, sizeof e) != 0 || fast != plain || pairFirst != plain ||
            std::memcmp(&e1, &p, sizeof e) != 0) {
            std::fprintf(stderr, "trial %zu (%s) differs from the plain computation\n", i,
                         f.trials[i].ToString().c_str());
            std::exit(1);
        }
    }
    std::printf("%zu fast trials checked bit for bit against the plain computation\n", f.trials.size());
}

void TrialFast(benchmark::State& state) {
    const Fixture& f = TheFixture();
    PeakingTrials trials(SampleRate, 20.0, 16000.0, Points);
    std::vector<float> changed;
    for (auto _ : state) {
        for (const PeakingEQ& trial : f.trials) {
            benchmark::DoNotOptimize(trials.Evaluate(trial, f.target, changed));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size()));
}
BENCHMARK(TrialFast)->Unit(benchmark::kMillisecond);

// Two trials at a time, as the Q and gain searches evaluate them.
void TrialFastPairs(benchmark::State& state) {
    const Fixture& f = TheFixture();
    PeakingTrials trials(SampleRate, 20.0, 16000.0, Points);
    std::vector<float> a, b;
    float ea = 0.0f, eb = 0.0f;
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < f.trials.size(); i += 2) {
            trials.EvaluatePair(f.trials[i], f.trials[i + 1], f.target, a, b, ea, eb);
            benchmark::DoNotOptimize(ea);
            benchmark::DoNotOptimize(eb);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size() / 2 * 2));
}
BENCHMARK(TrialFastPairs)->Unit(benchmark::kMillisecond);

// The plain computation the fast trials reproduce: the analyser's filter run, Measurements' full
// transform and GraphUtils' sampling.
void TrialPlain(benchmark::State& state) {
    const Fixture& f = TheFixture();
    PeakingTrials trials(SampleRate, 20.0, 16000.0, Points);
    std::vector<float> changed;
    for (auto _ : state) {
        for (const PeakingEQ& trial : f.trials) {
            benchmark::DoNotOptimize(trials.EvaluatePlain(trial, f.target, changed));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size()));
}
BENCHMARK(TrialPlain)->Unit(benchmark::kMillisecond);

void TrialReference(benchmark::State& state) {
    const Fixture& f = TheFixture();
    ReferenceTrial reference;
    std::vector<float> changed;
    for (auto _ : state) {
        for (const PeakingEQ& trial : f.trials) {
            benchmark::DoNotOptimize(reference.Evaluate(trial, f.target, changed));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size()));
}
BENCHMARK(TrialReference)->Unit(benchmark::kMillisecond);

// Fast single trials, fast pairs and the reference timed alternately in one loop, so that the
// ratios compare the same machine state; the counters are microseconds per trial.
void TrialRatio(benchmark::State& state) {
    const Fixture& f = TheFixture();
    PeakingTrials trials(SampleRate, 20.0, 16000.0, Points);
    ReferenceTrial reference;
    ReferenceTrial realReference(true);
    std::vector<float> a, b;
    float ea = 0.0f, eb = 0.0f;
    double fast = 0.0, pairs = 0.0, plain = 0.0, realPlain = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < f.trials.size(); i += 2) {
            auto t0 = Clock::now();
            benchmark::DoNotOptimize(trials.Evaluate(f.trials[i], f.target, a));
            benchmark::DoNotOptimize(trials.Evaluate(f.trials[i + 1], f.target, b));
            auto t1 = Clock::now();
            trials.EvaluatePair(f.trials[i], f.trials[i + 1], f.target, a, b, ea, eb);
            benchmark::DoNotOptimize(ea);
            auto t2 = Clock::now();
            benchmark::DoNotOptimize(reference.Evaluate(f.trials[i], f.target, a));
            benchmark::DoNotOptimize(reference.Evaluate(f.trials[i + 1], f.target, b));
            auto t3 = Clock::now();
            benchmark::DoNotOptimize(realReference.Evaluate(f.trials[i], f.target, a));
            benchmark::DoNotOptimize(realReference.Evaluate(f.trials[i + 1], f.target, b));
            auto t4 = Clock::now();
            fast += std::chrono::duration<double, std::micro>(t1 - t0).count();
            pairs += std::chrono::duration<double, std::micro>(t2 - t1).count();
            plain += std::chrono::duration<double, std::micro>(t3 - t2).count();
            realPlain += std::chrono::duration<double, std::micro>(t4 - t3).count();
        }
    }
    const double count = static_cast<double>(state.iterations()) * static_cast<double>(f.trials.size() / 2 * 2);
    state.counters["fast_us"] = fast / count;
    state.counters["pair_us"] = pairs / count;
    state.counters["reference_us"] = plain / count;
    state.counters["fast/reference"] = fast / plain;
    state.counters["pair/reference"] = pairs / plain;
    state.counters["real_reference_us"] = realPlain / count;
    state.counters["pair/real_reference"] = pairs / realPlain;
}
BENCHMARK(TrialRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- the parts of a trial ----------------------------------------------------------------------

// The literal recursion over the unit impulse, as the reference trial runs it.
void PlainImpulse(const PeakingEQ& trial, std::vector<float>& impulse) {
    const auto& c = trial.Coefficients();
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    for (std::size_t i = 0; i < impulse.size(); ++i) {
        const float x = i == 0 ? 1.0f : 0.0f;
        const float y = c.b2 * x2 + c.b1 * x1 + c.b0 * x - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        impulse[i] = y;
    }
}

void ImpulsePlainLoop(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<float> impulse(Resolution);
    for (auto _ : state) {
        for (const PeakingEQ& trial : f.trials) {
            PlainImpulse(trial, impulse);
            benchmark::DoNotOptimize(impulse.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size()));
}
BENCHMARK(ImpulsePlainLoop)->Unit(benchmark::kMillisecond);

// The response computed until the filter memory repeats and copied from there on.
void ImpulseZeroTail(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<float> impulse(Resolution);
    for (auto _ : state) {
        for (const PeakingEQ& trial : f.trials) {
            Vorlen::Filters::RunBiquadImpulse(trial.Coefficients(), impulse);
            benchmark::DoNotOptimize(impulse.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size()));
}
BENCHMARK(ImpulseZeroTail)->Unit(benchmark::kMillisecond);

// Two responses in lock step, as the paired trials run them.
void ImpulseZeroTailPairs(benchmark::State& state) {
    const Fixture& f = TheFixture();
    std::vector<float> first(Resolution), second(Resolution);
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < f.trials.size(); i += 2) {
            Vorlen::Filters::RunBiquadImpulsePair(f.trials[i].Coefficients(), first, f.trials[i + 1].Coefficients(),
                                                  second);
            benchmark::DoNotOptimize(first.data());
            benchmark::DoNotOptimize(second.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.trials.size() / 2 * 2));
}
BENCHMARK(ImpulseZeroTailPairs)->Unit(benchmark::kMillisecond);

// The distinct transform bins that the 1024 log-spaced positions read, found as the trials find
// them: by sampling a response whose magnitude at bin k is k.
std::vector<int> SampledBins() {
    std::vector<Complex> indices(Resolution);
    for (std::size_t k = 0; k < indices.size(); ++k) {
        indices[k] = Complex(static_cast<float>(k));
    }
    std::vector<int> bins;
    for (float bin : GraphUtils::ConvertToGraph(indices, 20.0, 16000.0, SampleRate, Points)) {
        bins.push_back(static_cast<int>(bin));
    }
    std::sort(bins.begin(), bins.end());
    bins.erase(std::unique(bins.begin(), bins.end()), bins.end());
    return bins;
}

// The full transform of a trial's impulse response (imaginary parts 0) and the magnitudes of the
// sampled bins.
void BinsFullTransform(benchmark::State& state) {
    const std::vector<int> bins = SampledBins();
    std::vector<float> impulse(Resolution);
    Vorlen::Filters::RunBiquadImpulse(TheFixture().trials.front().Coefficients(), impulse);
    Vorlen::Utilities::ThreadSafeFFTCache cache(Resolution);
    std::vector<Complex> spectrum(Resolution);
    std::vector<float> magnitudes(bins.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < impulse.size(); ++i) {
            spectrum[i] = Complex(impulse[i]);
        }
        Vorlen::Utilities::Measurements::InPlaceFFT(spectrum, cache);
        for (std::size_t i = 0; i < bins.size(); ++i) {
            magnitudes[i] = spectrum[static_cast<std::size_t>(bins[i])].Magnitude();
        }
        benchmark::DoNotOptimize(magnitudes.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bins"] = static_cast<double>(bins.size());
}
BENCHMARK(BinsFullTransform)->Unit(benchmark::kMicrosecond);

// The same magnitudes from the sampled transform, with the production (AVX2) or the plain kernels.
void BinsSampledTransform(benchmark::State& state, Vorlen::Roomcal::Utilities::SampledTransform::Path path) {
    using Vorlen::Roomcal::Utilities::SampledTransform;
    if (path == SampledTransform::Path::Avx2 && !SampledTransform::Avx2Supported()) {
        state.SkipWithError("this processor has no AVX2");
        return;
    }
    const std::vector<int> bins = SampledBins();
    std::vector<float> impulse(Resolution);
    Vorlen::Filters::RunBiquadImpulse(TheFixture().trials.front().Coefficients(), impulse);
    Vorlen::Utilities::ThreadSafeFFTCache cache(Resolution);
    SampledTransform sampled(Resolution, bins, cache);
    std::vector<float> magnitudes(bins.size());
    for (auto _ : state) {
        sampled.Magnitudes(impulse, magnitudes, path);
        benchmark::DoNotOptimize(magnitudes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BinsSampledTransform, Avx2, Vorlen::Roomcal::Utilities::SampledTransform::Path::Avx2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BinsSampledTransform, PlainKernels, Vorlen::Roomcal::Utilities::SampledTransform::Path::Plain)
    ->Unit(benchmark::kMicrosecond);

// The parts above timed alternately in one loop over the fixture's trials, so that the ratios
// compare the same machine state; the counters are microseconds per impulse response.
void TrialPartsRatio(benchmark::State& state) {
    using Vorlen::Roomcal::Utilities::SampledTransform;
    const Fixture& f = TheFixture();
    const std::vector<int> bins = SampledBins();
    Vorlen::Utilities::ThreadSafeFFTCache cache(Resolution);
    SampledTransform sampled(Resolution, bins, cache);
    const bool avx2 = SampledTransform::Avx2Supported();
    std::vector<float> first(Resolution), second(Resolution), magnitudes(bins.size());
    std::vector<Complex> spectrum(Resolution);
    using Clock = std::chrono::steady_clock;
    auto micro = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
    double plain = 0.0, tail = 0.0, pair = 0.0, full = 0.0, sampledAvx2 = 0.0, sampledPlain = 0.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i + 1 < f.trials.size(); i += 2) {
            const auto& a = f.trials[i].Coefficients();
            const auto& b = f.trials[i + 1].Coefficients();
            auto t0 = Clock::now();
            PlainImpulse(f.trials[i], first);
            PlainImpulse(f.trials[i + 1], second);
            auto t1 = Clock::now();
            Vorlen::Filters::RunBiquadImpulse(a, first);
            Vorlen::Filters::RunBiquadImpulse(b, second);
            auto t2 = Clock::now();
            Vorlen::Filters::RunBiquadImpulsePair(a, first, b, second);
            auto t3 = Clock::now();
            for (std::size_t k = 0; k < first.size(); ++k) {
                spectrum[k] = Complex(first[k]);
            }
            Vorlen::Utilities::Measurements::InPlaceFFT(spectrum, cache);
            for (std::size_t k = 0; k < bins.size(); ++k) {
                magnitudes[k] = spectrum[static_cast<std::size_t>(bins[k])].Magnitude();
            }
            auto t4 = Clock::now();
            if (avx2) {
                sampled.Magnitudes(first, magnitudes, SampledTransform::Path::Avx2);
            }
            auto t5 = Clock::now();
            sampled.Magnitudes(first, magnitudes, SampledTransform::Path::Plain);
            auto t6 = Clock::now();
            benchmark::DoNotOptimize(magnitudes.data());
            benchmark::DoNotOptimize(second.data());
            plain += micro(t1 - t0) / 2;
            tail += micro(t2 - t1) / 2;
            pair += micro(t3 - t2) / 2;
            full += micro(t4 - t3);
            sampledAvx2 += micro(t5 - t4);
            sampledPlain += micro(t6 - t5);
        }
    }
    const double count = static_cast<double>(state.iterations()) * static_cast<double>(f.trials.size() / 2);
    state.counters["impulse_plain_us"] = plain / count;
    state.counters["plain/zero_tail"] = plain / tail;
    state.counters["zero_tail/pair"] = tail / pair;
    state.counters["full_transform_us"] = full / count;
    if (avx2) {
        state.counters["full/sampled_avx2"] = full / sampledAvx2;
    }
    state.counters["full/sampled_plain"] = full / sampledPlain;
}
BENCHMARK(TrialPartsRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- whole fits ------------------------------------------------------------------------------

void FreeFit20Bands(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        PeakingEqualizer fit(f.curve);
        auto filters = fit.GetPeakingEQ(SampleRate, 20);
        benchmark::DoNotOptimize(filters.data());
    }
}
BENCHMARK(FreeFit20Bands)->Unit(benchmark::kMillisecond);

void FixedGrid31Bands(benchmark::State& state) {
    const Fixture& f = TheFixture();
    for (auto _ : state) {
        PeakingEqualizer fit(f.curve);
        fit.MinGain = -12.0;
        fit.MaxGain = 6.0;
        auto filters = fit.GetPeakingEQ(SampleRate, 20.0, 3.0, 31, true);
        benchmark::DoNotOptimize(filters.data());
    }
}
BENCHMARK(FixedGrid31Bands)->Unit(benchmark::kMillisecond);

// 16 channels of 20 bands, one fitter per channel, spread over `threads` threads.
void Fit16Channels(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    std::vector<Equalizer> curves;
    for (int ch = 0; ch < 16; ++ch) {
        curves.push_back(TestSupport::RoomCorrectionCurve(ch));
    }
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (int ch = next++; ch < 16; ch = next++) {
                    PeakingEqualizer fit(curves[static_cast<std::size_t>(ch)]);
                    auto filters = fit.GetPeakingEQ(SampleRate, 20);
                    benchmark::DoNotOptimize(filters.data());
                }
            });
        }
        for (auto& t : pool) {
            t.join();
        }
    }
    state.counters["channel_fits_per_s"] =
        benchmark::Counter(16.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["threads"] = threads;
}

int AllowedCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return static_cast<int>(std::thread::hardware_concurrency());
    }
    return CPU_COUNT(&set);
}

} // namespace

int main(int argc, char** argv) {
    CheckBitIdentity();
    const int cores = AllowedCores();
    std::vector<int> counts{1};
    if (cores >= 2) {
        counts.push_back(2);
    }
    if (cores > 2) {
        counts.push_back(std::min(cores, 16));
    }
    for (int threads : counts) {
        benchmark::RegisterBenchmark("Fit16Channels", Fit16Channels)
            ->Arg(threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("cores available: %d\n", cores);
    return 0;
}
