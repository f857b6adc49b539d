// The client against the real service on the loopback interface, and against scripted servers for
// answers the real service never gives.
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/RoomComputation.h"
#include "lanternfig-service/Service.h"

#include "ServiceFixture.h"
#include "Support/LoopbackServers.h"
#include "Support/TempDir.h"
#include "Support/TestCertificate.h"
#include "Vorlen/Utilities/Files.h"
#include "Vorlen/Utilities/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Orvik::WPF::HTTP;
using Vorlen::Roomcal::Equalization::Band;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace Lanternfig::Service;
namespace NumberText = Vorlen::Utilities::NumberText;

// The account that Start() creates. Both constants sit at namespace scope, so the lambda without
// captures in ConcurrentComputationsAllSucceed can use them too.
constexpr const char* user = "user@example.com";
constexpr const char* password = "right-pw";

// A curve on the client's working grid: 2048 (or `count`) bands from 10 Hz to 20 kHz.
Equalizer WorkingCurve(std::size_t count, double (*gain)(double frequency)) {
    // The gain comes in as a plain function pointer, so only lambdas without captures fit.
    std::vector<Band> bands;
    for (std::size_t i = 0; i < count; ++i) {
        // Logarithmic spacing: the exponent runs from 0 to 1, so the first band is 10 * 2000^0 =
        // 10 Hz and the last 10 * 2000^1 = 20000 Hz. The count must be at least 2, since a single
        // band would divide 0 by 0.
        double f = 10 * std::pow(2000.0, static_cast<double>(i) / static_cast<double>(count - 1));
        bands.emplace_back(f, gain(f));
    }
    return Equalizer(std::move(bands), true);
}

// A level of about 80 that falls by 6 for each octave below 50 Hz: at 25 Hz the log term is 6 *
// log2(2) = 6, while from 50 Hz up min() pins it to 0. The sine adds a ripple of at most 1 either
// way.
Equalizer NearField(std::size_t count = 2048) {
    return WorkingCurve(count, [](double f) { return 80 - 6 * std::log2(50 / std::min(f, 50.0)) + std::sin(f / 300); });
}

// A narrow resonance on a gentle downward slope. At 45 Hz x is 0 and the full 8 is added; a tenth
// of an octave away exp(-0.01 * 200) leaves only about 1.1 of it. The last term takes off half a
// unit per octave above 10 Hz.
Equalizer Mlp(std::size_t count = 2048) {
    return WorkingCurve(count, [](double f) {
        double x = std::log2(f / 45);
        return 74 + 8 * std::exp(-x * x * 200) - std::log2(f / 10) * 0.5;
    });
}

// Repeats one value in the wire form of a curve: Gains(3, "1") gives "1;1;1", with no separator at
// either end, and a count of 0 gives an empty string.
std::string Gains(std::size_t count, const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? ";" : "") + value;
    }
    return text;
}

// Runs the client's static functions against a service or a scripted server on this machine. A
// test changes settings first and then calls Start(), which builds the service from them and
// points the client at it. The client's base, fallback addresses, timeout and certificate
// authority are static state that outlives a test, so SetUp and TearDown put them back.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only prepares the settings. The service is not started here, so that a test can still
        // change them, or do without the service altogether.
        settings = CheapSettings(dir.path());
        UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
        // Set before each test because ServerThatNeverAnswersTimesOut lowers it to one second and
        // TearDown leaves it alone.
        UserHandling::SetTimeout(5);
    }
    void TearDown() override {
        // Comes first: a probe still under way works with the very client state that the next
        // lines reset, and the servers it may be talking to are about to be destroyed.
        UserHandling::WaitForFallbackProbe();
        HTTP::SetCertificateAuthorityFile(std::nullopt);
        UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
    }

    // Builds and starts the service from the current settings, makes sure the test account exists,
    // and returns once the client's fallback probe has finished. To start a second service, reset
    // the first before calling this, because make_unique constructs the new one before the
    // assignment destroys the old.
    Service& Start() {
        service = std::make_unique<Service>(settings, clock.Function(), std::make_unique<ServiceTests::CapturingMailer>(mail));
        service->Start();
        // A second start on the same data directory finds the account already there. Creating it
        // again would not give Created, and a password changed in the meantime has to survive.
        if (!service->GetAccounts().Store().Find(user)) {
            EXPECT_EQ(service->GetAccounts().Create(user, password), CreateOutcome::Created);
        }
        UseBase(service->BaseAddress());
        return *service;
    }
    // Setting the path starts a probe in the background that may replace the base with the
    // fallback endpoint. Waiting for it makes the address used by the next request predictable.
    // The base must end in a slash, since endpoint names are appended to it as they are.
    void UseBase(const std::string& base) {
        UserHandling::SetUserHandlingPath(base);
        UserHandling::WaitForFallbackProbe();
    }
    // Returns a copy made under the lock, because the service may add messages from its own
    // threads while a test reads them.
    std::vector<MailMessage> Mails() {
        std::lock_guard lock(mail->mutex);
        return mail->messages;
    }

    using Settings = ServiceSettings;
    static Settings CheapSettings(const std::filesystem::path& path) { return ServiceTests::CheapSettings(path); }

    // Members are destroyed in reverse order, so the service at the end goes first, before the
    // mailbox, the clock and the directory it was given. Keep the directory at the top and the
    // service at the bottom.
    TestSupport::TempDir dir;
    Settings settings;
    ServiceTests::TestClock clock;
    // Shared with the mailer handed to the service, so a test can read the messages, or make
    // sending fail, without reaching into the service. The same mailbox serves every service the
    // test starts.
    std::shared_ptr<ServiceTests::CapturingMailer::Shared> mail = std::make_shared<ServiceTests::CapturingMailer::Shared>();
    std::unique_ptr<Service> service;
};

