// Several instances of the service on one PostgreSQL database (the test process's private
// cluster): what one instance changes is in force on the other at once, whatever either
// remembers; the shared counts add up; a database that goes away gives "FAIL" and nothing else.
#include "Lanternfig/UserHandling.h"
#include "lanternfig-service/Admin.h"
#include "lanternfig-service/Service.h"

#include "ServiceFixture.h"
#include "Support/PostgresCluster.h"
#include "Support/Subprocess.h"
#include "Support/TempDir.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using Lanternfig::UserHandling;
using Lanternfig::UserHandlingResult;
using Orvik::WPF::HTTP;
using Vorlen::Roomcal::Equalization::Equalizer;
using namespace Lanternfig::Service;

constexpr const char* user = "user@example.com";
constexpr const char* password = "right-pw";

// These tests look only at result codes, never at the computed curves, so one small curve serves
// as both measurements in each request.
Equalizer Curve() {
    return Equalizer({{20, 1}, {200, 2}, {2000, 3}}, true);
}

// Services are created as locals in the test bodies, so they are gone before the folders, clock
// and mail store below, which they depend on, are destroyed.
class ScaleOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client's settings are static and so shared by the whole process. Clearing both
        // fallback addresses keeps requests on the instance picked with Use, so a failure of that
        // instance is seen and not hidden by another address.
        UserHandling::SetFallbackAddresses(std::nullopt, std::nullopt);
        UserHandling::SetTimeout(5);
    }
    void TearDown() override { UserHandling::WaitForFallbackProbe(); }

    // One more instance on the same database, with a data folder of its own.
    std::unique_ptr<Service> Instance(const std::string& database, const std::function<void(ServiceSettings&)>& adjust = nullptr) {
        // The folder is kept in the fixture, not in this function, because the returned service
        // goes on using it. Separate folders mean that two instances have only the database, the
        // clock and the mail store in common.
        folders.push_back(std::make_unique<TestSupport::TempDir>());
        ServiceSettings settings = ServiceTests::CheapSettings(folders.back()->path());
        settings.database = database;
        // This runs after the defaults and the database are set and before the service is built,
        // so a test can override any of them.
        if (adjust) {
            adjust(settings);
        }
        // Each instance owns its own mailer object, but they all append to the one store behind
        // mail, so a test finds a message there whichever instance sent it. The clock function
        // holds a pointer to the fixture's clock, so the service must not outlive the fixture.
        auto service = std::make_unique<Service>(settings, clock.Function(), std::make_unique<ServiceTests::CapturingMailer>(mail));
        // CheapSettings asks for port 0, which lets the system pick a free port. Two instances can
        // therefore run side by side, and Use needs a started service to get its address.
        service->Start();
        return service;
    }
    // Requests through the client to one instance.
    void Use(Service& service) {
        // The address is static client state: every later UserHandling call goes to this instance
        // until the next Use. Forgetting a Use before a check would silently test the wrong
        // instance.
        UserHandling::SetUserHandlingPath(service.BaseAddress());
        UserHandling::WaitForFallbackProbe();
    }

    std::vector<std::unique_ptr<TestSupport::TempDir>> folders;
    ServiceTests::TestClock clock;
    std::shared_ptr<ServiceTests::CapturingMailer::Shared> mail = std::make_shared<ServiceTests::CapturingMailer::Shared>();
};

TEST_F(ScaleOutTest, AChangeOnOneInstanceIsInForceOnTheOtherAtOnce) {
    std::string database = TestSupport::PostgresCluster::Shared().CreateDatabase();
    auto a = Instance(database);
    auto b = Instance(database);
    // The account is made directly through A's accounts, without a request. B can know of it only
    // through the database.
    ASSERT_EQ(a->GetAccounts().Create(user, password), CreateOutcome::Created);

    // Both instances verify, and so remember, the password.
    Use(*a);
    // These sign-ins are asserted, not just expected: the refusals further down prove something
    // about remembered passwords only if both instances have accepted this one before.
    ASSERT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    Use(*b);
    ASSERT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    ASSERT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::Ok);

    // A password change on A: B refuses the old password at once, without a stale remembered hit.
    Use(*a);
    ASSERT_EQ(UserHandling::ChangePassword(user, password, "second-pw"), UserHandlingResult::Ok);
    Use(*b);
    // The two calls name the same refusal differently: processing reports LoginError, while a
    // credentials check tells WrongPassword apart.
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::LoginError);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::WrongPassword);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "second-pw"), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, "second-pw", Curve(), Curve()).result, UserHandlingResult::Ok);

    // A ban on A (by the administration command against the same database): B refuses at once.
    ServiceSettings admin = ServiceTests::CheapSettings(folders.front()->path());
    // Without this the command would work on the SQLite file in its data folder, and the ban would
    // never reach the two instances.
    admin.database = database;
    std::ostringstream out, err;
    // The null argument is the password reader, which ban and unban do not need. The client still
    // points at B here, so the checks that follow are answered by the instance that had no part in
    // the ban.
    ASSERT_EQ(RunAdmin({"ban", user}, admin, nullptr, out, err), 0) << err.str();
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, "second-pw", Curve(), Curve()).result, UserHandlingResult::Banned);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "second-pw"), UserHandlingResult::Banned);
    ASSERT_EQ(RunAdmin({"unban", user}, admin, nullptr, out, err), 0) << err.str();
    // Lifting the ban brings the account back with the password it had before, so no reset is
    // needed.
    EXPECT_EQ(UserHandling::CheckCredentials(user, "second-pw"), UserHandlingResult::Ok);

    // A reset on B: A takes the new password, not the one it remembers.
    Use(*a);
    // A signs in with the second password first, so that it has something out of date to remember
    // when B resets it.
    ASSERT_EQ(UserHandling::CheckCredentials(user, "second-pw"), UserHandlingResult::Ok);
    Use(*b);
    ASSERT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::Ok);
    std::string token;
    {
        // Deliver appends under this mutex on behalf of the service, so the test takes it too
        // before reading the list. The inner block releases it before Reset is called.
        std::lock_guard lock(mail->mutex);
        token = ServiceTests::TokenIn(mail->messages.back().body);
    }
    ASSERT_EQ(b->GetAccounts().Reset(token, "third-pw"), ResetOutcome::Done);
    Use(*a);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, "second-pw", Curve(), Curve()).result, UserHandlingResult::LoginError);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, "third-pw", Curve(), Curve()).result, UserHandlingResult::Ok);
}

