// A bounded load run against the account and computation service on the loopback interface: the
// service runs in this process, 8 client threads send 2000 computation requests of 2048 bands
// through the real client (a fresh HTTP client per request, as the application does; "reused" runs
// let it keep connections open, "fresh" ones open one per request, as it did before), and the run
// reports requests per second, median and 99th-percentile latency, and errors. Run it pinned to two
// cores to see the figure for a small server:
//   taskset -c 0,1 build/bench/bench-service_load
// Beside it: the cost of one password verification with the default argon2id parameters, and the
// server's and the client's share of one computation request without the network.
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/Endpoints.h"
#include "lanternfig-service/PasswordHasher.h"
#include "lanternfig-service/Service.h"

#include "../tests/Support/TestCertificate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace Lanternfig::Service;

constexpr int clientThreads = 8;
constexpr int totalRequests = 2000;

Equalizer Curve(double offset) {
    std::vector<Band> bands;
    for (int i = 0; i < 2048; ++i) {
        double f = 10 * std::pow(2000.0, i / 2047.0);
        bands.emplace_back(f, offset + 6 * std::sin(i * 0.05) - 0.01 * i);
    }
    return Equalizer(std::move(bands), true);
}

class Folder {
public:
    Folder() {
        path = std::filesystem::temp_directory_path() / ("lanternfig-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;

private:
    static inline int counter = 0;
};

void LoadRun(benchmark::State& state, bool tls, bool reuse) {
    Orvik::WPF::HTTP::SetConnectionReuse(reuse);
    Folder folder;
    ServiceSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.port = 0;
    settings.dataDirectory = folder.path;
    settings.computationsPer12Hours = 1000000;
    settings.threads = clientThreads;
    if (tls) {
        auto certificate = TestSupport::TestCertificate::Create(folder.path, "DNS:localhost,IP:127.0.0.1");
        settings.tlsCertificate = certificate.certificate;
        settings.tlsKey = certificate.key;
        Orvik::WPF::HTTP::SetCertificateAuthorityFile(certificate.certificate);
    }
    Service service(settings);
    service.Start();
    // One account per client thread, with the default (production) password cost.
    for (int t = 0; t < clientThreads; ++t) {
        service.GetAccounts().Create("load" + std::to_string(t) + "@example.com", "load-password");
    }
    UserHandling::SetTimeout(20);
    UserHandling::SetUserHandlingPath(service.BaseAddress());
    UserHandling::WaitForFallbackProbe();
    // Each client signs in first, as the app does before it measures: that pays the password hash
    // once, and the computations then find the credentials remembered.
    for (int t = 0; t < clientThreads; ++t) {
        if (UserHandling::CheckCredentials("load" + std::to_string(t) + "@example.com", "load-password") != UserHandlingResult::Ok) {
            state.SkipWithError("sign-in failed");
            return;
        }
    }
    const Equalizer nearField = Curve(80);
    const Equalizer mlp = Curve(72);

    std::vector<double> latencies;
    int errors = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        std::vector<std::vector<double>> perThread(clientThreads);
        auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < clientThreads; ++t) {
            threads.emplace_back([&, t] {
                std::string name = "load" + std::to_string(t) + "@example.com";
                while (next.fetch_add(1) < totalRequests) {
                    auto begin = std::chrono::steady_clock::now();
                    auto answer = UserHandling::ProcessFilterSet(name, "load-password", nearField, mlp);
                    auto end = std::chrono::steady_clock::now();
                    perThread[t].push_back(std::chrono::duration<double, std::milli>(end - begin).count());
                    if (answer.result != UserHandlingResult::Ok || !answer.filter || answer.filter->Bands().size() != 2048) {
                        ++failed;
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        errors += failed.load();
        for (auto& values : perThread) {
            latencies.insert(latencies.end(), values.begin(), values.end());
        }
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    };
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["errors"] = errors;
    state.counters["requests"] = static_cast<double>(latencies.size());
    service.Stop();
    Orvik::WPF::HTTP::SetCertificateAuthorityFile(std::nullopt);
    Orvik::WPF::HTTP::SetConnectionReuse(true);
}

void BM_CalcLoadHttpLoopback(benchmark::State& state) {
    LoadRun(state, false, state.range(0) != 0);
}
BENCHMARK(BM_CalcLoadHttpLoopback)->ArgName("reused")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CalcLoadHttps(benchmark::State& state) {
    LoadRun(state, true, state.range(0) != 0);
}
BENCHMARK(BM_CalcLoadHttps)->ArgName("reused")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the app does after a measurement: sign in, then one computation per channel (a 7.1 layout:
// eight), one after the other over HTTPS; with and without connection reuse.
void BM_SignInThenEightChannelsHttps(benchmark::State& state) {
    bool reuse = state.range(0) != 0;
    Folder folder;
    ServiceSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.port = 0;
    settings.dataDirectory = folder.path;
    settings.computationsPer12Hours = 1000000;
    settings.argon2Operations = 1; // the handshakes are measured here, not the password hash
    settings.argon2MemoryKiB = 8;
    auto certificate = TestSupport::TestCertificate::Create(folder.path, "DNS:localhost,IP:127.0.0.1");
    settings.tlsCertificate = certificate.certificate;
    settings.tlsKey = certificate.key;
    Orvik::WPF::HTTP::SetCertificateAuthorityFile(certificate.certificate);
    Orvik::WPF::HTTP::SetConnectionReuse(reuse);
    Service service(settings);
    service.Start();
    service.GetAccounts().Create("user@example.com", "pw");
    UserHandling::SetUserHandlingPath(service.BaseAddress());
    UserHandling::WaitForFallbackProbe();
    const Equalizer nearField = Curve(80);
    const Equalizer mlp = Curve(72);
    std::uint64_t connections = Orvik::WPF::HTTP::ConnectionsOpened();
    int errors = 0;
    for (auto _ : state) {
        errors += UserHandling::CheckCredentials("user@example.com", "pw") != UserHandlingResult::Ok;
        for (int channel = 0; channel < 8; ++channel) {
            errors += UserHandling::ProcessFilterSet("user@example.com", "pw", nearField, mlp).result != UserHandlingResult::Ok;
        }
    }
    state.counters["connections_per_sequence"] =
        static_cast<double>(Orvik::WPF::HTTP::ConnectionsOpened() - connections) / static_cast<double>(state.iterations());
    state.counters["errors"] = errors;
    service.Stop();
    Orvik::WPF::HTTP::SetCertificateAuthorityFile(std::nullopt);
    Orvik::WPF::HTTP::SetConnectionReuse(true);
}
BENCHMARK(BM_SignInThenEightChannelsHttps)->ArgName("reused")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One argon2id verification with the default parameters: the cost a sign-in pays.
void BM_PasswordVerification(benchmark::State& state) {
    ServiceSettings defaults;
    PasswordHasher hasher(defaults.argon2Operations, defaults.argon2MemoryKiB, 1);
    std::string hash = hasher.Hash("a password of ordinary length");
    for (auto _ : state) {
        benchmark::DoNotOptimize(hasher.Verify(hash, "a password of ordinary length"));
    }
    state.counters["ops"] = static_cast<double>(defaults.argon2Operations);
    state.counters["memory_MiB"] = static_cast<double>(defaults.argon2MemoryKiB) / 1024;
}
BENCHMARK(BM_PasswordVerification)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The server's work for one computation request with remembered credentials, without the network:
// the reference the load run's per-request cost can be read against.
void BM_CalcEndpointAlone(benchmark::State& state) {
    Folder folder;
    ServiceSettings settings;
    settings.dataDirectory = folder.path;
    settings.computationsPer12Hours = 100000000;
    settings.argon2Operations = 1;
    settings.argon2MemoryKiB = 8;
    settings.Finish();
    Accounts accounts(settings, nullptr, nullptr);
    accounts.Create("calc@example.com", "pw");
    Endpoints endpoints(settings, accounts);
    std::string nf, mlp;
    for (const auto& [curve, text] : {std::pair{Curve(80), &nf}, std::pair{Curve(72), &mlp}}) {
        for (const Band& band : curve.Bands()) {
            *text += (text->empty() ? "" : ";") + UserHandling::BandSelector(band);
        }
    }
    Params params{{"name", "calc@example.com"}, {"password", "pw"}, {"NF", nf}, {"MLP", mlp}};
    for (auto _ : state) {
        std::string answer = endpoints.Calc(params, "Lanternfig/" LANTERNFIG_VERSION);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_CalcEndpointAlone)->Unit(benchmark::kMicrosecond);

// The client's work around one request: formatting both curves and reading the answer.
void BM_ClientEncodeAndParse(benchmark::State& state) {
    Equalizer nearField = Curve(80);
    std::string answer = "OK";
    for (int i = 0; i < 4096; ++i) {
        answer += ";-12.345";
    }
    for (auto _ : state) {
        std::string sent;
        for (const Band& band : nearField.Bands()) {
            sent += UserHandling::BandSelector(band);
            sent += ';';
        }
        auto parsed = UserHandling::ParseCalcAnswer(answer, 2048);
        benchmark::DoNotOptimize(sent);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_ClientEncodeAndParse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