TEST_F(ClientTest, AccountRequestsSpeakEveryAccountToken) {
    Start();
    ASSERT_EQ(service->GetAccounts().Create("banned@example.com", "pw"), CreateOutcome::Created);
    ASSERT_TRUE(service->GetAccounts().Store().SetBanned("banned@example.com", true));

    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    // The address is matched without regard to case, so this finds the account stored in lower
    // case.
    EXPECT_EQ(UserHandling::CheckCredentials("USER@example.com", password), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "wrong"), UserHandlingResult::WrongPassword);
    EXPECT_EQ(UserHandling::CheckCredentials("nobody@example.com", password), UserHandlingResult::InvalidUsername);
    EXPECT_EQ(UserHandling::CheckCredentials("banned@example.com", "pw"), UserHandlingResult::Banned);
    EXPECT_EQ(UserHandling::CheckCredentials("", ""), UserHandlingResult::DataError);

    EXPECT_EQ(UserHandling::ChangePassword(user, "wrong", "next-pw"), UserHandlingResult::WrongPassword);
    EXPECT_EQ(UserHandling::ChangePassword("nobody@example.com", password, "next-pw"), UserHandlingResult::InvalidUsername);
    EXPECT_EQ(UserHandling::ChangePassword("banned@example.com", "pw", "next-pw"), UserHandlingResult::Banned);
    EXPECT_EQ(UserHandling::ChangePassword(user, password, ""), UserHandlingResult::DataError);

    EXPECT_EQ(UserHandling::ForgotPassword("nobody@example.com"), UserHandlingResult::InvalidUsername);
    EXPECT_EQ(UserHandling::ForgotPassword("banned@example.com"), UserHandlingResult::Banned);
    EXPECT_EQ(UserHandling::ForgotPassword(""), UserHandlingResult::DataError);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::Ok);
    // Exactly one message: the three refused requests above must not have sent mail.
    ASSERT_EQ(Mails().size(), 1u);
    EXPECT_EQ(Mails()[0].to, user);
    // From here on the mailer fails, and the request that just gave Ok must report ServerError
    // instead of claiming that a mail is on its way.
    mail->fail = true;
    clock.Advance(3600);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::ServerError);

    // Kept for the end, since the old password stops working here and the checks above depend on
    // it. The refused changes earlier must have left it in force, or this call would fail.
    EXPECT_EQ(UserHandling::ChangePassword(user, password, "next-pw"), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::WrongPassword);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "next-pw"), UserHandlingResult::Ok);
}

TEST_F(ClientTest, ClientsBelowTheMinimumVersionAreToldToUpdate) {
    struct Case {
        const char* minimum;
        UserHandlingResult expected;
    };
    // The minimum is inclusive: a client whose own version equals it is still served.
    for (const Case& c : {Case{"99.0", UserHandlingResult::OldVersion}, Case{"0.0.1", UserHandlingResult::Ok},
                          Case{LANTERNFIG_VERSION, UserHandlingResult::Ok}}) {
        TestSupport::TempDir data;
        settings = CheapSettings(data.path());
        settings.minimumClientVersion = c.minimum;
        // The previous service has to be gone before Start() constructs the next one. Each case
        // also gets its own data directory, so the account is created afresh.
        service.reset();
        Start();
        EXPECT_EQ(UserHandling::CheckCredentials(user, password), c.expected) << c.minimum;
        // The calculation needs its own check, as it goes to another endpoint than the credentials
        // and has its own result mapping in the client.
        EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, c.expected) << c.minimum;
        if (c.expected == UserHandlingResult::OldVersion) {
            EXPECT_EQ(UserHandling::ChangePassword(user, password, "x"), c.expected);
            EXPECT_EQ(UserHandling::ForgotPassword(user), c.expected);
        }
    }
}

