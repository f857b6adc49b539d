// The service against clients that do not play by the rules, on the loopback interface: bodies
// that never end, clients that trickle, one peer opening many connections, password guessing.
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/Service.h"

#include "RawConnection.h"
#include "ServiceFixture.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using namespace Lanternfig::Service;
using ServiceTests::RawConnection;
using namespace std::chrono_literals;

constexpr const char* user = "user@example.com";
constexpr const char* password = "right-pw";

class HostileClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings = ServiceTests::CheapSettings(dir.path());
        UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
        UserHandling::SetTimeout(5);
    }
    void TearDown() override { UserHandling::WaitForFallbackProbe(); }

    Service& Start() {
        service = std::make_unique<Service>(settings, clock.Function(), std::make_unique<ServiceTests::CapturingMailer>(mail));
        service->Start();
        EXPECT_EQ(service->GetAccounts().Create(user, password), CreateOutcome::Created);
        UserHandling::SetUserHandlingPath(service->BaseAddress());
        UserHandling::WaitForFallbackProbe();
        return *service;
    }

    TestSupport::TempDir dir;
    ServiceSettings settings;
    ServiceTests::TestClock clock;
    std::shared_ptr<ServiceTests::CapturingMailer::Shared> mail = std::make_shared<ServiceTests::CapturingMailer::Shared>();
    std::unique_ptr<Service> service;
};

// Sends `head`, then a chunked body of up to `total` bytes, stopping as soon as the service
// answers or closes; gives the answer and how much of the body went out.
struct Streamed {
    std::string answer;
    std::size_t sent = 0;
};
Streamed StreamChunked(int port, const std::string& head, std::size_t total) {
    RawConnection connection(port);
    Streamed result;
    if (!connection.Send(head)) {
        return result;
    }
    const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
    while (result.sent < total && !connection.Readable()) {
        if (!connection.Send(chunk)) {
            break;
        }
        result.sent += 0x4000;
    }
    if (result.sent >= total) {
        connection.Send("0\r\n\r\n");
    }
    result.answer = connection.ReadUntilClosed(5s);
    return result;
}

TEST_F(HostileClientTest, ChunkedBodiesPastTheLimitAreRefusedWith413OnEveryEndpoint) {
    settings.maxBodyBytes = 64 * 1024;
    Start();
    constexpr std::size_t total = 64u << 20;
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    for (const Case& c : {Case{"POST", "/calc.php", 413}, Case{"POST", "/check.php", 413}, Case{"POST", "/change.php", 413},
                          Case{"POST", "/forgot.php", 413}, Case{"POST", "/fallback.php", 413}, Case{"POST", "/reset", 413},
                          Case{"POST", "/no-such-endpoint", 404}, Case{"PUT", "/calc.php", 405},
                          Case{"DELETE", "/check.php", 405}}) {
        std::string head = std::string(c.method) + " " + c.path +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n";
        Streamed streamed = StreamChunked(service->Port(), head, total);
        EXPECT_EQ(RawConnection::Status(streamed.answer), c.status) << c.method << " " << c.path;
        // The service stopped reading near the limit; what went out beyond it sat in socket buffers.
        EXPECT_LT(streamed.sent, 16u << 20) << c.method << " " << c.path;
    }
    // A declared length past the limit is refused before any of the body is read.
    RawConnection declared(service->Port());
    ASSERT_TRUE(declared.Send("POST /calc.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: 1000000000\r\n\r\nname="));
    EXPECT_EQ(RawConnection::Status(declared.ReadUntilClosed(5s)), 413);
    // Within the limit a chunked body is read as any other.
    RawConnection small(service->Port());
    std::string form = std::string("name=") + "user%40example.com&password=" + password;
    ASSERT_TRUE(small.Send("POST /check.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                           [&] {
                               char size[16];
                               std::snprintf(size, sizeof size, "%zx", form.size());
                               return std::string(size);
                           }() +
                           "\r\n" + form + "\r\n0\r\n\r\n"));
    std::string answer = small.ReadUntilClosed(5s);
    EXPECT_EQ(RawConnection::Status(answer), 200) << answer;
    EXPECT_EQ(answer.substr(answer.size() - 4), "\r\nOK") << answer;
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
}

