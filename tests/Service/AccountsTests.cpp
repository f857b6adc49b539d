/*
 * Exercises the account service from creating an account and checking its password to reset mails
 * and rate limits, on both database backends, and the cache of verified passwords on its own. A
 * test adjusts the fixture's settings, then builds a service from them; building another gives a
 * second service on the same database, which stands for a restart or another process. Time comes
 * from a test clock that the tests advance by hand, so limits can be checked to the second. Mails
 * land in a mailbox shared with the fixture, from which the tests take the reset tokens.
 */
#include "lanternfig-service/Accounts.h"

#include "ServiceFixture.h"
#include "Support/PostgresCluster.h"
#include "Vorlen/Utilities/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace Lanternfig::Service;
using ServiceTests::CapturingMailer;
using ServiceTests::CheapSettings;
using ServiceTests::TestClock;
using ServiceTests::TokenIn;

// Every byte the database holds, to look for secrets in the clear: the SQLite file and its
// write-ahead log, or every row of a PostgreSQL database.
std::string DatabaseBytes(const std::filesystem::path& database) {
    std::string all;
    // A PostgreSQL database has no file of its own to read here, so its rows are fetched through a
    // store of their own and strung together.
    if (IsPostgresDatabase(database.string())) {
        StoreSnapshot rows = OpenAccountStore(database.string())->Snapshot();
        for (const Account& account : rows.accounts) {
            all += account.name + account.passwordHash;
        }
        for (const auto& token : rows.resetTokens) {
            // Built from a pair of iterators, so zero bytes in the hash are kept and don't end the
            // string.
            all += token.selector + std::string(token.record.verifierHash.begin(), token.record.verifierHash.end());
        }
        for (const OutboxMail& mail : rows.outbox) {
            all += mail.message;
        }
        return all;
    }
    // SQLite in write-ahead mode can hold recent changes in the -wal file alone, so reading just
    // the main file could miss a secret. If there is no such file, the stream fails to open and
    // adds nothing.
    for (const auto& path : {database, std::filesystem::path(database.string() + "-wal")}) {
        std::ifstream in(path, std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

// Every case runs on both backends: SQLite, and a database of its own on the private PostgreSQL
// cluster of the test process.
class AccountsTest : public ::testing::TestWithParam<std::string> {
protected:
    // Uses dir to build the settings, which works because dir is declared first and therefore
    // initialised first.
    AccountsTest() : settings(Finished(CheapSettings(dir.path()), GetParam())) {}

    // Static because it runs while the fixture's members are still being initialised. The database
    // must be chosen before Finish() is called, so that it works on the final value.
    static ServiceSettings Finished(ServiceSettings s, const std::string& backend) {
        if (backend == "postgresql") {
            s.database = TestSupport::PostgresCluster::Shared().CreateDatabase();
        }
        s.Finish();
        return s;
    }
    // Settings are read at the time of this call, so a test changes them first. Services made in
    // one test share the database, the clock and the mailbox, but not what they hold in memory.
    std::unique_ptr<Accounts> Make() {
        return std::make_unique<Accounts>(settings, clock.Function(), std::make_unique<CapturingMailer>(mail));
    }
    std::vector<MailMessage> Mails() {
        // The mailer may be adding messages meanwhile, so the list is copied under its mutex and
        // the caller can go through the copy without a lock.
        std::lock_guard lock(mail->mutex);
        return mail->messages;
    }

    // Must stay the first member: the settings are built from its path, and as members are
    // destroyed in reverse order, the directory outlives them.
    TestSupport::TempDir dir;
    ServiceSettings settings;
    TestClock clock;
    // Shared because the mailer itself is handed over to the service. Through this pointer the
    // test can still read the messages and make sending fail.
    std::shared_ptr<CapturingMailer::Shared> mail = std::make_shared<CapturingMailer::Shared>();
};

TEST_P(AccountsTest, NamesFullOfSqlMetacharactersAreOnlyNames) {
    // Some of these have no @, so an account name need not be a mail address. The ban and the
    // removal further down pick entries by index, so keep the order.
    const std::vector<std::string> names = {
        "robert'); DROP TABLE accounts;--@example.com",
        "\" OR \"1\"=\"1@example.com",
        "' OR 1=1 --",
        "a%@example.com",
        "_@example.com",
        "x\\'; DELETE FROM accounts WHERE '1'='1",
        "semi;colon@example.com",
        "ünïcødé@exämple.com",
    };
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("abc@example.com", "plain"), CreateOutcome::Created);
    for (const std::string& name : names) {
        ASSERT_EQ(accounts->Create(name, "pw-" + name), CreateOutcome::Created) << name;
    }
    AccountStore& store = accounts->Store();
    ASSERT_EQ(store.List().size(), names.size() + 1);
    for (const std::string& name : names) {
        std::optional<Account> found = store.Find(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(found->name, name);
        EXPECT_EQ(accounts->Verify(name, "pw-" + name).outcome, Verification::Ok) << name;
        // One trailing space makes it another password: nothing is trimmed.
        EXPECT_EQ(accounts->Verify(name, "pw-" + name + " ").outcome, Verification::WrongPassword) << name;
    }
    // Wildcards of LIKE patterns match nothing but themselves.
    EXPECT_FALSE(store.Find("%"));
    EXPECT_FALSE(store.Find("a%"));
    EXPECT_FALSE(store.Find("___@example.com"));

    ASSERT_TRUE(store.SetBanned(names[0], true));
    // Pasted into a statement, this name would turn the condition into one that holds for every
    // row and remove far more than one account.
    ASSERT_TRUE(store.Remove(names[2]));
    EXPECT_EQ(accounts->Verify(names[0], "pw-" + names[0]).outcome, Verification::Banned);
    EXPECT_FALSE(store.Find(names[2]));
    // Nine accounts, the eight names and the bystander, less the one removed.
    EXPECT_EQ(store.List().size(), names.size());
    EXPECT_EQ(accounts->Verify("abc@example.com", "plain").outcome, Verification::Ok);
}

TEST_P(AccountsTest, NamesMatchWithoutRegardToCase) {
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("Jane.Doe@Example.com", "secret"), CreateOutcome::Created);
    EXPECT_EQ(accounts->Create("jane.doe@example.com", "other"), CreateOutcome::Exists);
    EXPECT_EQ(accounts->Verify("JANE.DOE@EXAMPLE.COM", "secret").outcome, Verification::Ok);
    // Lookups ignore case, but the spelling given at creation is the one that is kept.
    EXPECT_EQ(accounts->Store().Find("jane.doe@example.com")->name, "Jane.Doe@Example.com");
}

TEST_P(AccountsTest, InvalidNamesAndPasswordsAreRefused) {
    // Set before Make(), which passes the settings to the service.
    settings.minPasswordLength = 4;
    auto accounts = Make();
    EXPECT_EQ(accounts->Create("", "long enough"), CreateOutcome::InvalidName);
    EXPECT_EQ(accounts->Create("line\nbreak@example.com", "long enough"), CreateOutcome::InvalidName);
    // One past the longest name allowed; 254 characters are accepted below.
    EXPECT_EQ(accounts->Create(std::string(255, 'a'), "long enough"), CreateOutcome::InvalidName);
    EXPECT_EQ(accounts->Create("ok@example.com", "abc"), CreateOutcome::InvalidPassword);
    EXPECT_EQ(accounts->Create("ok@example.com", std::string(Accounts::MaxPasswordBytes + 1, 'x')), CreateOutcome::InvalidPassword);
    // Both values sit right on their limits, a name of 254 characters and a password of 4, so the
    // limits themselves are still valid.
    EXPECT_EQ(accounts->Create(std::string(254, 'a'), "abcd"), CreateOutcome::Created);
    // The refused attempts must not have stored anything; only the last one counts.
    EXPECT_TRUE(accounts->Store().List().size() == 1);
}

TEST_P(AccountsTest, PasswordsAreStoredAsSaltedArgon2idHashes) {
    // Distinctive enough not to turn up in the database by chance, since the raw bytes are
    // searched for it below.
    const std::string password = "Zebra-Quartz-913";
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("one@example.com", password), CreateOutcome::Created);
    ASSERT_EQ(accounts->Create("two@example.com", password), CreateOutcome::Created);
    std::string first = accounts->Store().Find("one@example.com")->passwordHash;
    std::string second = accounts->Store().Find("two@example.com")->passwordHash;
    // rfind with position 0 tests for a prefix. The parameters are those of the test settings, 8
    // KiB of memory and a single pass, kept low so that hashing takes little time.
    EXPECT_EQ(first.rfind("$argon2id$v=19$m=8,t=1,p=1$", 0), 0u) << first;
    EXPECT_NE(first, second); // a salt of its own per hash
    EXPECT_EQ(DatabaseBytes(settings.database).find(password), std::string::npos);

    EXPECT_EQ(accounts->Verify("one@example.com", password).outcome, Verification::Ok);
    // Passwords are compared exactly, unlike names, for which case doesn't matter.
    EXPECT_EQ(accounts->Verify("one@example.com", "zebra-quartz-913").outcome, Verification::WrongPassword);
    EXPECT_EQ(accounts->Verify("one@example.com", "").outcome, Verification::WrongPassword);
    EXPECT_EQ(accounts->Verify("nobody@example.com", password).outcome, Verification::NoSuchAccount);
}

TEST_P(AccountsTest, HashIsUpgradedWhenTheCostSettingsRise) {
    // The service made here lives only to the end of the statement. Its hash, made with one pass,
    // stays in the database for the next service to find.
    ASSERT_EQ(Make()->Create("user@example.com", "pw"), CreateOutcome::Created);
    settings.argon2Operations = 2;
    auto stronger = Make();
    // A hash can't be strengthened without the password, and a successful sign-in is when the
    // service has it. So this call both checks the old hash with t=1 and replaces it with one with
    // t=2.
    EXPECT_EQ(stronger->Verify("user@example.com", "pw").outcome, Verification::Ok);
    std::string hash = stronger->Store().Find("user@example.com")->passwordHash;
    EXPECT_EQ(hash.rfind("$argon2id$v=19$m=8,t=2,p=1$", 0), 0u) << hash;
    EXPECT_EQ(stronger->Verify("user@example.com", "pw").outcome, Verification::Ok);
    // The replaced hash must still turn away other passwords.
    EXPECT_EQ(stronger->Verify("user@example.com", "wrong").outcome, Verification::WrongPassword);
}

TEST_P(AccountsTest, PasswordChangeForgetsTheRememberedPassword) {
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("user@example.com", "old"), CreateOutcome::Created);
    // Puts the password into the service's memory, so that the checks after the change also cover
    // an entry that has gone stale.
    ASSERT_EQ(accounts->Verify("user@example.com", "old").outcome, Verification::Ok); // now remembered

    EXPECT_EQ(accounts->ChangePassword("user@example.com", "wrong", "new"), ChangeOutcome::WrongPassword);
    EXPECT_EQ(accounts->ChangePassword("nobody@example.com", "old", "new"), ChangeOutcome::NoSuchAccount);
    EXPECT_EQ(accounts->ChangePassword("user@example.com", "old", ""), ChangeOutcome::InvalidPassword);
    // None of the three refused changes may have touched the password, not even the one that gave
    // the right old password with an empty new one.
    EXPECT_EQ(accounts->Verify("user@example.com", "old").outcome, Verification::Ok);

    EXPECT_EQ(accounts->ChangePassword("user@example.com", "old", "new"), ChangeOutcome::Changed);
    // Fails if the service still answers from the remembered entry instead of the new hash.
    EXPECT_EQ(accounts->Verify("user@example.com", "old").outcome, Verification::WrongPassword);
    EXPECT_EQ(accounts->Verify("user@example.com", "new").outcome, Verification::Ok);
}