TEST_F(ClientTest, CalcGivesRoomCurveAndFilterOnTheNearFieldFrequencies) {
    Start();
    Equalizer nearField = NearField();
    Equalizer mlp = Mlp();
    auto answer = UserHandling::ProcessFilterSet(user, password, nearField, mlp);
    ASSERT_EQ(answer.result, UserHandlingResult::Ok);
    // Both curves are optional, and the lines below dereference them without another look, so the
    // test must stop here if one is absent.
    ASSERT_TRUE(answer.roomCurve && answer.filter);
    ASSERT_EQ(answer.roomCurve->Bands().size(), 2048u);
    ASSERT_EQ(answer.filter->Bands().size(), 2048u);

    // The service computes from the gains as sent (two decimals) and answers three decimals.
    std::vector<double> sentNear, sentMlp;
    // Repeats the rounding of the request: BandSelector writes the gain as it is sent, and parsing
    // that text gives the number the service received. Computing from the unrounded gains would
    // add an error of up to 0.005 per input, more than the tolerance below allows.
    for (std::size_t i = 0; i < 2048; ++i) {
        sentNear.push_back(*NumberText::ParseDouble(UserHandling::BandSelector(nearField.Bands()[i])));
        sentMlp.push_back(*NumberText::ParseDouble(UserHandling::BandSelector(mlp.Bands()[i])));
    }
    RoomResult expected = RoomComputation::Compute(sentNear, sentMlp);
    for (std::size_t i = 0; i < 2048; ++i) {
        ASSERT_EQ(answer.roomCurve->Bands()[i].Frequency, nearField.Bands()[i].Frequency) << i;
        ASSERT_EQ(answer.filter->Bands()[i].Frequency, nearField.Bands()[i].Frequency) << i;
        // Rounding to three decimals moves a value by at most half of 0.001, hence 0.0005. The
        // extra 1e-9 absorbs floating-point noise for values that lie right on that edge.
        ASSERT_NEAR(answer.roomCurve->Bands()[i].Gain, expected.roomCurve[i], 0.0005 + 1e-9) << i;
        ASSERT_NEAR(answer.filter->Bands()[i].Gain, expected.filter[i], 0.0005 + 1e-9) << i;
    }
    // In the bass, the corrected response follows the room curve.
    for (std::size_t i = 0; i < 2048; ++i) {
        double f = nearField.Bands()[i].Frequency;
        // This range takes in the 45 Hz resonance of Mlp(), so the filter has to cut a real peak
        // for the sum of response and filter to come within 1.5 of the room curve.
        if (f > 30 && f < 150) {
            double corrected = mlp.Bands()[i].Gain + answer.filter->Bands()[i].Gain;
            ASSERT_NEAR(corrected, answer.roomCurve->Bands()[i].Gain, 1.5) << f;
        }
    }
}

TEST_F(ClientTest, CalcRefusalsCarryNoCurves) {
    // Two computations are allowed in the window, and the second attempt beyond them bans the
    // account. Both limits must be set before Start().
    settings.computationsPer12Hours = 2;
    settings.banAfterRateViolations = 2;
    Start();
    auto expectRefused = [](const UserHandling::FilterSetResult& answer, UserHandlingResult expected) {
        EXPECT_EQ(answer.result, expected);
        EXPECT_FALSE(answer.roomCurve);
        EXPECT_FALSE(answer.filter);
    };
    expectRefused(UserHandling::ProcessFilterSet(user, "wrong", NearField(), Mlp()), UserHandlingResult::LoginError);
    expectRefused(UserHandling::ProcessFilterSet("nobody@example.com", password, NearField(), Mlp()),
                  UserHandlingResult::LoginError);
    // The curves must have the same number of bands: 2048 against 2047 is refused.
    expectRefused(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp(2047)), UserHandlingResult::DataError);
    expectRefused(UserHandling::ProcessFilterSet(user, password, Equalizer(), Equalizer()), UserHandlingResult::DataError);

    // Both of these succeed, which shows that the four refusals above used up none of the two
    // allowed computations.
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
    // The third computation is the first violation and gives RateLimit; the fourth is the second
    // violation, reaches banAfterRateViolations and is already answered with Banned.
    expectRefused(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()), UserHandlingResult::RateLimit);
    expectRefused(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()), UserHandlingResult::Banned);
    // The ban belongs to the account, not to the calculation: the credentials check now reports it
    // as well.
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Banned);
    // Thirteen hours put all the computations above outside the 12-hour window, so a mere rate
    // limit would have ended. The ban stays.
    clock.Advance(13 * 3600);
    expectRefused(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()), UserHandlingResult::Banned);
}