TEST_F(ScaleOutTest, LimitsAndThrottlesCountOverEveryInstance) {
    std::string database = TestSupport::PostgresCluster::Shared().CreateDatabase();
    // Low limits let a handful of requests reach them. The clock is never moved in this test, so
    // all attempts fall into the same time windows.
    auto shared = [](ServiceSettings& s) {
        s.computationsPer12Hours = 3;
        s.banAfterRateViolations = 2;
        s.signInFailuresPerAccount = 4;
    };
    auto a = Instance(database, shared);
    auto b = Instance(database, shared);
    ASSERT_EQ(a->GetAccounts().Create(user, password), CreateOutcome::Created);
    // A second account is needed for the password guesses because the first one ends up banned.
    ASSERT_EQ(a->GetAccounts().Create("guessed@example.com", password), CreateOutcome::Created);

    // A serves two computations and B one. Neither has reached three by itself, yet together they
    // use up the allowance.
    for (Service* instance : {a.get(), b.get(), a.get()}) {
        Use(*instance);
        EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::Ok);
    }
    Use(*b);
    // This is only B's second request, so a count kept per instance would let it through. It is
    // the first violation; the next one, on A, is the second and reaches the ban threshold of two.
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::RateLimit);
    Use(*a);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::Banned);
    Use(*b);
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Banned);

    // Two wrong passwords on each instance (the client checks twice per attempt) reach the
    // shared limit of four.
    Use(*a);
    EXPECT_EQ(UserHandling::CheckCredentials("guessed@example.com", "x"), UserHandlingResult::WrongPassword);
    Use(*b);
    EXPECT_EQ(UserHandling::CheckCredentials("guessed@example.com", "y"), UserHandlingResult::WrongPassword);
    Use(*a);
    // The right password is refused as well: 2 failures on A plus 2 on B make 4, although A has
    // seen only two of them.
    EXPECT_EQ(UserHandling::CheckCredentials("guessed@example.com", password), UserHandlingResult::RateLimit);
}

TEST_F(ScaleOutTest, ADatabaseThatIsDownGivesFailAndTheServiceRecovers) {
    // Stopping the shared cluster would break the other tests. It is declared before the service
    // so that it is destroyed after it.
    TestSupport::PostgresCluster cluster; // its own: it is stopped here
    std::string database = cluster.CreateDatabase();
    auto service = Instance(database);
    ASSERT_EQ(service->GetAccounts().Create(user, password), CreateOutcome::Created);
    Use(*service);
    // A successful sign-in before the stop gives the instance a password to remember. The first
    // check after the stop then shows that this memory alone is not enough for an OK.
    ASSERT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);

    cluster.Stop();
    // Never a wrong OK, NEXISTS, WRONG or LOGIN: the service cannot know.
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::ServerError);
    EXPECT_EQ(UserHandling::CheckCredentials("nobody@example.com", password), UserHandlingResult::ServerError);
    EXPECT_EQ(UserHandling::CheckCredentials(user, "wrong"), UserHandlingResult::ServerError);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::ServerError);
    EXPECT_EQ(UserHandling::ChangePassword(user, password, "x"), UserHandlingResult::ServerError);
    EXPECT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::ServerError);

    cluster.Start();
    // The same service object is used without a restart, so it has to reconnect by itself. The old
    // password still working also shows that the failed change to "x" left nothing behind.
    EXPECT_EQ(UserHandling::CheckCredentials(user, password), UserHandlingResult::Ok);
    EXPECT_EQ(UserHandling::ProcessFilterSet(user, password, Curve(), Curve()).result, UserHandlingResult::Ok);
}