TEST_P(AccountsTest, RememberedPasswordStopsMatchingWhenAnotherProcessChangesIt) {
    auto service = Make();
    ASSERT_EQ(service->Create("user@example.com", "old"), CreateOutcome::Created);
    ASSERT_EQ(service->Verify("user@example.com", "old").outcome, Verification::Ok);
    // An administrator's process sets a new hash behind the service's back.
    auto admin = Make();
    std::int64_t id = admin->Store().Find("user@example.com")->id;
    // Writes the hash straight into the store of another service object, so the first service gets
    // no call that could make it forget the old password.
    ASSERT_TRUE(admin->Store().SetPasswordHash(id, admin->Hasher().Hash("new")));
    // Works without any notice between the two because a remembered password is tied to the stored
    // hash it was checked against: a changed hash no longer matches the entry.
    EXPECT_EQ(service->Verify("user@example.com", "old").outcome, Verification::WrongPassword);
    EXPECT_EQ(service->Verify("user@example.com", "new").outcome, Verification::Ok);
}

TEST(CredentialCacheTest, MatchesOnlyTheSameNamePasswordAndStoredHashWithinItsLifetime) {
    // Entries live for 300 seconds. Times are passed in with the calls, so no clock is needed.
    CredentialCache cache(300);
    cache.Remember(7, "user@example.com", "pw", "$hash-a", 1000);
    EXPECT_TRUE(cache.Knows(7, "user@example.com", "pw", "$hash-a", 1000));
    // 299 seconds after being remembered the entry still holds; at 1300, exactly 300 seconds on,
    // it doesn't.
    EXPECT_TRUE(cache.Knows(7, "user@example.com", "pw", "$hash-a", 1299));
    // From here on one thing at a time differs from what was remembered: the password, the stored
    // hash, the name, then the id. A single difference is enough for a miss.
    EXPECT_FALSE(cache.Knows(7, "user@example.com", "pW", "$hash-a", 1000));
    EXPECT_FALSE(cache.Knows(7, "user@example.com", "pw", "$hash-b", 1000));
    EXPECT_FALSE(cache.Knows(7, "other@example.com", "pw", "$hash-a", 1000));
    EXPECT_FALSE(cache.Knows(8, "user@example.com", "pw", "$hash-a", 1000));
    // Length prefixes keep the boundary between name and password.
    EXPECT_FALSE(cache.Knows(7, "user@example.comp", "w", "$hash-a", 1000));
    // Besides missing, this lookup drops the expired entry. That is why the next one fails too,
    // although it asks for a time at which the entry was still valid.
    EXPECT_FALSE(cache.Knows(7, "user@example.com", "pw", "$hash-a", 1300));
    EXPECT_FALSE(cache.Knows(7, "user@example.com", "pw", "$hash-a", 1000)); // expired entries are gone

    cache.Remember(7, "user@example.com", "pw", "$hash-a", 2000);
    // Needs only the account's id, so a password change can drop the entry without knowing the old
    // password.
    cache.Forget(7);
    EXPECT_FALSE(cache.Knows(7, "user@example.com", "pw", "$hash-a", 2000));

    // A lifetime of 0 turns the cache off: nothing is known even at the moment it was remembered.
    CredentialCache disabled(0);
    disabled.Remember(7, "user@example.com", "pw", "$hash-a", 1000);
    EXPECT_FALSE(disabled.Knows(7, "user@example.com", "pw", "$hash-a", 1000));
}