TEST_F(ClientTest, MalformedCalcDataIsRefusedWithData) {
    Start();
    std::string url = service->BaseAddress() + "calc.php";
    // Posts straight to the endpoint, since the client would build well-formed fields and could
    // not send most of these bodies.
    auto post = [&](HTTP::FormData data) { return HTTP::POST(url, data, 5); };
    std::string good = Gains(2048, "1.00");
    struct Case {
        const char* what;
        HTTP::FormData data;
    };
    // Each body is meant to break one rule only. "1;;2" and "1;2;" both split into three fields,
    // so they match the three bands of MLP and fail on the empty one, not on the count. In
    // "difference overflows" both numbers are finite, but they lie 3.4e308 apart, beyond the
    // largest double of about 1.8e308.
    const std::vector<Case> cases = {
        {"no NF", {{"name", user}, {"password", password}, {"MLP", good}}},
        {"no MLP", {{"name", user}, {"password", password}, {"NF", good}}},
        {"no password", {{"name", user}, {"NF", good}, {"MLP", good}}},
        {"empty NF", {{"name", user}, {"password", password}, {"NF", ""}, {"MLP", good}}},
        {"empty band", {{"name", user}, {"password", password}, {"NF", "1;;2"}, {"MLP", "1;2;3"}}},
        {"trailing separator", {{"name", user}, {"password", password}, {"NF", "1;2;"}, {"MLP", "1;2;3"}}},
        {"counts differ", {{"name", user}, {"password", password}, {"NF", Gains(3, "1")}, {"MLP", Gains(4, "1")}}},
        {"8193 bands", {{"name", user}, {"password", password}, {"NF", Gains(8193, "0")}, {"MLP", Gains(8193, "0")}}},
        {"NaN", {{"name", user}, {"password", password}, {"NF", "1;NaN"}, {"MLP", "1;2"}}},
        {"Infinity", {{"name", user}, {"password", password}, {"NF", "1;2"}, {"MLP", "-Infinity;2"}}},
        {"overflow", {{"name", user}, {"password", password}, {"NF", "1e999;2"}, {"MLP", "1;2"}}},
        {"difference overflows", {{"name", user}, {"password", password}, {"NF", "-1.7e308;2"}, {"MLP", "1.7e308;2"}}},
        {"words", {{"name", user}, {"password", password}, {"NF", "one;two"}, {"MLP", "1;2"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(post(c.data), "DATA") << c.what;
    }
    // The largest accepted curve: 8192 bands each way.
    std::string largest = post({{"name", user}, {"password", password}, {"NF", Gains(8192, "-3.5")}, {"MLP", Gains(8192, "2")}});
    // Stops the test if the answer is refused, because the separator count and the prefix below
    // only make sense for a full answer.
    ASSERT_EQ(largest.substr(0, 3), "OK;");
    // One separator stands before each number, after the leading "OK", so 8192 room curve gains
    // and 8192 filter gains give 16384.
    EXPECT_EQ(std::count(largest.begin(), largest.end(), ';'), 2 * 8192);
    // The two inputs differ by 2 - (-3.5) = 5.5, which appears as 5.500 because answers carry
    // three decimals. The 13 characters cover the first number and most of the second.
    EXPECT_EQ(largest.substr(0, 13), "OK;5.500;5.50") << largest.substr(0, 40);
    // Refused data does not count against the limit: only the one computation above did.
    std::int64_t id = service->GetAccounts().Store().Find(user)->id;
    // With a limit of 2, the computation above plus this one fill the window, so the next is
    // Limited. Had a single refused body been counted, this line would already give Limited.
    EXPECT_EQ(service->GetAccounts().Store().RecordComputation(id, clock.now, 2, 12 * 3600, 0), ComputationOutcome::Allowed);
    EXPECT_EQ(service->GetAccounts().Store().RecordComputation(id, clock.now, 2, 12 * 3600, 0), ComputationOutcome::Limited);
}

TEST_F(ClientTest, CheckFallsBackToGetOnlyWhenPostIsNotOk) {
    struct Case {
        int postStatus;
        std::string postAnswer;
        std::string getAnswer;
        UserHandlingResult expected;
        std::size_t requests;
    };
    // Columns: status and text of the POST, text of the GET, the expected result, and the number
    // of requests to check.php. Only status 200 with exactly "OK" ends after the POST. "OK\n" and
    // a 500 carrying "OK" both lead to the GET, whose answer alone then decides, even when it
    // turns a WRONG into Ok.
    const std::vector<Case> cases = {
        {200, "OK", "WRONG", UserHandlingResult::Ok, 1},
        {200, "WRONG", "OK", UserHandlingResult::Ok, 2},
        {200, "WRONG", "WRONG", UserHandlingResult::WrongPassword, 2},
        {200, "OK\n", "NEXISTS", UserHandlingResult::InvalidUsername, 2},
        {500, "OK", "BAN", UserHandlingResult::Banned, 2},
        {200, "", "ok", UserHandlingResult::ResultError, 2},
    };
    // The name and the password contain characters with a meaning of their own in a query or a
    // form (space, +, &, =, %, /, ?, #), so a missing or doubled escape shows up in the
    // comparisons below.
    const std::string name = "a+b c@example.com";
    const std::string secret = "p&q=r %/?#";
    for (const Case& c : cases) {
        // The handler refers to the current case. That holds because the server is a local of the
        // loop body and is destroyed before the loop moves on.
        TestSupport::ScriptedServer scripted([&](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "POST") {
                res.status = c.postStatus;
                res.set_content(c.postAnswer, "text/plain");
            } else if (req.path == "/check.php") {
                res.set_content(c.getAnswer, "text/plain");
            } else {
                res.set_content("NO", "text/plain"); // the fallback probe
            }
        });
        UseBase(scripted.Base());
        EXPECT_EQ(UserHandling::CheckCredentials(name, secret), c.expected) << c.postAnswer << " / " << c.getAnswer;
        std::vector<TestSupport::RecordedRequest> requests;
        for (const auto& request : scripted.Requests()) {
            // Leaves out the fallback probe, which the same server records and which would upset
            // the count.
            if (request.path == "/check.php") {
                requests.push_back(request);
            }
        }
        // Must stop the test on a mismatch, as the lines below index the list by the expected
        // count.
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[0].body, "name=" + HTTP::Escape(name) + "&password=" + HTTP::Escape(secret));
        if (c.requests == 2) {
            EXPECT_EQ(requests[1].method, "GET");
            EXPECT_EQ(requests[1].target, "/check.php?name=" + HTTP::Escape(name) + "&password=" + HTTP::Escape(secret));
            // The server's decoded parameters must equal the original text, which proves the round
            // trip and not only the escaped form.
            EXPECT_EQ(requests[1].params.find("name")->second, name);
            EXPECT_EQ(requests[1].params.find("password")->second, secret);
        }
    }
}

TEST_F(ClientTest, GetCheckAgainstTheService) {
    Start();
    std::string base = service->BaseAddress();
    EXPECT_EQ(UserHandling::UserHandlingGet(base + "check.php?name=user%40example.com&password=right-pw"), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::UserHandlingGet(base + "check.php?name=user%40example.com&password=wrong"),
              UserHandlingResult::WrongPassword);
    // An answer that is none of the known tokens maps to ResultError, not to a refusal of the
    // password.
    EXPECT_EQ(UserHandling::UserHandlingGet(base + "no-such-endpoint.php"), UserHandlingResult::ResultError);
}

TEST_F(ClientTest, FallbackProbeSwitchesEveryRequestToTheFallbackEndpoint) {
    // With this answer to the probe the client replaces its base by "fallback.php?path=", so an
    // endpoint name appended to it becomes the value of path.
    settings.fallbackAnswer = "OK";
    settings.requestLog = (dir / "requests.log").string();
    Start();
    std::string base = service->BaseAddress();
    ASSERT_EQ(UserHandling::UserHandlingPath(), base + "fallback.php?path=");

    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "wrong"), UserHandlingResult::WrongPassword); // POST, then GET
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ChangePassword(user, password, "after-fallback"), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "after-fallback"), UserHandlingResult::Ok);

    service->Stop(); // flushes nothing further into the log
    std::vector<std::string> lines = Vorlen::Utilities::Files::ReadAllLines(dir / "requests.log");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        // No line may name another path. This takes in the probe itself, and both the POST and the
        // GET of the wrong password above.
        EXPECT_NE(line.find(" /fallback.php 200"), std::string::npos) << line;
    }
}

