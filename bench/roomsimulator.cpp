// Simulating a whole 9.1.6 room (16 loudspeakers, a near-field and a listening-position curve each),
// as the command line does once per simulated measurement file; the goal is well under a second.
// The reference is the part every stored curve pays anyway, the smoothing and band building of the
// same 32 curves, so the ratio of the two shows what the model itself costs (a few tens of times
// the smoothing: about 45 modes and two reflections evaluated at each of 2048 frequencies).
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Vorlen/Roomcal/Equalization/EQGenerator.h"
#include "Vorlen/Roomcal/Utilities/GraphUtils.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using Lanternfig::Simulation::RoomSimulator;
using Vorlen::Channels::ReferenceChannel;
using enum Vorlen::Channels::ReferenceChannel;

const std::vector<ReferenceChannel> layout916 = {
    FrontLeft,    FrontCenter,   FrontRight,   WideRight,    SideRight,   RearRight,  RearLeft,     SideLeft,
    WideLeft,     TopFrontLeft,  TopFrontRight, TopSideRight, TopRearRight, TopRearLeft, TopSideLeft, ScreenLFE};

void Simulate916(benchmark::State& state) {
    std::uint64_t seed = 1;
    for (auto _ : state) {
        RoomSimulator simulator(seed++);
        auto measurement = simulator.Simulate(layout916);
        benchmark::DoNotOptimize(measurement.Loudspeakers.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(layout916.size()));
}
BENCHMARK(Simulate916)->Unit(benchmark::kMillisecond);

// Reference: smoothing and band building of 32 curves of 2048 points.
void StoreCurves916(benchmark::State& state) {
    std::vector<float> samples(2048);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(40.0 + 3.0 * ((i * 7919) % 13) / 13.0);
    }
    for (auto _ : state) {
        for (std::size_t curve = 0; curve < 2 * layout916.size(); ++curve) {
            std::vector<float> smoothed =
                Vorlen::Roomcal::Utilities::GraphUtils::SmoothGraph(samples, 10.0f, 20000.0f, 1.0f / 3.0f, 1.0f / 6.0f);
            auto stored = Vorlen::Roomcal::Equalization::EQGenerator::FromGraph(smoothed, 10.0, 20000.0);
            benchmark::DoNotOptimize(stored.Bands().data());
        }
    }
}
BENCHMARK(StoreCurves916)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