TEST(CredentialCacheTest, StaysWithinItsCapacity) {
    CredentialCache cache(300, 4);
    // Fills the cache to its capacity of 4. None of the entries has expired at 1000, so dropping
    // expired ones can't make room for a fifth.
    for (std::int64_t id = 0; id < 4; ++id) {
        cache.Remember(id, "n", "p", "h", 1000);
    }
    cache.Remember(99, "n", "p", "h", 1000); // full of live entries: starts over
    EXPECT_TRUE(cache.Knows(99, "n", "p", "h", 1000));
    // The older entries are given up for the new one. That costs nothing but another full password
    // check, while the size stays bounded.
    EXPECT_FALSE(cache.Knows(0, "n", "p", "h", 1000));
}

TEST_P(AccountsTest, ResetTokenWorksOnceAndReplacesThePassword) {
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("user@example.com", "forgotten"), CreateOutcome::Created);
    ASSERT_EQ(accounts->Verify("user@example.com", "forgotten").outcome, Verification::Ok); // remembered
    ASSERT_EQ(accounts->RequestReset("user@example.com", "https://svc.example/reset"), ResetRequestOutcome::Sent);
    auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].to, "user@example.com");
    // The link is the address given with the request, followed by the token as a query parameter.
    EXPECT_NE(mails[0].body.find("https://svc.example/reset?token="), std::string::npos);
    std::string token = TokenIn(mails[0].body);
    ASSERT_TRUE(Accounts::IsWellFormedToken(token)) << token;

    // Only a hash of the secret part is kept.
    std::string stored = DatabaseBytes(settings.database);
    EXPECT_EQ(stored.find(token), std::string::npos);
    // Skips the first 32 of the 96 characters and looks for the other 64, the secret part, on its
    // own. A search for the whole token would miss a secret stored apart from the rest.
    EXPECT_EQ(stored.find(token.substr(32)), std::string::npos);

    std::string tampered = token;
    // Swaps the last character for another hex digit, so the token stays well formed and is
    // refused for its secret and not for its form.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(accounts->Reset(tampered, "chosen"), ResetOutcome::InvalidToken);
    // Neither the wrong secret nor the refused password uses up the token, so the proper attempt
    // that follows still works.
    EXPECT_EQ(accounts->Reset(token, ""), ResetOutcome::InvalidPassword);
    EXPECT_EQ(accounts->Reset(token, "chosen"), ResetOutcome::Done);
    EXPECT_EQ(accounts->Reset(token, "again"), ResetOutcome::InvalidToken);

    // The old password was remembered before the reset, so this also checks that the reset put an
    // end to that entry.
    EXPECT_EQ(accounts->Verify("user@example.com", "forgotten").outcome, Verification::WrongPassword);
    EXPECT_EQ(accounts->Verify("user@example.com", "chosen").outcome, Verification::Ok);
}

