// What a trace scope costs: a traced call with tracing off against the same call untraced (the
// reference), and with tracing on into /dev/null for comparison. Off should be within noise of the
// reference: no names, argument text or formats are computed.
#include "Lanternfig/Tracer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Expensive {
    std::string ToString() const { return std::string(64, 'x'); }
};

[[gnu::noinline]] int Untraced(int a, double b, const Expensive&) {
    benchmark::DoNotOptimize(b);
    return a + 1;
}

[[gnu::noinline]] int Traced(int a, double b, const Expensive& e) {
    LANTERNFIG_TRACE(a, b, e);
    benchmark::DoNotOptimize(b);
    return a + 1;
}

void Reference(benchmark::State& state) {
    Expensive e;
    int n = 0;
    for (auto _ : state) {
        n = Untraced(n, 0.5, e);
    }
    benchmark::DoNotOptimize(n);
}

void TracingOff(benchmark::State& state) {
    Lanternfig::Tracer::Stop();
    Expensive e;
    int n = 0;
    for (auto _ : state) {
        n = Traced(n, 0.5, e);
    }
    benchmark::DoNotOptimize(n);
}

void TracingOn(benchmark::State& state) {
    if (!Lanternfig::Tracer::Start("/dev/null")) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    Expensive e;
    int n = 0;
    for (auto _ : state) {
        n = Traced(n, 0.5, e);
    }
    Lanternfig::Tracer::Stop();
    benchmark::DoNotOptimize(n);
}

void LogInfoOff(benchmark::State& state) {
    Lanternfig::Tracer::Stop();
    Expensive e;
    for (auto _ : state) {
        Lanternfig::Tracer::LogInfo("{0} {1:0.00} {2}", 1, 2.5, e);
    }
}

BENCHMARK(Reference);
BENCHMARK(TracingOff);
BENCHMARK(TracingOn);
BENCHMARK(LogInfoOff);

} // namespace

BENCHMARK_MAIN();