TEST_F(ScaleOutTest, MigrateMovesAnInstallWithoutLosingAnAccount) {
    TestSupport::TempDir dir;
    ServiceSettings settings = ServiceTests::CheapSettings(dir.path());
    // Finish fills in the path of the SQLite file from the data folder, and the migrate command
    // below needs that path.
    settings.Finish();
    {
        // The scope ends the use of the SQLite file before another process reads it.
        Accounts accounts(settings, clock.Function(), nullptr);
        for (int i = 0; i < 25; ++i) {
            ASSERT_EQ(accounts.Create("user" + std::to_string(i) + "@example.com", "pw-" + std::to_string(i)), CreateOutcome::Created);
        }
        // One ban and one counted computation show that the copy carries account state and usage,
        // not only names and passwords.
        accounts.Store().SetBanned("user3@example.com", true);
        accounts.RecordComputation(accounts.Store().Find("user4@example.com")->id);
    }
    std::string target = TestSupport::PostgresCluster::Shared().CreateDatabase();
    // The command line as an administrator types it.
    TestSupport::ProcessResult run = TestSupport::RunProcess(
        {LANTERNFIG_BINARY_DIR "/apps/lanternfig-service/lanternfig-service", "migrate", "--from", "sqlite:" + settings.database.string(),
         "--to", target});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Copied 25 accounts, 1 counted computations"), std::string::npos) << run.out;
    // A second run finds the target in use and changes nothing.
    TestSupport::ProcessResult again = TestSupport::RunProcess(
        {LANTERNFIG_BINARY_DIR "/apps/lanternfig-service/lanternfig-service", "migrate", "--from", "sqlite:" + settings.database.string(),
         "--to", target});
    EXPECT_EQ(again.exitCode, 1);
    std::ostringstream out, err;
    // The target is a new, empty database, so the failure can only come from the missing source.
    // SQLite normally creates a file it is asked to open, hence the check that none has appeared.
    EXPECT_EQ(RunMigrate("sqlite:" + (dir / "missing.sqlite").string(), TestSupport::PostgresCluster::Shared().CreateDatabase(), out, err), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.sqlite"));

    // The service on the new database signs everyone in with the old passwords.
    auto service = Instance(target);
    Use(*service);
    for (int i = 0; i < 25; ++i) {
        // Names were created in lower case and are sent in upper case, so this also shows that
        // their case does not matter. Only user3 is refused, because its ban was copied.
        EXPECT_EQ(UserHandling::CheckCredentials("USER" + std::to_string(i) + "@example.com", "pw-" + std::to_string(i)),
                  i == 3 ? UserHandlingResult::Banned : UserHandlingResult::Ok)
            << i;
    }
    // The one computation is the one recorded for user4; signing in 25 times has added none.
    EXPECT_EQ(service->GetAccounts().Store().Snapshot().computations.size(), 1u);
}

TEST_F(ScaleOutTest, MailsOfEveryInstanceWaitInTheSharedOutbox) {
    std::string database = TestSupport::PostgresCluster::Shared().CreateDatabase();
    // No injected mailer: the instances use the database's outbox.
    folders.push_back(std::make_unique<TestSupport::TempDir>());
    // Unlike the instances made by Instance, these two share a data folder as well, so the flushed
    // files end up in one known place.
    ServiceSettings settings = ServiceTests::CheapSettings(folders.back()->path());
    settings.database = database;
    Service a(settings, clock.Function());
    Service b(settings, clock.Function());
    a.Start();
    b.Start();
    ASSERT_EQ(a.GetAccounts().Create(user, password), CreateOutcome::Created);
    ASSERT_EQ(a.GetAccounts().Create("second@example.com", password), CreateOutcome::Created);
    Use(a);
    ASSERT_EQ(UserHandling::ForgotPassword(user), UserHandlingResult::Ok);
    Use(b);
    ASSERT_EQ(UserHandling::ForgotPassword("second@example.com"), UserHandlingResult::Ok);
    // A's store shows both mails although the second was requested from B, so the waiting mails
    // belong to the database and not to an instance.
    EXPECT_EQ(a.GetAccounts().Store().OutboxMails(10).size(), 2u);

    std::ostringstream out, err;
    ASSERT_EQ(RunAdmin({"flush-outbox"}, settings, nullptr, out, err), 0) << err.str();
    // Flushing must also empty the queue, or the next flush would send the same mails again.
    EXPECT_EQ(a.GetAccounts().Store().OutboxMails(10).size(), 0u);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folders.back()->path() / "outbox")) {
        files.push_back(Vorlen::Utilities::Files::ReadAllText(entry.path()));
    }
    // One file per mail is expected. The assertion comes before the loop because the loop would
    // pass without checking anything if the folder were empty.
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& text : files) {
        EXPECT_NE(text.find("Subject: Lanternfig password reset\r\n"), std::string::npos) << text;
        EXPECT_NE(text.find("reset?token="), std::string::npos);
    }
}

} // namespace