TEST_P(AccountsTest, ResetTokenExpires) {
    settings.resetTokenMinutes = 30;
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("a@example.com", "pw"), CreateOutcome::Created);
    // Two accounts are needed, as a token works only once: one is used just before the end of its
    // lifetime and the other just after.
    ASSERT_EQ(accounts->Create("b@example.com", "pw"), CreateOutcome::Created);
    ASSERT_EQ(accounts->RequestReset("a@example.com", "r"), ResetRequestOutcome::Sent);
    ASSERT_EQ(accounts->RequestReset("b@example.com", "r"), ResetRequestOutcome::Sent);
    auto mails = Mails();
    ASSERT_EQ(mails.size(), 2u);

    // 30 minutes are 1800 seconds. At 1799 the first token is still good; one second later, at
    // exactly 1800, the second is refused.
    clock.Advance(30 * 60 - 1);
    EXPECT_EQ(accounts->Reset(TokenIn(mails[0].body), "new"), ResetOutcome::Done);
    clock.Advance(1);
    EXPECT_EQ(accounts->Reset(TokenIn(mails[1].body), "new"), ResetOutcome::InvalidToken);
    // A refused reset leaves the old password in force.
    EXPECT_EQ(accounts->Verify("b@example.com", "pw").outcome, Verification::Ok);
}

