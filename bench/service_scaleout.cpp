// Scale-out load on the loopback interface: 1, 2 and 4 instances of the service binary behind
// HAProxy on one PostgreSQL database (a private cluster started here), 16 client threads sending
// 2000 computation requests of 2048 bands each through the real client, over plain HTTP and over
// HTTPS (the balancer terminates TLS); and, as the reference in the same run, one instance on its
// SQLite file without a balancer. Reports requests per second, median and 99th-percentile latency
// and errors per run, and the ratio 4 instances / 1 instance. Bounded: each run ends after its
// 2000 requests (or 60 s). Build with -DLANTERNFIG_BENCHMARKS=ON and run
//   build/bench/bench-service_scaleout
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/PasswordHasher.h"

#include "Support/PostgresCluster.h"
#include "Support/ServiceCluster.h"
#include "Support/TempDir.h"
#include "Support/TestCertificate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace Lanternfig::Service;

constexpr int clientThreads = 16;
constexpr int totalRequests = 2000;
const char* const serviceBinary = LANTERNFIG_BINARY_DIR "/apps/lanternfig-service/lanternfig-service";

// Spaces the 2048 bands evenly on a log scale: i / 2047 runs from 0 to 1, so the frequencies go
// from 10 Hz to 10 * 2000 = 20000 Hz. The gain waves by 6 around a line that falls 20.47 from the
// first band to the last.
Equalizer Curve(double offset) {
    std::vector<Band> bands;
    for (int i = 0; i < 2048; ++i) {
        bands.emplace_back(10 * std::pow(2000.0, i / 2047.0), offset + 6 * std::sin(i * 0.05) - 0.01 * i);
    }
    return Equalizer(std::move(bands), true);
}

// Keeps the rate of each finished run for the lifetime of the process, under keys such as "http/4"
// or "https/sqlite"; Drive writes them and BM_ScalingRatios reads them.
std::map<std::string, double>& RequestRates() {
    static std::map<std::string, double> rates;
    return rates;
}

std::string Name(int t) {
    return "load" + std::to_string(t) + "@example.com";
}

// Must run before Drive, which signs in with these same names and this password.
void AddAccounts(const std::string& database) {
    auto store = OpenAccountStore(database);
    PasswordHasher hasher(1, 8, 1); // the sign-ins are not what is measured
    for (int t = 0; t < clientThreads; ++t) {
        store->Add(Name(t), hasher.Hash("load-password"), 1);
    }
}

