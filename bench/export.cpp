// Exporting a simulated 9.1.6 measurement (16 channels) to every export target, as the export
// command does it: the filter set of the target prepared and written into a folder, packed into a
// ZIP archive (the manual targets as their text). Each iteration exports every target once with the
// channels in order and once with the channels on worker threads (one per core), timed
// alternately so the ratio compares the same machine state.
//
// The room curves are computed locally before timing: the service's computation is not what is
// measured here.
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Process/ExportArchive.h"
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Lanternfig/Simulation/RoomSimulator.h"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetDevice;
using Lanternfig::Process::ExportArchive;
using Lanternfig::Process::ExportOptions;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterSetHandling;
using Lanternfig::Process::IProgressSink;
namespace fs = std::filesystem;

struct Quiet : IProgressSink {
    void SetProgressText(std::string) override {}
};

int AllowedCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }
    return CPU_COUNT(&set);
}

struct Fixture {
    fs::path folder;
    fs::path measurement;
    std::vector<TargetCurveGenerator> roomCurves;

    Fixture() {
        folder = fs::temp_directory_path() / ("lanternfig-bench-export-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const Lanternfig::Language::Locale& texts = Lanternfig::Language::Locale::Active();
        std::vector<Vorlen::Channels::ReferenceChannel> channels;
        for (const auto& layout : Lanternfig::Models::Layout::Layouts()) {
            if (layout.Name() == texts.Surround916()) {
                channels = layout.Channels();
            }
        }
        if (channels.size() != 16) {
            throw std::runtime_error("the 9.1.6 layout is missing");
        }
        auto room = Lanternfig::Simulation::RoomSimulator(1).Simulate(channels);
        for (const auto& loudspeaker : room.Loudspeakers) {
            roomCurves.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint)
                .SetCalibrated(true);
        }
        measurement = folder / "Room.lfm";
        Lanternfig::MeasurementFile::Save(roomCurves, measurement);
        for (TargetCurveGenerator& generator : roomCurves) {
            generator.DumbSetup();
        }
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Every target of the measurement once; `jobs` 1 is the sequential export.
void ExportEveryTarget(const Fixture& f, int jobs) {
    FilterSetHandling handler(f.roomCurves, true, true);
    Quiet progress;
    for (const TargetDevice& target : handler.Targets()) {
        ExportOptions options;
        options.target = target;
        options.mode = FilterGenerationMode::UnifiedSoundField;
        options.parallel = jobs > 1;
        options.workers = jobs;
        if (target.manual) {
            benchmark::DoNotOptimize(handler.FilterSetCreator::Export(target, options.mode, options.allowedPeak, nullptr,
                                                                      Lanternfig::Language::Locale::Active(),
                                                                      options.parallel, jobs));
        } else {
            ExportArchive::Write(handler, options, "Room", f.folder / "temp", f.folder / "Room.zip", f.measurement,
                                 progress);
        }
    }
}

struct Figures {
    double sequential = 0;
    double parallel = 0;
    int jobs = 0;
} figures;

void ExportToEveryTarget(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const int jobs = AllowedCores();
    using Clock = std::chrono::steady_clock;
    double sequential = 0, parallel = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ExportEveryTarget(f, 1);
        auto t1 = Clock::now();
        ExportEveryTarget(f, jobs);
        auto t2 = Clock::now();
        sequential += std::chrono::duration<double>(t1 - t0).count();
        parallel += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    figures = {sequential / n, parallel / n, jobs};
    state.counters["sequential_s"] = figures.sequential;
    state.counters["parallel_s"] = figures.parallel;
    state.counters["jobs"] = jobs;
    state.counters["sequential/parallel"] = figures.sequential / figures.parallel;
}
BENCHMARK(ExportToEveryTarget)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.jobs > 0) {
        std::printf("9.1.6 to every target: sequential %.2f s, parallel (%d jobs) %.2f s, "
                    "parallel/sequential %.3f (speed-up %.2fx)\n",
                    figures.sequential, figures.jobs, figures.parallel, figures.parallel / figures.sequential,
                    figures.sequential / figures.parallel);
    }
    return 0;
}