TEST_P(AccountsTest, ResetRequestsAreThrottledAndANewOneReplacesTheOld) {
    settings.resetIntervalSeconds = 60;
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("user@example.com", "pw"), CreateOutcome::Created);
    ASSERT_EQ(accounts->RequestReset("user@example.com", "r"), ResetRequestOutcome::Sent);
    // At 59 of the 60 seconds the request is turned down and no second mail goes out; at exactly
    // 60 it is sent.
    clock.Advance(59);
    EXPECT_EQ(accounts->RequestReset("user@example.com", "r"), ResetRequestOutcome::AlreadySent);
    ASSERT_EQ(Mails().size(), 1u);
    clock.Advance(1);
    EXPECT_EQ(accounts->RequestReset("user@example.com", "r"), ResetRequestOutcome::Sent);
    auto mails = Mails();
    ASSERT_EQ(mails.size(), 2u);
    // The first link is void as soon as the second is issued, even though the account's password
    // hasn't been changed yet.
    EXPECT_EQ(accounts->Reset(TokenIn(mails[0].body), "new"), ResetOutcome::InvalidToken);
    EXPECT_EQ(accounts->Reset(TokenIn(mails[1].body), "new"), ResetOutcome::Done);
}

TEST_P(AccountsTest, ResetRequestOutcomes) {
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("banned@example.com", "pw"), CreateOutcome::Created);
    // Allowed as an account name but not as a mail address, so the request ends as Undeliverable
    // before a mailer is involved.
    ASSERT_EQ(accounts->Create("semi;colon@example.com", "pw"), CreateOutcome::Created);
    ASSERT_TRUE(accounts->Store().SetBanned("banned@example.com", true));
    EXPECT_EQ(accounts->RequestReset("nobody@example.com", "r"), ResetRequestOutcome::NoSuchAccount);
    EXPECT_EQ(accounts->RequestReset("banned@example.com", "r"), ResetRequestOutcome::Banned);
    EXPECT_EQ(accounts->RequestReset("semi;colon@example.com", "r"), ResetRequestOutcome::Undeliverable);
    EXPECT_TRUE(Mails().empty());
}