TEST_F(ClientTest, FallbackProbeAnsweringOtherwiseKeepsTheBase) {
    // Only the exact text "OK" switches: lower case, a trailing line break and an empty answer all
    // leave the base as it was.
    for (const char* answer : {"NO", "ok", "OK\n", ""}) {
        TestSupport::TempDir data;
        settings = CheapSettings(data.path());
        settings.fallbackAnswer = answer;
        service.reset();
        Start();
        EXPECT_EQ(UserHandling::UserHandlingPath(), service->BaseAddress()) << '"' << answer << '"';
    }
}

TEST_F(ClientTest, ProbeAndFallbackAddressesAreSettings) {
    settings.fallbackAnswer = "OK";
    Start();
    TestSupport::ScriptedServer probe([](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    // Set after Start(), whose own probe must still run with the defaults. The first address is
    // the one that gets probed, the second the one used when the probe answers "OK".
    UserHandling::SetFallbackAddresses(probe.Base() + "probe", service->BaseAddress() + "fallback.php");
    // Names under .invalid never resolve, so the sign-in below can only succeed by way of the
    // fallback address.
    UseBase("https://unreachable.invalid/");
    EXPECT_EQ(UserHandling::UserHandlingPath(), service->BaseAddress() + "fallback.php?path=");
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    EXPECT_EQ(probe.Requests().at(0).path, "/probe");
}

TEST_F(ClientTest, ProbeOfAReplacedBaseChangesNothing) {
    Start(); // answers the probe with "NO"
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on more than once, whereas a plain
    // future allows only a single get().
    std::shared_future<void> released = release.get_future().share();
    TestSupport::ScriptedServer slow([released](const httplib::Request&, httplib::Response& res) {
        released.wait();
        res.set_content("OK", "text/plain");
    });
    UserHandling::SetUserHandlingPath(slow.Base());             // its probe waits
    UserHandling::SetUserHandlingPath(service->BaseAddress());  // replaced before that probe answers
    // Must come after the second path is set and before the wait. Earlier, the first probe could
    // answer while its base was still current; later, the wait would last until that probe timed
    // out.
    release.set_value();
    UserHandling::WaitForFallbackProbe();
    EXPECT_EQ(UserHandling::UserHandlingPath(), service->BaseAddress());
    EXPECT_EQ(slow.Requests().size(), 1u); // the slow probe did run and answered "OK"
}

TEST_F(ClientTest, ServerThatNeverAnswersTimesOut) {
    TestSupport::SilentServer silent;
    // The probe and the requests below each have to run into the limit, so one second instead of
    // five keeps the test short.
    UserHandling::SetTimeout(1);
    UseBase("http://127.0.0.1:" + std::to_string(silent.port) + "/");
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::ResultError);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::ResultError);
    auto calc = UserHandling::ProcessFilterSet(user, password, NearField(), Mlp());
    // The calculation reports the silence as ConnectionError, while the account requests above
    // take the same silence for an unusable answer and give ResultError.
    EXPECT_EQ(calc.result, UserHandlingResult::ConnectionError);
    EXPECT_FALSE(calc.roomCurve);
}

// A refused connection is no answer, as a time-out is: the account requests take it for a
// malformed answer, the computation for an unreachable service.
TEST_F(ClientTest, ClosedPortGivesNoAnswer) {
    int port = 0;
    {
        TestSupport::SilentServer closed; // takes a free port and closes it again
        port = closed.port;
    }
    UseBase("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::ResultError);
    EXPECT_EQ(UserHandling::ChangePassword(user, password, "x"), UserHandlingResult::ResultError);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::ResultError);
    auto calc = UserHandling::ProcessFilterSet(user, password, NearField(), Mlp());
    EXPECT_EQ(calc.result, UserHandlingResult::ConnectionError);
    EXPECT_FALSE(calc.roomCurve);
}

TEST_F(ClientTest, RefusedAddressesAreConnectionErrorsWithoutAnyConnection) {
    TestSupport::SilentServer listener("0.0.0.0");
    // Four addresses the client refuses by itself: plain http to a host that is not loopback, the
    // wildcard address, a scheme other than http or https, and an empty base. Here the account
    // requests give ConnectionError too, unlike the ResultError they give when a permitted address
    // does not answer.
    for (const std::string& base : {std::string("http://example.invalid/"),
                                    "http://0.0.0.0:" + std::to_string(listener.port) + "/", std::string("ftp://127.0.0.1/"),
                                    std::string()}) {
        UseBase(base);
        EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::ConnectionError) << base;
        EXPECT_EQ(UserHandling::ChangePassword(user, password, "x"), UserHandlingResult::ConnectionError) << base;
        EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::ConnectionError) << base;
        EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::ConnectionError)
            << base;
        EXPECT_EQ(UserHandling::UserHandlingPath(), base); // the probe was refused as well
    }
    // The error codes alone could also stem from a failed attempt. This shows that the listener
    // got no connection at all.
    EXPECT_FALSE(listener.TakeConnection());
}