// Signs every client in once, then runs the computations and sets the counters.
void Drive(benchmark::State& state, const std::string& base, const std::string& key) {
    UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
    UserHandling::SetTimeout(20);
    UserHandling::SetUserHandlingPath(base);
    UserHandling::WaitForFallbackProbe();
    // The sign-ins happen one by one, outside the timed span. A failure returns before a rate is
    // recorded, so BM_ScalingRatios gets no new value for this key.
    for (int t = 0; t < clientThreads; ++t) {
        if (UserHandling::CheckCredentials(Name(t), "load-password") != UserHandlingResult::Ok) {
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
        // Hands out request numbers: 0 to 1999 lead to a request, and a thread stops at the first
        // number past that, so the counter can end at 2016.
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        // One list per thread, so the threads append without a lock; the lists are merged only
        // after the joins.
        std::vector<std::vector<double>> perThread(clientThreads);
        auto start = std::chrono::steady_clock::now();
        auto stop = start + std::chrono::seconds(60);
        std::vector<std::thread> threads;
        for (int t = 0; t < clientThreads; ++t) {
            // t is copied because the loop goes on changing it; the other locals are captured by
            // reference and stay alive until the joins below.
            threads.emplace_back([&, t] {
                // The deadline is checked only before a request, so one already under way at 60 s
                // still finishes and counts.
                while (next.fetch_add(1) < totalRequests && std::chrono::steady_clock::now() < stop) {
                    auto begin = std::chrono::steady_clock::now();
                    auto answer = UserHandling::ProcessFilterSet(Name(t), "load-password", nearField, mlp);
                    auto end = std::chrono::steady_clock::now();
                    perThread[static_cast<std::size_t>(t)].push_back(std::chrono::duration<double, std::milli>(end - begin).count());
                    // The filter is tested before it is dereferenced. A failed request has already
                    // added its latency, so it counts in the rate and the percentiles as well as
                    // in the errors.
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
    // Needs the sorted list. With 2000 latencies, 0.50 picks index 1000 and 0.99 picks index 1980;
    // the min keeps the index inside the list, and an empty list gives 0.
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * latencies.size()))];
    };
    double rate = static_cast<double>(latencies.size()) / seconds;
    RequestRates()[key] = rate;
    state.counters["requests_per_s"] = rate;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["errors"] = errors;
}

// The limit on computations stays out of reach: 2000 requests over 16 accounts are 125 each on
// average.
const std::vector<std::string> instanceSettings = {"argon2_operations = 1", "argon2_memory_kib = 8",
                                                   "computations_per_12_hours = 100000000", "threads = 4"};

// state.range(0): instances; state.range(1): 1 for HTTPS.
void BM_BalancedPostgres(benchmark::State& state) {
    // Declared first so that it is destroyed last, after the cluster that is given this folder.
    TestSupport::TempDir dir;
    std::string database = TestSupport::PostgresCluster::Shared().CreateDatabase();
    AddAccounts(database);
    bool tls = state.range(1) != 0;
    TestSupport::ServiceCluster::Options options;
    options.serviceBinary = serviceBinary;
    options.folder = dir.path();
    options.database = database;
    options.instances = static_cast<int>(state.range(0));
    options.settings = instanceSettings;
    if (tls) {
        auto certificate = TestSupport::TestCertificate::Create(dir.path(), "DNS:localhost,IP:127.0.0.1");
        options.tlsCertificate = certificate.certificate;
        options.tlsKey = certificate.key;
        Orvik::WPF::HTTP::SetCertificateAuthorityFile(certificate.certificate);
    }
    {
        TestSupport::ServiceCluster cluster(options);
        Drive(state, cluster.BaseAddress(), (tls ? "https/" : "http/") + std::to_string(state.range(0)));
        UserHandling::WaitForFallbackProbe();
    }
    // The setting is process-wide and would otherwise still name a file in this run's folder
    // during later runs.
    Orvik::WPF::HTTP::SetCertificateAuthorityFile(std::nullopt);
}
// Six runs. One iteration already holds the 2000 requests, and manual time reports only the span
// Drive passes to SetIterationTime, without the setup and the sign-ins.
BENCHMARK(BM_BalancedPostgres)
    ->ArgNames({"instances", "https"})
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One instance on SQLite, reached directly (HTTPS served by the instance itself).
void BM_SqliteSingleInstance(benchmark::State& state) {
    TestSupport::TempDir dir;
    bool tls = state.range(0) != 0;
    std::string database = (dir / "accounts.sqlite").string();
    AddAccounts(database);
    int port = TestSupport::FreeLoopbackPort();
    std::filesystem::path config = dir / "service.conf";
    {
        // The inner block closes the stream, so the settings are fully written out before the
        // instance is started with them.
        std::ofstream out(config);
        out << "listen_address = 127.0.0.1\nport = " << port << "\ndata_directory = " << dir.path().string()
            << "\ndatabase = " << database << "\nmax_connections_per_peer = 0\n";
        for (const std::string& line : instanceSettings) {
            out << line << "\n";
        }
        if (tls) {
            auto certificate = TestSupport::TestCertificate::Create(dir.path(), "DNS:localhost,IP:127.0.0.1");
            out << "tls_certificate = " << certificate.certificate.string() << "\ntls_key = " << certificate.key.string() << "\n";
            Orvik::WPF::HTTP::SetCertificateAuthorityFile(certificate.certificate);
        }
    }
    {
        TestSupport::ChildProcess instance({serviceBinary, "--config", config.string()}, {});
        if (!TestSupport::WaitForListener(port, std::chrono::steady_clock::now() + std::chrono::seconds(10))) {
            state.SkipWithError("the instance did not start");
            return;
        }
        Drive(state, std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + "/",
              (tls ? "https/sqlite" : "http/sqlite"));
        UserHandling::WaitForFallbackProbe();
    }
    Orvik::WPF::HTTP::SetCertificateAuthorityFile(std::nullopt);
}
BENCHMARK(BM_SqliteSingleInstance)->ArgName("https")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ratios of the runs above: 4 instances / 1 instance, and 1 balanced instance on PostgreSQL /
// the SQLite reference.
void BM_ScalingRatios(benchmark::State& state) {
    for (auto _ : state) {
    }
    auto& rates = RequestRates();
    for (const char* scheme : {"http", "https"}) {
        std::string s = scheme;
        // count comes first because operator[] would insert a missing key with 0. A ratio whose
        // runs were filtered out gets no counter; rates of 200 for one instance and 600 for four
        // give 3.
        if (rates.count(s + "/4") && rates.count(s + "/1") && rates[s + "/1"] > 0) {
            state.counters[s + "_4_over_1"] = rates[s + "/4"] / rates[s + "/1"];
        }
        if (rates.count(s + "/1") && rates.count(s + "/sqlite") && rates[s + "/sqlite"] > 0) {
            state.counters[s + "_balanced1_over_sqlite"] = rates[s + "/1"] / rates[s + "/sqlite"];
        }
    }
}
// Registered last, as benchmarks run in registration order by default and the rates must be there
// first.
BENCHMARK(BM_ScalingRatios)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