TEST_P(AccountsTest, UndeliveredResetLeavesNoTokenAndNoThrottle) {
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("user@example.com", "pw"), CreateOutcome::Created);
    mail->fail = true;
    // The failure to send reaches the caller as an exception, and what was stored for the request
    // has to be undone on the way out.
    EXPECT_THROW(accounts->RequestReset("user@example.com", "r"), MailError);
    std::int64_t id = accounts->Store().Find("user@example.com")->id;
    // If the request stayed on record, the throttle could answer the next one with AlreadySent
    // although no mail had ever arrived.
    EXPECT_FALSE(accounts->Store().LastResetRequest(id));
    mail->fail = false;
    EXPECT_EQ(accounts->RequestReset("user@example.com", "r"), ResetRequestOutcome::Sent);
}

TEST_P(AccountsTest, MalformedTokensAreRejected) {
    auto accounts = Make();
    // The cases are wrong in length, in upper case or in a character that is no hex digit. The
    // last one, 96 times a, is well formed but was never issued, and gets the same answer as the
    // others.
    for (const std::string& token : {std::string(), std::string(95, 'a'), std::string(97, 'a'), std::string(96, 'A'),
                                     std::string(95, 'a') + "g", std::string(94, 'a') + "'", std::string(96, 'a')}) {
        EXPECT_EQ(accounts->Reset(token, "new"), ResetOutcome::InvalidToken) << token;
    }
}