TEST_F(ClientTest, HttpsServiceIsTrustedOnlyThroughItsCertificate) {
    auto certificate = TestSupport::TestCertificate::Create(dir.path(), "DNS:localhost,IP:127.0.0.1");
    settings.tlsCertificate = certificate.certificate;
    settings.tlsKey = certificate.key;
    Start();
    std::string base = service->BaseAddress();
    ASSERT_EQ(base.rfind("https://127.0.0.1:", 0), 0u) << base;

    // Before the certificate is made known, the connection fails and no token arrives, so the
    // results are those of a service that does not answer: ResultError for the account,
    // ConnectionError for the calculation.
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::ResultError);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::ConnectionError);

    // The service's own certificate serves as the authority. The setting is static and would carry
    // over into later tests, so TearDown clears it.
    HTTP::SetCertificateAuthorityFile(certificate.certificate);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
    UseBase("https://localhost:" + std::to_string(service->Port()) + "/");
    // WrongPassword is a token from the service, so getting it proves the connection under the
    // other host name as well as Ok would.
    EXPECT_EQ(UserHandling::CheckCredentials(user, "wrong"), UserHandlingResult::WrongPassword);
}

TEST_F(ClientTest, ServiceRefusesCertificatesItCannotUse) {
    settings.tlsCertificate = dir / "missing-cert.pem";
    settings.tlsKey = dir / "missing-key.pem";
    Service broken(settings, clock.Function(), std::make_unique<ServiceTests::CapturingMailer>(mail));
    // Constructing the service with these paths works; the missing files are reported only when it
    // starts.
    EXPECT_THROW(broken.Start(), std::runtime_error);
}

TEST_F(ClientTest, MalformedCalcAnswersAreResultErrors) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        UserHandlingResult expected;
    };
    // For 2048 bands the client expects 2 * 2048 = 4096 numbers. The word and NaN cases keep that
    // total (2047 + 1 + 2048 and 4095 + 1), so they fail on the content and not on the count. An
    // empty body or a status other than 200 counts as no answer at all and gives ConnectionError.
    const std::vector<Case> cases = {
        {"4095 numbers for 2048 bands", 200, "OK;" + Gains(4095, "1.5"), UserHandlingResult::ResultError},
        {"4097 numbers", 200, "OK;" + Gains(4097, "1.5"), UserHandlingResult::ResultError},
        {"a word among the numbers", 200, "OK;" + Gains(2047, "1") + ";x;" + Gains(2048, "1"), UserHandlingResult::ResultError},
        {"NaN among the numbers", 200, "OK;" + Gains(4095, "1") + ";NaN", UserHandlingResult::ResultError},
        {"lower-case ok", 200, "ok;" + Gains(4096, "1"), UserHandlingResult::ResultError},
        {"rate limit", 200, "RATE", UserHandlingResult::RateLimit},
        {"empty", 200, "", UserHandlingResult::ConnectionError},
        {"server error status", 500, "OK;" + Gains(4096, "1"), UserHandlingResult::ConnectionError},
    };
    for (const Case& c : cases) {
        TestSupport::ScriptedServer scripted([&](const httplib::Request& req, httplib::Response& res) {
            // Only calc.php gets the scripted status and body. The probe receives "NO", so the
            // client stays on this base.
            res.status = req.path == "/calc.php" ? c.status : 200;
            res.set_content(req.path == "/calc.php" ? c.body : "NO", "text/plain");
        });
        UseBase(scripted.Base());
        auto answer = UserHandling::ProcessFilterSet(user, password, NearField(), Mlp());
        EXPECT_EQ(answer.result, c.expected) << c.what;
        EXPECT_FALSE(answer.roomCurve) << c.what;
        EXPECT_FALSE(answer.filter) << c.what;
    }
}

TEST_F(ClientTest, CalcSendsTwoDecimalGainsAndReadsEveryNumberStyle) {
    Equalizer nearField = NearField();
    Equalizer mlp = Mlp();
    // Room curve 15 ("1,5": "," groups digits), filter -2 written as "(2)".
    TestSupport::ScriptedServer scripted([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.path == "/calc.php" ? "OK;" + Gains(2048, "1,5") + ";" + Gains(2048, "(2)") : "NO", "text/plain");
    });
    UseBase(scripted.Base());
    auto answer = UserHandling::ProcessFilterSet("name@example.com", "pass word", nearField, mlp);
    ASSERT_EQ(answer.result, UserHandlingResult::Ok);
    for (std::size_t i = 0; i < 2048; ++i) {
        // The frequencies are not part of the answer: the client takes them from the near-field
        // curve it sent, in the same order.
        ASSERT_EQ(answer.roomCurve->Bands()[i], Band(nearField.Bands()[i].Frequency, 15)) << i;
        ASSERT_EQ(answer.filter->Bands()[i], Band(nearField.Bands()[i].Frequency, -2)) << i;
    }
    EXPECT_DOUBLE_EQ(answer.roomCurve->PeakGain(), 15);

    std::string expectedNear, expectedMlp;
    for (std::size_t i = 0; i < 2048; ++i) {
        expectedNear += (i ? ";" : "") + UserHandling::BandSelector(nearField.Bands()[i]);
        expectedMlp += (i ? ";" : "") + UserHandling::BandSelector(mlp.Bands()[i]);
    }
    auto requests = scripted.Requests();
    // The probe was finished before the calculation began, so the last recorded request is the
    // calculation.
    const auto& calc = requests.back();
    ASSERT_EQ(calc.path, "/calc.php");
    EXPECT_EQ(calc.contentType, "application/x-www-form-urlencoded");
    // Pins the whole body: the order of the fields, a space written as %20 and not as a plus sign,
    // and the separators between the gains escaped as well.
    EXPECT_EQ(calc.body, "name=name%40example.com&password=pass%20word&NF=" + HTTP::Escape(expectedNear) +
                             "&MLP=" + HTTP::Escape(expectedMlp));
}

