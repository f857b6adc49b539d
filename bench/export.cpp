// Exporting a simulated measurement to every export target, as the export command does it for
// one: the filter set of the target prepared and written, packed into a ZIP archive (the manual
// targets as their text).
//
// ExportToEveryTarget (9.1.6, 16 channels) times in one run, alternately so that the ratios
// compare the same machine state:
//  - sequential: one target after the other, the channels in order (ExportArchive::Write);
//  - per target: one target after the other, its channels on worker threads (one per core);
//  - batch on k cores: ExportBatch with k workers, the process pinned to k processors, for k =
//    1, 2, 4 and every core: every (target, channel) pair a task, shared fits.
// Every archive and text is the same in all of them (the tests check it).
//
// After the benchmarks, the peak memory of an all-targets batch export on every core is measured
// for 16 to 128 unnamed channels, each in a child process of its own (its maximum resident set as
// the kernel accounts it), and for 128 channels also that of the per-target export; the growth
// per channel should stay constant.
//
// The room curves are computed locally before timing: the service's computation is not what is
// measured here.
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Process/ExportArchive.h"
#include "Lanternfig/Process/ExportBatch.h"
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Lanternfig/Simulation/RoomSimulator.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Lanternfig::TargetCurveGenerator;
using Lanternfig::TargetDevice;
using Lanternfig::Process::ExportArchive;
using Lanternfig::Process::ExportBatch;
using Lanternfig::Process::ExportJob;
using Lanternfig::Process::ExportOptions;
using Lanternfig::Process::FilterGenerationMode;
using Lanternfig::Process::FilterSetHandling;
using Lanternfig::Process::IProgressSink;
using Vorlen::Channels::ReferenceChannel;
namespace fs = std::filesystem;

struct Quiet : IProgressSink {
    void SetProgressText(std::string) override {}
};

std::vector<int> AllowedProcessors() {
    cpu_set_t set;
    std::vector<int> processors;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                processors.push_back(cpu);
            }
        }
    }
    if (processors.empty()) {
        for (unsigned cpu = 0; cpu < std::max(1u, std::thread::hardware_concurrency()); ++cpu) {
            processors.push_back(static_cast<int>(cpu));
        }
    }
    return processors;
}

int AllowedCores() { return static_cast<int>(AllowedProcessors().size()); }

// This thread, and the threads it starts, on the first `count` allowed processors while it lives.
class Pinned {
public:
    explicit Pinned(int count) {
        haveSaved = sched_getaffinity(0, sizeof saved, &saved) == 0;
        std::vector<int> processors = AllowedProcessors();
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < count && i < static_cast<int>(processors.size()); ++i) {
            CPU_SET(processors[static_cast<std::size_t>(i)], &set);
        }
        sched_setaffinity(0, sizeof set, &set);
    }
    ~Pinned() {
        if (haveSaved) {
            sched_setaffinity(0, sizeof saved, &saved);
        }
    }
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

private:
    cpu_set_t saved;
    bool haveSaved = false;
};

std::vector<ReferenceChannel> Channels916() {
    const Lanternfig::Language::Locale& texts = Lanternfig::Language::Locale::Active();
    for (const auto& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == texts.Surround916()) {
            return layout.Channels();
        }
    }
    throw std::runtime_error("the 9.1.6 layout is missing");
}

struct Fixture {
    fs::path folder;
    fs::path measurement;
    std::vector<TargetCurveGenerator> roomCurves;

