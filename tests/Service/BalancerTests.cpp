// Instances of the real service binary behind HAProxy on one PostgreSQL database, on loopback:
// the balancer spreads the load, and when an instance is killed in the middle of it, it routes
// around it; at most the requests in flight there fail, and no computation is lost or counted
// twice.
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/PasswordHasher.h"

#include "Support/PostgresCluster.h"
#include "Support/ServiceCluster.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace Lanternfig::Service;
using namespace std::chrono_literals;

Equalizer WorkingCurve(double offset) {
    std::vector<Band> bands;
    for (int i = 0; i < 2048; ++i) {
        bands.emplace_back(10 * std::pow(2000.0, i / 2047.0), offset + 3 * std::sin(i * 0.01));
    }
    return Equalizer(std::move(bands), true);
}

TEST(BalancerTest, AnInstanceKilledDuringTheLoadCostsAtMostItsRequestsInFlight) {
    TestSupport::TempDir dir;
    std::string database = TestSupport::PostgresCluster::Shared().CreateDatabase();
    constexpr int clients = 8;
    {
        // Accounts made beforehand, through the store, with the instances' password cost.
        auto store = OpenAccountStore(database);
        PasswordHasher hasher(1, 8, 1);
        for (int i = 0; i < clients; ++i) {
            ASSERT_TRUE(store->Add("load" + std::to_string(i) + "@example.com", hasher.Hash("pw"), 1));
        }
    }
    TestSupport::ServiceCluster::Options options;
    options.serviceBinary = LANTERNFIG_BINARY_DIR "/apps/lanternfig-service/lanternfig-service";
    options.folder = dir.path();
    options.database = database;
    options.instances = 3;
    options.settings = {"argon2_operations = 1", "argon2_memory_kib = 8", "computations_per_12_hours = 1000000", "threads = 4"};
    TestSupport::ServiceCluster cluster(options);
    UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
    UserHandling::SetTimeout(10);
    UserHandling::SetUserHandlingPath(cluster.BaseAddress());
    UserHandling::WaitForFallbackProbe();

    const Equalizer nearField = WorkingCurve(80);
    const Equalizer mlp = WorkingCurve(74);
    std::atomic<int> ok{0};
    std::atomic<int> failed{0};
    std::atomic<int> okAfterKill{0};
    std::atomic<bool> killed{false};
    auto until = std::chrono::steady_clock::now() + 3s;
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
        threads.emplace_back([&, t] {
            std::string name = "load" + std::to_string(t) + "@example.com";
            while (std::chrono::steady_clock::now() < until) {
                auto answer = UserHandling::ProcessFilterSet(name, "pw", nearField, mlp);
                if (answer.result == UserHandlingResult::Ok && answer.filter && answer.filter->Bands().size() == 2048) {
                    ++ok;
                    okAfterKill += killed ? 1 : 0;
                } else {
                    ++failed;
                }
            }
        });
    }
    std::this_thread::sleep_for(1s);
    cluster.KillInstance(1);
    killed = true;
    for (auto& thread : threads) {
        thread.join();
    }
    RecordProperty("answered", ok.load());
    RecordProperty("failed", failed.load());
    EXPECT_LE(failed, clients) << "more failures than requests in flight";
    EXPECT_GT(okAfterKill, 2 * clients) << "the others did not take the load";

    // Every answered computation is counted once; a request cut off on the killed instance may
    // have been counted before it died, never twice.
    std::size_t counted = OpenAccountStore(database)->Snapshot().computations.size();
    EXPECT_GE(counted, static_cast<std::size_t>(ok.load()));
    EXPECT_LE(counted, static_cast<std::size_t>(ok.load() + failed.load()));
    EXPECT_EQ(OpenAccountStore(database)->List().size(), static_cast<std::size_t>(clients));
    UserHandling::WaitForFallbackProbe();
}

} // namespace