TEST_F(ClientTest, LocalServiceCreatesTheAccountAtTheFirstSignIn) {
    std::unique_ptr<Service> local = StartLocalService(dir / "local");
    ASSERT_EQ(local->BaseAddress().rfind("http://127.0.0.1:", 0), 0u);
    UseBase(local->BaseAddress());
    EXPECT_EQ(UserHandling::CheckCredentials("me@home.example", "mine"), UserHandlingResult::Ok);
    // Only an unknown address creates an account. Once it exists, another password is refused and
    // does not replace the first, as the next line confirms.
    EXPECT_EQ(UserHandling::CheckCredentials("me@home.example", "other"), UserHandlingResult::WrongPassword);
    EXPECT_EQ(UserHandling::CheckCredentials("me@home.example", "mine"), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ProcessFilterSet("me@home.example", "mine", NearField(), Mlp()).result, UserHandlingResult::Ok);
    // A computation is no sign-in: it does not create accounts.
    EXPECT_EQ(UserHandling::ProcessFilterSet("new@home.example", "x", NearField(), Mlp()).result, UserHandlingResult::LoginError);
    EXPECT_TRUE(std::filesystem::exists(dir / "local" / "accounts.sqlite"));
    // The local service's own password cost, still argon2id; the public service keeps its default.
    std::string hash = local->GetAccounts().Store().Find("me@home.example")->passwordHash;
    // The hash text carries its own cost: m is the memory in KiB and t the number of passes, so
    // this prefix stands for 1024 KiB and one pass.
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=1024,t=1,p=1$", 0), 0u) << hash;
    EXPECT_EQ(ServiceSettings().argon2Operations, 3u);
    // 48 * 1024 = 49152 KiB, which is 48 MiB, for each password hashed with the default settings.
    EXPECT_EQ(ServiceSettings().argon2MemoryKiB, 48u * 1024u);

    // Operations come first, then memory in KiB; the prefix checked below shows them as t=2 and
    // m=2048.
    LocalPasswordCost dearer{2, 2048};
    // A directory of its own makes the first sign-in create a new account, whose hash then has the
    // dearer cost. The first directory already holds this address with a hash at the lower cost.
    std::unique_ptr<Service> set = StartLocalService(dir / "set", dearer);
    UseBase(set->BaseAddress());
    EXPECT_EQ(UserHandling::CheckCredentials("me@home.example", "mine"), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::CheckCredentials("me@home.example", "other"), UserHandlingResult::WrongPassword);
    hash = set->GetAccounts().Store().Find("me@home.example")->passwordHash;
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=2048,t=2,p=1$", 0), 0u) << hash;

    ServiceSettings exposed = CheapSettings(dir / "exposed");
    exposed.local = true;
    exposed.listenAddress = "0.0.0.0";
    exposed.tlsCertificate = "c.pem";
    exposed.tlsKey = "k.pem";
    // A local service may not listen on all interfaces, even with a certificate and a key named.
    // The constructor itself refuses it, before any Start().
    EXPECT_THROW(Service(exposed, nullptr, nullptr), SettingsError);
}

TEST_F(ClientTest, RequestLogNamesPathsOnly) {
    settings.requestLog = (dir / "requests.log").string();
    Start();
    const std::string secret = "Pw-In-Query-123";
    // The refused POST leads to a GET that carries the name and the password in its query, the
    // very request whose logged address could give them away.
    EXPECT_EQ(UserHandling::CheckCredentials(user, secret), UserHandlingResult::WrongPassword); // POST and GET
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, secret, NearField(), Mlp()).result, UserHandlingResult::LoginError);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::Ok);
    std::string token = ServiceTests::TokenIn(Mails().at(0).body);
    ASSERT_NO_THROW(HTTP::GET(service->ResetPageAddress() + "?token=" + token, 5));
    // Stops the service before the log is read, so that no request is still being written.
    service->Stop();

    std::string log = Vorlen::Utilities::Files::ReadAllText(dir / "requests.log");
    EXPECT_NE(log.find(" 127.0.0.1 POST /check.php 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 GET /check.php 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 POST /calc.php 200\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.1 GET /reset 200\n"), std::string::npos) << log;
    // Looks for the address both escaped and plain, and for "?" and "name=", so that any logged
    // query is noticed, whatever values it holds.
    for (const std::string& leak : {secret, std::string("?"), std::string("name="), std::string("user%40"), std::string(user), token}) {
        EXPECT_EQ(log.find(leak), std::string::npos) << leak;
    }
}