TEST_F(HostileClientTest, AnEndlessHeaderLineIsCutOff) {
    Start();
    RawConnection connection(service->Port());
    ASSERT_TRUE(connection.Send("GET /check.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: "));
    std::size_t sent = 0;
    const std::string piece(16384, 'b');
    while (sent < (64u << 20) && !connection.Readable() && connection.Send(piece)) {
        sent += piece.size();
    }
    EXPECT_TRUE(connection.ClosedWithin(5s));
    EXPECT_LT(sent, 16u << 20);
}

TEST_F(HostileClientTest, RequestsThatTrickleAreCutOffAtTheDeadline) {
    settings.requestDeadlineSeconds = 1;
    Start();
    struct Case {
        const char* what;
        std::string head;
        std::string drip;
    };
    const std::vector<Case> cases = {
        {"headers", "POST /check.php HTTP/1.1\r\n", "X-Drip: 1\r\n"},
        {"body", "POST /check.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 100000\r\n\r\n",
         "name=x&"},
    };
    for (const Case& c : cases) {
        RawConnection connection(service->Port());
        ASSERT_TRUE(connection.Send(c.head));
        // Each piece well within the read time-out (5 s), for longer than the deadline allows.
        auto start = std::chrono::steady_clock::now();
        bool cut = false;
        while (std::chrono::steady_clock::now() - start < 6s) {
            if (connection.Readable(200) || !connection.Send(c.drip)) {
                cut = true;
                break;
            }
        }
        EXPECT_TRUE(cut) << c.what;
        EXPECT_TRUE(connection.ClosedWithin(3s)) << c.what;
    }
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
}

TEST_F(HostileClientTest, SlowClientsCannotStarveTheOthers) {
    settings.threads = 2;
    settings.maxConnectionsPerPeer = 6;
    settings.requestDeadlineSeconds = 2;
    Start();
    // Sixteen connections from one address, and one each from sixteen others, all trickling a
    // header line every 200 ms.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawConnection>(service->Port(), "127.0.0.2"));
    }
    for (int i = 0; i < 16; ++i) {
        std::string address = "127.0.1." + std::to_string(i + 1);
        slow.push_back(std::make_unique<RawConnection>(service->Port(), address.c_str()));
    }
    std::atomic<bool> done{false};
    std::thread drip([&] {
        for (auto& connection : slow) {
            connection->Send("POST /check.php HTTP/1.1\r\n");
        }
        while (!done) {
            for (auto& connection : slow) {
                connection->Send("X-Drip: 1\r\n");
            }
            std::this_thread::sleep_for(200ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    // The one address got its six connections, the rest were closed at once.
    int refused = 0;
    for (int i = 0; i < 16; ++i) {
        refused += slow[static_cast<std::size_t>(i)]->ClosedWithin(0ms) ? 1 : 0;
    }
    EXPECT_EQ(refused, 10);

    // Normal clients meanwhile (as many at once as their address may open): every request answered,
    // each well within its time-out.
    UserHandling::SetTimeout(2);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::future<UserHandlingResult>> normal;
        for (int i = 0; i < 6; ++i) {
            normal.push_back(std::async(std::launch::async, [] { return UserHandling::CheckCredentials(user, password); }));
        }
        for (auto& result : normal) {
            EXPECT_EQ(result.get(), UserHandlingResult::Ok);
        }
    }
    // Every trickling connection is closed by the deadline at the latest.
    for (auto& connection : slow) {
        EXPECT_TRUE(connection->ClosedWithin(5s));
    }
    done = true;
    drip.join();
}

TEST_F(HostileClientTest, GuessingPasswordsIsThrottledPerAccountAndPerAddress) {
    settings.signInFailuresPerAccount = 6;
    settings.signInFailuresPerPeer = 10;
    settings.signInWindowSeconds = 600;
    Start();
    // The client checks twice (POST, then GET) when the first answer is not OK: three wrong
    // passwords are six failures.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(UserHandling::CheckCredentials(user, "guess-" + std::to_string(i)), UserHandlingResult::WrongPassword);
    }
    // Now even the right password is refused, on every endpoint that takes it, with the token the
    // client reads as "too many, try later".
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::RateLimit);
    EXPECT_EQ(UserHandling::ChangePassword(user, password, "new-pw"), UserHandlingResult::RateLimit);
    Vorlen::Roomcal::Equalization::Equalizer curve({{100, 1}, {200, 2}}, true);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, curve, curve).result, UserHandlingResult::RateLimit);
    // The window passes: the right password works again.
    clock.Advance(601);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);

    // An unknown name is throttled alike, so the answers tell nothing about which names exist.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(UserHandling::CheckCredentials("nobody@example.com", "x"), UserHandlingResult::InvalidUsername);
    }
    EXPECT_EQ(UserHandling::CheckCredentials("nobody@example.com", "x"), UserHandlingResult::RateLimit);
    clock.Advance(601);

    // Per address: failures over many names add up, and stop the address from trying more.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UserHandling::CheckCredentials("name" + std::to_string(i) + "@example.com", "x"),
                  UserHandlingResult::InvalidUsername);
    }
    EXPECT_EQ(UserHandling::CheckCredentials("other@example.com", "x"), UserHandlingResult::InvalidUsername);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::RateLimit);
    // Directly (no address) the account itself is not throttled.
    EXPECT_EQ(service->GetAccounts().Verify(user, password).outcome, Verification::Ok);
}

