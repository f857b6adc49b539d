// The README's main job as a user waits for it: the `lanternfig export` program run whole on a
// simulated 5.1 measurement for Equalizer APO, once with the service it runs inside itself and once
// against a service that is already running (the public service's password cost, the credentials
// remembered from an earlier export), in turns A B A B ... in the same run. Each run's wall time
// and peak memory (the child's maximum resident set, as the kernel accounts it) are taken; the
// medians and the median of the pairwise ratios are printed. The runs are started by a small
// launcher process, so their peaks do not start from this program's memory.
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "lanternfig-service/Service.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int Pairs = 15;

struct Run {
    double seconds = 0;
    double peakMiB = 0;
};

// Runs the program with its output thrown away, in the launcher's child; nullopt when it fails.
std::optional<Run> Launch(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

// A child process, forked before anything else is loaded, starts the program runs: a process
// started from this one would begin with this one's resident set (the service, the measurement)
// as its peak, since the kernel counts the memory a process had before it replaced itself.
class Launcher {
public:
    void Start() {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            throw std::runtime_error("no pipes for the launcher");
        }
        pid = fork();
        if (pid < 0) {
            throw std::runtime_error("cannot fork the launcher");
        }
        if (pid == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            Serve(toChild[0], fromChild[1]);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        requests = toChild[1];
        replies = fromChild[0];
    }
    ~Launcher() {
        if (pid > 0) {
            close(requests);
            close(replies);
            waitpid(pid, nullptr, 0);
        }
    }

    // Throws when the program fails.
    Run Program(const std::vector<std::string>& arguments) {
        std::string request;
        for (const std::string& argument : arguments) {
            request += argument;
            request.push_back('\0');
        }
        const std::uint64_t size = request.size();
        Reply reply{};
        if (!WriteAll(requests, &size, sizeof size) || !WriteAll(requests, request.data(), request.size()) ||
            !ReadAll(replies, &reply, sizeof reply) || !reply.ok) {
            throw std::runtime_error(arguments.front() + " failed");
        }
        return {reply.seconds, reply.peakMiB};
    }

private:
    struct Reply {
        bool ok;
        double seconds;
        double peakMiB;
    };
    static bool WriteAll(int fd, const void* data, std::size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = write(fd, p, size);
            if (n <= 0) {
                return false;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool ReadAll(int fd, void* data, std::size_t size) {
        char* p = static_cast<char*>(data);
        while (size > 0) {
            ssize_t n = read(fd, p, size);
            if (n <= 0) {
                return false;
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static void Serve(int in, int out) {
        std::uint64_t size = 0;
        while (ReadAll(in, &size, sizeof size)) {
            std::string request(size, '\0');
            if (!ReadAll(in, request.data(), request.size())) {
                return;
            }
            std::vector<std::string> arguments;
            for (std::size_t at = 0; at < request.size();) {
                std::size_t end = request.find('\0', at);
                arguments.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            std::optional<Run> run = Launch(arguments);
            Reply reply{run.has_value(), run ? run->seconds : 0, run ? run->peakMiB : 0};
            if (!WriteAll(out, &reply, sizeof reply)) {
                return;
            }
        }
    }

    pid_t pid = -1;
    int requests = -1;
    int replies = -1;
};

Launcher launcher;

Run RunProgram(const std::vector<std::string>& arguments) { return launcher.Program(arguments); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double embedded = 0, running = 0, ratio = 0;
    double embeddedMiB = 0, runningMiB = 0;
    bool measured = false;
} figures;

void EmbeddedAgainstRunningService(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("lanternfig-bench-service-export-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const Lanternfig::Language::Locale& texts = Lanternfig::Language::Locale::Active();
    std::vector<Vorlen::Channels::ReferenceChannel> channels;
    for (const auto& layout : Lanternfig::Models::Layout::Layouts()) {
        if (layout.Name() == texts.Surround51()) {
            channels = layout.Channels();
        }
    }
    std::vector<Lanternfig::TargetCurveGenerator> roomCurves;
    for (const auto& loudspeaker : Lanternfig::Simulation::RoomSimulator(1).Simulate(channels).Loudspeakers) {
        roomCurves.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint)
            .SetCalibrated(true);
    }
    const fs::path measurement = folder / "Living room.lfm";
    Lanternfig::MeasurementFile::Save(roomCurves, measurement);

    // The running service: the public defaults, on the loopback interface, making the account at
    // its first sign-in.
    Lanternfig::Service::ServiceSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.port = 0;
    settings.dataDirectory = folder / "service";
    settings.local = true;
    // Every run computes six channels: the limit meant for users must not end the benchmark.
    settings.computationsPer12Hours = 1000000;
    fs::create_directories(settings.dataDirectory);
    Lanternfig::Service::Service service(settings);
    service.Start();
    const fs::path passwordFile = folder / "password";
    std::ofstream(passwordFile) << "a password of the bench\n";

    const std::string program = LANTERNFIG_PROGRAM;
    const std::vector<std::string> embedded = {program, "export", measurement.string(), "--target", "Equalizer APO",
                                               "-o", (folder / "embedded.zip").string()};
    const std::vector<std::string> running = {program, "export", measurement.string(), "--target", "Equalizer APO",
                                              "-o", (folder / "running.zip").string(), "--service", service.BaseAddress(),
                                              "--user", "bench@localhost", "--password-file", passwordFile.string()};
    // Warm-up: the first makes the account and leaves its credentials remembered.
    RunProgram(running);
    RunProgram(embedded);

    std::vector<double> a, b, ratios, aMiB, bMiB;
    for (auto _ : state) {
        for (int i = 0; i < Pairs; ++i) {
            Run first = RunProgram(embedded);
            Run second = RunProgram(running);
            a.push_back(first.seconds);
            b.push_back(second.seconds);
            ratios.push_back(first.seconds / second.seconds);
            aMiB.push_back(first.peakMiB);
            bMiB.push_back(second.peakMiB);
        }
    }
    service.Stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    figures = {Median(a), Median(b), Median(ratios), Median(aMiB), Median(bMiB), true};
    state.counters["embedded_s"] = figures.embedded;
    state.counters["running_s"] = figures.running;
    state.counters["embedded/running"] = figures.ratio;
    state.counters["embedded_MiB"] = figures.embeddedMiB;
    state.counters["running_MiB"] = figures.runningMiB;
}
BENCHMARK(EmbeddedAgainstRunningService)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    launcher.Start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (figures.measured) {
        std::printf("5.1 to Equalizer APO, medians of %d runs each: embedded service %.3f s (%.1f MiB), running "
                    "service %.3f s (%.1f MiB); embedded/running %.2fx (median of the pairs)\n",
                    Pairs, figures.embedded, figures.embeddedMiB, figures.running, figures.runningMiB, figures.ratio);
    }
    return 0;
}