TEST_F(ClientTest, OversizedBodiesGetNoAnswerAndTheServiceCarriesOn) {
    // Each curve has 2048 gains, and a single digit with its separator would already make 4096
    // bytes per curve, so the calculation is well over the limit while a sign-in stays far below
    // it.
    settings.maxBodyBytes = 4096;
    Start();
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::ConnectionError);
    // The oversized body must cost no more than its own request: the next one is served as usual.
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
}

TEST_F(ClientTest, ResetPageTakesTheNewPasswordOnce) {
    Start();
    ASSERT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::Ok);
    std::string token = ServiceTests::TokenIn(Mails().at(0).body);
    std::string page = service->ResetPageAddress();
    ASSERT_EQ(Mails()[0].body.find(page + "?token=" + token) != std::string::npos, true);

    std::string form = HTTP::GET(page + "?token=" + token, 5);
    EXPECT_NE(form.find("<input type=\"hidden\" name=\"token\" value=\"" + token + "\">"), std::string::npos) << form;
    EXPECT_NE(form.find("type=\"password\" name=\"password\""), std::string::npos);
    // Decoded, this token reads "><script>, which would close the value attribute and start a
    // script if the page repeated it unescaped.
    std::string bogus = HTTP::GET(page + "?token=%22%3E%3Cscript%3E", 5);
    EXPECT_EQ(bogus.find("<script>"), std::string::npos);
    EXPECT_NE(bogus.find("not valid"), std::string::npos);

    auto submit = [&](const std::string& first, const std::string& second) {
        return HTTP::POST(page, HTTP::FormData{{"token", token}, {"password", first}, {"password_again", second}}, 5);
    };
    // Two passwords that differ must neither change the account nor use up the token: the old
    // password still works on the next line, and the same token succeeds on the one after.
    EXPECT_NE(submit("new-one", "new-two").find("differ"), std::string::npos);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    EXPECT_NE(submit("new-one", "new-one").find("Your new password is set"), std::string::npos);
    // The token was spent by the change just before. That the password "third" was not taken shows
    // in the last check, where "new-one" still works.
    EXPECT_NE(submit("third", "third").find("not valid"), std::string::npos);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::WrongPassword);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "new-one"), UserHandlingResult::Ok);
}

TEST_F(ClientTest, ConcurrentComputationsAllSucceed) {
    settings.threads = 4;
    Start();
    std::vector<std::future<UserHandlingResult>> results;
    // Eight requests meet four service threads, so some must wait for a thread. All eight belong
    // to one account, so the limit in CheapSettings has to admit at least that many computations.
    for (int i = 0; i < 8; ++i) {
        // The async policy forces a thread for each call. Without it the library may defer the
        // calls until get() and run them one after another.
        results.push_back(std::async(std::launch::async, [] {
            return UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result;
        }));
    }
    for (auto& result : results) {
        EXPECT_EQ(result.get(), UserHandlingResult::Ok);
    }
}

TEST_F(ClientTest, ASignInAndItsComputationsShareOneConnection) {
    // Lies in the fixture's directory and not in the one made for each pass, which is gone by the
    // time the next pass begins.
    auto certificate = TestSupport::TestCertificate::Create(dir.path(), "DNS:localhost,IP:127.0.0.1");
    for (bool tls : {false, true}) {
        TestSupport::TempDir data;
        settings = CheapSettings(data.path());
        if (tls) {
            settings.tlsCertificate = certificate.certificate;
            settings.tlsKey = certificate.key;
            // Set before Start(), so that the probe, the first to connect, can already complete
            // the TLS handshake and leave a connection to be kept.
            HTTP::SetCertificateAuthorityFile(certificate.certificate);
        }
        service.reset();
        // The counter runs on across tests, so only differences mean anything. It is read before
        // Start() because the probe's connection has to be included.
        std::uint64_t before = HTTP::ConnectionsOpened();
        Start(); // the fallback probe opens the connection
        ASSERT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
        for (int channel = 0; channel < 6; ++channel) {
            ASSERT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
        }
        // One connection carries the probe, the sign-in and six calculations. The sign-in adds no
        // GET, because its POST is answered with "OK".
        EXPECT_EQ(HTTP::ConnectionsOpened() - before, 1u) << (tls ? "https" : "http");

        // Without reuse every request pays for a connection of its own.
        HTTP::SetConnectionReuse(false);
        before = HTTP::ConnectionsOpened();
        ASSERT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
        ASSERT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
        // Two requests, two connections: the one kept from before must not be used either.
        EXPECT_EQ(HTTP::ConnectionsOpened() - before, 2u);
        // The switch is static as well, so it has to be turned on again for the second pass and
        // for later tests.
        HTTP::SetConnectionReuse(true);
    }
}

TEST_F(ClientTest, AKeptConnectionTheServiceClosedIsReplacedUnnoticed) {
    settings.timeoutSeconds = 1; // the service closes idle connections after a second
    Start();
    ASSERT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    // Half a second longer than the service's idle limit, so the connection kept by the client is
    // closed at the other end by the time it is next used.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::uint64_t before = HTTP::ConnectionsOpened();
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, NearField(), Mlp()).result, UserHandlingResult::Ok);
    // The first request replaces the dead connection and the second shares the new one, so only
    // one is opened and neither caller sees an error.
    EXPECT_EQ(HTTP::ConnectionsOpened() - before, 1u);
    // A service restarted on another port, and the old one gone: nothing stale is used.
    service->Stop();
    service.reset();
    // The settings still name the same data directory, so Start() finds the account there and does
    // not create it again.
    Start();
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
}

} // namespace