TEST_F(HostileClientTest, ForwardedAddressesCountOnlyFromTrustedBalancers) {
    settings.signInFailuresPerAccount = 1000;
    settings.signInFailuresPerPeer = 2;
    settings.trustedProxies = {"127.0.0.5"};
    Start();
    auto check = [&](const char* source, const std::string& forwarded, const std::string& name) {
        RawConnection connection(service->Port(), source);
        std::string body = "name=" + name + "&password=wrong";
        connection.Send("POST /check.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Connection: close\r\nX-Forwarded-For: " + forwarded + "\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
        std::string answer = connection.ReadUntilClosed(5s);
        return answer.substr(answer.find("\r\n\r\n") + 4);
    };
    // Through the balancer, two clients: each has its own count.
    EXPECT_EQ(check("127.0.0.5", "10.0.0.1, 192.0.2.7", "a%40x"), "NEXISTS");
    EXPECT_EQ(check("127.0.0.5", "10.0.0.1, 192.0.2.7", "b%40x"), "NEXISTS");
    EXPECT_EQ(check("127.0.0.5", "192.0.2.7", "c%40x"), "RATE");
    EXPECT_EQ(check("127.0.0.5", "192.0.2.8", "c%40x"), "NEXISTS");
    // An untrusted peer cannot shed its count by naming another address.
    EXPECT_EQ(check("127.0.0.6", "192.0.2.9", "d%40x"), "NEXISTS");
    EXPECT_EQ(check("127.0.0.6", "192.0.2.10", "e%40x"), "NEXISTS");
    EXPECT_EQ(check("127.0.0.6", "192.0.2.11", "f%40x"), "RATE");
}

TEST_F(HostileClientTest, UnknownNamesAndOverLongPasswordsCostOneHashLikeAWrongPassword) {
    Start();
    Accounts& accounts = service->GetAccounts();
    PasswordHasher& hasher = accounts.Hasher();
    struct Case {
        const char* what;
        std::string name;
        std::string password;
        Verification outcome;
    };
    const std::vector<Case> cases = {
        {"wrong password", user, "wrong", Verification::WrongPassword},
        {"unknown name", "nobody@example.com", "wrong", Verification::NoSuchAccount},
        {"over-long password", user, std::string(Accounts::MaxPasswordBytes + 1, 'p'), Verification::WrongPassword},
        {"over-long, unknown name", "nobody@example.com", std::string(100000, 'p'), Verification::NoSuchAccount},
        {"right password, first time", user, password, Verification::Ok},
    };
    for (const Case& c : cases) {
        std::uint64_t before = hasher.Verifications();
        EXPECT_EQ(accounts.Verify(c.name, c.password).outcome, c.outcome) << c.what;
        EXPECT_EQ(hasher.Verifications() - before, 1u) << c.what;
    }
    // Over HTTP an over-long password for an existing account is a wrong password.
    EXPECT_EQ(UserHandling::CheckCredentials(user, std::string(5000, 'p')), UserHandlingResult::WrongPassword);
}

} // namespace