TEST_P(AccountsTest, RateLimitCountsTwelveHoursAndBansRepeatedViolations) {
    settings.computationsPer12Hours = 3;
    settings.banAfterRateViolations = 2;
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("busy@example.com", "pw"), CreateOutcome::Created);
    ASSERT_EQ(accounts->Create("calm@example.com", "pw"), CreateOutcome::Created);
    std::int64_t busy = accounts->Store().Find("busy@example.com")->id;
    std::int64_t calm = accounts->Store().Find("calm@example.com")->id;

    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Allowed);
    clock.Advance(6 * 3600);
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Allowed);
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Allowed);
    // The window holds three computations, one from the start and two from hour 6, so the limit of
    // 3 is reached. This refusal is the first violation, one short of a ban.
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Limited);
    // Accounts are counted separately: the other one isn't held back.
    EXPECT_EQ(accounts->RecordComputation(calm), ComputationOutcome::Allowed);
    EXPECT_EQ(accounts->Store().Find("busy@example.com")->rateViolations, 1);

    // The first computation leaves the 12-hour window: one more is allowed, then the limit holds.
    clock.Advance(6 * 3600);
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Allowed);
    // The window is full again with two computations from hour 6 and one from hour 12. This is the
    // second violation, so the answer is Banned at once and not Limited.
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Banned);
    EXPECT_TRUE(accounts->Store().Find("busy@example.com")->banned);
    EXPECT_EQ(accounts->Verify("busy@example.com", "pw").outcome, Verification::Banned);
    // A banned account keeps getting Banned.
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Banned);
    EXPECT_EQ(accounts->RecordComputation(calm), ComputationOutcome::Allowed);

    // Unbanning clears the violations; the window still applies.
    ASSERT_TRUE(accounts->Store().SetBanned("busy@example.com", false));
    EXPECT_EQ(accounts->Store().Find("busy@example.com")->rateViolations, 0);
    // The computations of hours 6 and 12 are still in the window. With the violations back at 0,
    // this refusal is the first again and doesn't ban.
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Limited);
    // At hour 24 the computation of hour 12 has left the window as well. The refused attempts
    // never counted towards the limit, so the account is free again.
    clock.Advance(12 * 3600);
    EXPECT_EQ(accounts->RecordComputation(busy), ComputationOutcome::Allowed);
}

TEST_P(AccountsTest, BanAfterZeroNeverBans) {
    settings.computationsPer12Hours = 1;
    settings.banAfterRateViolations = 0;
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("user@example.com", "pw"), CreateOutcome::Created);
    std::int64_t id = accounts->Store().Find("user@example.com")->id;
    EXPECT_EQ(accounts->RecordComputation(id), ComputationOutcome::Allowed);
    // Twenty refusals in a row: with a threshold of 0 the violations may pile up without a ban.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(accounts->RecordComputation(id), ComputationOutcome::Limited);
    }
    EXPECT_FALSE(accounts->Store().Find("user@example.com")->banned);
}

TEST_P(AccountsTest, RemovingAnAccountRemovesItsTokensAndCounts) {
    settings.computationsPer12Hours = 1;
    auto accounts = Make();
    ASSERT_EQ(accounts->Create("user@example.com", "pw"), CreateOutcome::Created);
    // Uses up the whole allowance of 1. If the count were carried over to the new account of the
    // same name, the last check would be Limited, as the clock doesn't move in between.
    ASSERT_EQ(accounts->RecordComputation(accounts->Store().Find("user@example.com")->id), ComputationOutcome::Allowed);
    ASSERT_EQ(accounts->RequestReset("user@example.com", "r"), ResetRequestOutcome::Sent);
    std::string token = TokenIn(Mails().at(0).body);
    ASSERT_TRUE(accounts->Store().Remove("user@example.com"));
    ASSERT_EQ(accounts->Create("user@example.com", "fresh"), CreateOutcome::Created);
    // The token was issued to the removed account. Whoever holds the old mail must not gain the
    // new account that has taken over its name.
    EXPECT_EQ(accounts->Reset(token, "taken-over"), ResetOutcome::InvalidToken);
    EXPECT_EQ(accounts->RecordComputation(accounts->Store().Find("user@example.com")->id), ComputationOutcome::Allowed);
}

// Finished() compares these same strings; one it doesn't know would leave the database of the test
// settings in place. They also end the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, AccountsTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
