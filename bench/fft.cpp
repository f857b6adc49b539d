// Forward transforms through a cache against FFTW (single precision, FFTW_MEASURE, out of place)
// in the same run, printed as time ratios per size: in place (with the copy of the input), out of
// place, and the arithmetic the 4096-point transform cannot do without, alone; also the literal
// recursion, the minimum-phase spectrum, and a transform through a cache made for it alone. The ratios are what matter: absolute times on shared machines are noise.
#include "Vorlen/Utilities/FFTEngine.h"
#include "Vorlen/Utilities/Measurements.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <immintrin.h>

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

// Out of place, from an input array into an output array, as FFTW's plan runs: no copy.
void OutOfPlace(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto input = Signal(n);
    Buffer output(n);
    ThreadSafeFFTCache cache(static_cast<int>(n));
    for (auto _ : state) {
        FFTEngine::Transform(input, output, cache, FFTEngine::Production());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

// What bounds the transform: the additions (and subtractions) and multiplications it must make,
// with nothing else. Its results must be bit-identical to the literal recursion, so it makes
// every one of that recursion's operations: per level above the 8-point kernels N/2 butterflies of
// 4 multiplications and 6 additions, and per 8-point kernel 52 additions and 4 multiplications
// (the AVX2 path: 8 lanes per butterfly vector, 4 kernels per vector). For 4096 points that is
// 17152 vector additions and 9472 vector multiplications. This runs the same number of each on
// registers alone (independent chains, so only throughput counts): no loads, stores, shuffles or
// sign changes, which the transform needs on top. FFTW makes far fewer operations (its codelets
// skip trivial twiddles and share sums), which a bit-identical transform cannot.
struct Operations {
    long additions;
    long multiplications;
};

Operations TransformOperations(int log2n) {
    const long n = 1L << log2n;
    const long butterflyVectors = (log2n - 3) * (n / 2) / 8;
    const long leafVectors = (n / 8) / 4;
    return {butterflyVectors * 6 + leafVectors * 26, butterflyVectors * 4 + leafVectors * 2};
}

__attribute__((target("avx2"))) void ArithmeticFloorAvx2(long rounds, float* out) {
    // Nine sums and five products per round: the transform's ratio of additions to products.
    __m256 a0 = _mm256_set1_ps(0.1f), a1 = _mm256_set1_ps(0.2f), a2 = _mm256_set1_ps(0.3f), a3 = _mm256_set1_ps(0.4f),
           a4 = _mm256_set1_ps(0.5f), a5 = _mm256_set1_ps(0.6f), a6 = _mm256_set1_ps(0.7f), a7 = _mm256_set1_ps(0.8f),
           a8 = _mm256_set1_ps(0.9f);
    __m256 m0 = _mm256_set1_ps(1.1f), m1 = _mm256_set1_ps(1.2f), m2 = _mm256_set1_ps(1.3f), m3 = _mm256_set1_ps(1.4f),
           m4 = _mm256_set1_ps(1.5f);
    const __m256 step = _mm256_set1_ps(1e-7f);
    const __m256 factor = _mm256_set1_ps(0.9999999f);
    for (long r = 0; r < rounds; ++r) {
        a0 = _mm256_add_ps(a0, step);
        a1 = _mm256_add_ps(a1, step);
        a2 = _mm256_add_ps(a2, step);
        m0 = _mm256_mul_ps(m0, factor);
        a3 = _mm256_add_ps(a3, step);
        a4 = _mm256_add_ps(a4, step);
        m1 = _mm256_mul_ps(m1, factor);
        a5 = _mm256_add_ps(a5, step);
        m2 = _mm256_mul_ps(m2, factor);
        a6 = _mm256_add_ps(a6, step);
        a7 = _mm256_add_ps(a7, step);
        m3 = _mm256_mul_ps(m3, factor);
        a8 = _mm256_add_ps(a8, step);
        m4 = _mm256_mul_ps(m4, factor);
    }
    const __m256 sums = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)),
                                      _mm256_add_ps(_mm256_add_ps(a4, a5), _mm256_add_ps(a6, _mm256_add_ps(a7, a8))));
    const __m256 products =
        _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(m0, m1), _mm256_mul_ps(m2, m3)), m4);
    _mm256_storeu_ps(out, _mm256_add_ps(sums, products));
}

void ArithmeticFloor(benchmark::State& state) {
    if (!FFTEngine::Avx2Supported()) {
        state.SkipWithError("no AVX2");
        return;
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    int log2n = 0;
    while ((std::size_t{1} << log2n) < n) {
        ++log2n;
    }
    const Operations operations = TransformOperations(log2n);
    const long rounds = operations.additions / 9;
    alignas(32) float out[8];
    for (auto _ : state) {
        ArithmeticFloorAvx2(rounds, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.counters["additions"] = static_cast<double>(rounds * 9);
    state.counters["multiplications"] = static_cast<double>(rounds * 5);
}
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
BENCHMARK(OutOfPlace)->Apply(Sizes)->Repetitions(5);
BENCHMARK(ArithmeticFloor)->Arg(4096)->Repetitions(5);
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
        std::printf("\nTime relative to FFTW (fftwf, FFTW_MEASURE, out of place), FFTW's once without and once with\n"
                    "a copy of the input. Lanternfig and Sse2 transform in place and copy the input first; OutOfPlace\n"
                    "transforms from the input into an output array; ArithmeticFloor is the additions and\n"
                    "multiplications of the bit-identical 4096-point transform alone, on registers:\n");
        std::printf("  %-16s %14s %12s %12s\n", "", "", "vs FFTW", "vs FFTW+copy");
        for (const char* name : {"Lanternfig", "OutOfPlace", "ArithmeticFloor", "Sse2", "LiteralRecursion"}) {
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