    explicit Fixture(const std::vector<ReferenceChannel>& channels) {
        folder = fs::temp_directory_path() / ("lanternfig-bench-export-" + std::to_string(::getpid()));
        fs::create_directories(folder);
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
    static Fixture fixture(Channels916());
    return fixture;
}

// Every target of the measurement once, one after the other; `jobs` 1 is the sequential export,
// more put each target's channels on that many threads.
void ExportTargetByTarget(const Fixture& f, int jobs) {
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

// Every target of the measurement in one batch on `workers` threads; each archive its own file.
void ExportInOneBatch(const Fixture& f, int workers) {
    FilterSetHandling handler(f.roomCurves, true, true);
    std::vector<ExportJob> jobs;
    for (const TargetDevice& target : handler.Targets()) {
        ExportJob job;
        job.options.target = target;
        job.options.mode = FilterGenerationMode::UnifiedSoundField;
        job.name = "Room";
        job.tempFolder = f.folder / "temp";
        job.archive = f.folder / ("Room " + std::to_string(jobs.size()) + ".zip");
        job.measurementFile = f.measurement;
        jobs.push_back(std::move(job));
    }
    for (const auto& outcome : ExportBatch::Run(handler, jobs, Lanternfig::Language::Locale::Active(), workers)) {
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        benchmark::DoNotOptimize(outcome.text.data());
    }
}

std::vector<int> BatchCores() {
    std::vector<int> cores;
    for (int k : {1, 2, 4}) {
        if (k < AllowedCores()) {
            cores.push_back(k);
        }
    }
    cores.push_back(AllowedCores());
    return cores;
}

struct Figures {
    double sequential = 0;
    double perTarget = 0;
    std::map<int, double> batch; // by cores
    int cores = 0;
} figures;

void ExportToEveryTarget(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const int cores = AllowedCores();
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    Figures sum;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ExportTargetByTarget(f, 1);
        auto t1 = Clock::now();
        ExportTargetByTarget(f, cores);
        auto t2 = Clock::now();
        sum.sequential += seconds(t0, t1);
        sum.perTarget += seconds(t1, t2);
        for (int k : BatchCores()) {
            Pinned pinned(k);
            auto b0 = Clock::now();
            ExportInOneBatch(f, k);
            sum.batch[k] += seconds(b0, Clock::now());
        }
    }
    const double n = static_cast<double>(state.iterations());
    figures.sequential = sum.sequential / n;
    figures.perTarget = sum.perTarget / n;
    for (auto& [k, total] : sum.batch) {
        figures.batch[k] = total / n;
        state.counters["batch_" + std::to_string(k) + "_cores_s"] = total / n;
    }
    figures.cores = cores;
    state.counters["sequential_s"] = figures.sequential;
    state.counters["per_target_s"] = figures.perTarget;
    state.counters["sequential/batch"] = figures.sequential / figures.batch[cores];
}
BENCHMARK(ExportToEveryTarget)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);

// The child's side of the peak-memory figures: one all-targets export of `channels` unnamed
// channels, as a batch on every core or target by target with the channels on every core.
int PeakMemoryChild(int channels, bool batch) {
    Lanternfig::Language::Locale::Active();
    Fixture f(std::vector<ReferenceChannel>(static_cast<std::size_t>(channels), ReferenceChannel::Unknown));
    if (batch) {
        ExportInOneBatch(f, AllowedCores());
    } else {
        ExportTargetByTarget(f, AllowedCores());
    }
    return 0;
}

// The maximum resident set of a child running PeakMemoryChild, MiB; negative when it failed.
double PeakMemoryMiB(int channels, bool batch) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string flag = std::string(batch ? "--peak-memory-batch=" : "--peak-memory-per-target=") + std::to_string(channels);
    char* argv[] = {self.data(), flag.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        for (auto [prefix, batch] : {std::pair{"--peak-memory-batch=", true}, {"--peak-memory-per-target=", false}}) {
            if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
                return PeakMemoryChild(std::atoi(argv[i] + std::strlen(prefix)), batch);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.cores > 0) {
        std::printf("9.1.6 to every target, seconds (speed-up against the sequential export):\n");
        std::printf("  sequential               %6.2f s\n", figures.sequential);
        std::printf("  per target, %2d cores     %6.2f s  (%.2fx)\n", figures.cores, figures.perTarget,
                    figures.sequential / figures.perTarget);
        for (const auto& [k, time] : figures.batch) {
            std::printf("  batch, %2d core%s          %6.2f s  (%.2fx; %.2fx of the batch on 1 core)\n", k,
                        k == 1 ? " " : "s", time, figures.sequential / time, figures.batch.begin()->second / time);
        }
    }
    if (const char* skip = std::getenv("LANTERNFIG_BENCH_SKIP_MEMORY"); skip && *skip) {
        return 0;
    }
    std::printf("Peak memory of an all-targets export of unnamed channels on %d cores (child processes):\n",
                AllowedCores());
    std::map<int, double> peaks;
    for (int channels : {16, 32, 64, 128}) {
        peaks[channels] = PeakMemoryMiB(channels, true);
        std::printf("  batch, %3d channels: %7.1f MiB\n", channels, peaks[channels]);
    }
    for (auto it = std::next(peaks.begin()); it != peaks.end(); ++it) {
        auto before = std::prev(it);
        std::printf("  growth from %3d to %3d channels: %.2f MiB per channel\n", before->first, it->first,
                    (it->second - before->second) / (it->first - before->first));
    }
    std::printf("  per target, 128 channels: %7.1f MiB\n", PeakMemoryMiB(128, false));
    return 0;
}
