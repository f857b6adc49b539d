// Forward transforms through a cache against FFTW (single precision, FFTW_MEASURE, out of place)
// in the same run, printed as time ratios per size; also the literal recursion, the
// minimum-phase spectrum, and a transform through a cache made for it alone. The ratios are what matter: absolute times on shared machines are noise.
#include "Vorlen/Utilities/FFTEngine.h"
#include "Vorlen/Utilities/Measurements.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

using namespace Vorlen::Utilities;

namespace {

// Cache-line aligned like FFTW's buffers: the copy of the input into the work buffer is then a
// steady cost (with the heap's 16-byte alignment, the library copy is several times slower for some
// placements, which made earlier runs measure the copy rather than the transform).
using Buffer = std::vector<Complex, AlignedAllocator<Complex>>;

Buffer Signal(std::size_t n) {
    std::mt19937 generator(1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    Buffer x(n);
    for (auto& v : x) {
        v = Complex(value(generator), value(generator));
    }
    return x;
}

// The input is copied into the work buffer on every iteration (the transform is in place and
// would otherwise run on its own growing output); the copy is included in the time.
void Transform(benchmark::State& state, FFTEngine::Path path) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto input = Signal(n);
    Buffer work(n);
    ThreadSafeFFTCache cache(static_cast<int>(n));
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), n * sizeof(Complex));
        FFTEngine::Transform(work, cache, path);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

void Lanternfig(benchmark::State& state) { Transform(state, FFTEngine::Production()); }
void LiteralRecursion(benchmark::State& state) { Transform(state, FFTEngine::Path::Reference); }
void Sse2(benchmark::State& state) { Transform(state, FFTEngine::Path::Sse2); }

void FFTW(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const auto input = Signal(static_cast<std::size_t>(n));
    std::memcpy(in, input.data(), sizeof(fftwf_complex) * n);
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

// The same with the input copied into FFTW's input array on every iteration, as the engine's
// benchmark does: both then transform fresh input each time.
void FFTWWithCopy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    const auto input = Signal(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::memcpy(in, input.data(), sizeof(fftwf_complex) * n);
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}

void MinimumPhase(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    Buffer input(n);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t f = std::min(k, n - k);
        input[k] = Complex(1.0f / (1.0f + 0.001f * static_cast<float>(f)), 0.0f);
    }
    Buffer work(n);
    ThreadSafeFFTCache cache(static_cast<int>(n));
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), n * sizeof(Complex));
        Measurements::MinimumPhaseSpectrum(work, cache);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

// A cache made for one transform while no other cache of that size lives, so the twiddle tables
// of its upper levels are made (the cosines and sines of its top level, copied down) and dropped
// again every time: the cost a single minimum-phase filter pays on top of its transforms.
void CacheAndOneTransform(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto input = Signal(n);
    Buffer work(n);
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), n * sizeof(Complex));
        ThreadSafeFFTCache cache(static_cast<int>(n));
        Measurements::ProcessFFT(work, cache);
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {4096, 16384, 65536, 131072}) {
        b->Arg(n);
    }
}

BENCHMARK(FFTW)->Apply(Sizes)->Repetitions(5);
BENCHMARK(FFTWWithCopy)->Apply(Sizes)->Repetitions(5);
BENCHMARK(Lanternfig)->Apply(Sizes)->Repetitions(5);
BENCHMARK(Sse2)->Apply(Sizes)->Repetitions(5);
BENCHMARK(LiteralRecursion)->Apply(Sizes)->Repetitions(3);
BENCHMARK(MinimumPhase)->Arg(131072)->Repetitions(3);
BENCHMARK(CacheAndOneTransform)->Arg(131072)->Repetitions(3);

// Prints the usual table, then each transform's time relative to FFTW's at the same size. With
// repetitions, the fastest repetition of each counts: interference from other work on a shared
// machine only ever adds time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.error_message.empty()) {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                const double time = run.GetAdjustedRealTime();
                const auto found = times.find(name);
                if (found == times.end() || time < found->second) {
                    times[name] = time;
                }
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nTime relative to FFTW (fftwf, FFTW_MEASURE, out of place); the engine's time includes\n"
                    "copying the input, FFTW's once without and once with the same copy:\n");
        std::printf("  %-16s %14s %12s %12s\n", "", "", "vs FFTW", "vs FFTW+copy");
        for (const char* name : {"Lanternfig", "Sse2", "LiteralRecursion"}) {
            for (int n : {4096, 16384, 65536, 131072}) {
                const auto ours = times.find(std::string(name) + "/" + std::to_string(n));
                const auto fftw = times.find("FFTW/" + std::to_string(n));
                const auto copied = times.find("FFTWWithCopy/" + std::to_string(n));
                if (ours == times.end() || fftw == times.end()) {
                    continue;
                }
                std::printf("  %-16s %7d points: %11.2fx", name, n, ours->second / fftw->second);
                if (copied != times.end()) {
                    std::printf(" %11.2fx", ours->second / copied->second);
                }
                std::printf("\n");
            }
        }
    }

private:
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv) {
    // Repetitions of different benchmarks are interleaved, so FFTW and the engine see the same
    // machine conditions; a flag given on the command line still wins.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
