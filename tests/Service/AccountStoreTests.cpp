// The store operations both backends must agree on, run against each: SQLite, and a database of
// its own on the test process's private PostgreSQL cluster.
#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/PostgresAccountStore.h"
#include "lanternfig-service/SqliteAccountStore.h"

#include "Support/PostgresCluster.h"
#include "Support/TempDir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace Lanternfig::Service;

// The parameter names the backend. gtest builds a new fixture object for each test, so tests never
// see each other's rows.
class StoreTest : public ::testing::TestWithParam<std::string> {
protected:
    // The SQLite branch only makes up a path; no file exists there until a store opens it. The
    // counter is shared by the fixtures of the process, so the names run store0.sqlite,
    // store1.sqlite and so on.
    std::string Database() {
        if (GetParam() == "postgresql") {
            return TestSupport::PostgresCluster::Shared().CreateDatabase();
        }
        static int counter = 0;
        return (dir / ("store" + std::to_string(counter++) + ".sqlite")).string();
    }
    // May be called more than once in a test: the calls give separate stores on the same database.
    // The backend is chosen from the database string alone.
    std::unique_ptr<AccountStore> Open() { return OpenAccountStore(database); }

    TestSupport::TempDir dir;
    // Must stay below dir. Members are initialised in the order of their declaration, and
    // Database() reads dir for the SQLite path.
    std::string database = Database();
};

TEST_P(StoreTest, AccountsByNameWithoutRegardToCase) {
    auto store = Open();
    EXPECT_EQ(store->SchemaVersion(), AccountStore::CurrentSchemaVersion);
    ASSERT_TRUE(store->Add("Jane.Doe@Example.com", "$h1", 100));
    // Differs from the first name only in case, so it counts as a duplicate. The refused Add must
    // leave both the spelling and the hash of the first one alone, which is checked through Find
    // below.
    EXPECT_FALSE(store->Add("jane.doe@example.COM", "$h2", 101));
    ASSERT_TRUE(store->Add("zed@example.com", "$h3", 102));
    ASSERT_TRUE(store->Add("adam@example.com", "$h4", 103));
    // Only ASCII letters fold: these are other names.
    ASSERT_TRUE(store->Add("ÉVE@example.com", "$h5", 104));
    // Succeeds only if É and é are kept apart. A fold that went beyond ASCII would call this a
    // duplicate on one backend and not on the other.
    ASSERT_TRUE(store->Add("éve@example.com", "$h6", 105));

    std::optional<Account> jane = store->Find("JANE.DOE@EXAMPLE.COM");
    ASSERT_TRUE(jane);
    EXPECT_EQ(jane->name, "Jane.Doe@Example.com");
    EXPECT_EQ(jane->passwordHash, "$h1");
    EXPECT_EQ(jane->created, 100);
    EXPECT_FALSE(jane->banned);
    // % and _ are wildcards of LIKE. The second name is Jane's with its last letter replaced by _,
    // so a lookup that compared by pattern would find her.
    EXPECT_FALSE(store->Find("%"));
    EXPECT_FALSE(store->Find("jane.doe@example.co_"));
    EXPECT_EQ(store->Find("éve@example.com")->passwordHash, "$h6");

    std::vector<std::string> names;
    for (const Account& account : store->List()) {
        names.push_back(account.name);
    }
    // The order ignores ASCII case: by plain bytes the capital J would come before adam. Names
    // starting with other letters follow z, and in UTF-8 É (C3 89) sorts before é (C3 A9).
    EXPECT_EQ(names, (std::vector<std::string>{"adam@example.com", "Jane.Doe@Example.com", "zed@example.com",
                                               "ÉVE@example.com", "éve@example.com"}));
    // Ids are never given out again, also after a removal.
    std::int64_t zed = store->Find("zed@example.com")->id;
    ASSERT_TRUE(store->Remove("ZED@example.com"));
    // The result tells whether an account was removed, so the same removal fails the second time.
    EXPECT_FALSE(store->Remove("zed@example.com"));
    ASSERT_TRUE(store->Add("zed@example.com", "$h7", 106));
    EXPECT_GT(store->Find("zed@example.com")->id, zed);
}

TEST_P(StoreTest, BansPasswordsAndResetTokens) {
    auto store = Open();
    ASSERT_TRUE(store->Add("a@example.com", "$old", 1));
    std::int64_t id = store->Find("a@example.com")->id;
    // With a limit of 1, the computation at 10 uses up the allowance and the one at 11 is refused
    // and counted as a violation. The last argument, the number of violations that bans, is 0
    // here, so the refusal is Limited and not Banned.
    EXPECT_EQ(store->RecordComputation(id, 10, 1, 100, 0), ComputationOutcome::Allowed);
    EXPECT_EQ(store->RecordComputation(id, 11, 1, 100, 0), ComputationOutcome::Limited);
    EXPECT_EQ(store->Find("a@example.com")->rateViolations, 1);
    ASSERT_TRUE(store->SetBanned("A@example.com", true));
    EXPECT_TRUE(store->Find("a@example.com")->banned);
    // The ban is reported ahead of the limit: the allowance is still used up at 12, yet the
    // outcome is Banned.
    EXPECT_EQ(store->RecordComputation(id, 12, 1, 100, 0), ComputationOutcome::Banned);
    ASSERT_TRUE(store->SetBanned("a@example.com", false));
    EXPECT_EQ(store->Find("a@example.com")->rateViolations, 0); // unbanning forgives
    EXPECT_FALSE(store->SetBanned("nobody@example.com", true));

    // Zero bytes at the start and in the middle would cut the value short if it were handled as a
    // C string, and 0xfe and 0xff never occur in valid UTF-8, so it can't pass through as text
    // either.
    const std::vector<std::uint8_t> verifier = {0, 1, 2, 0xfe, 0xff, 0, 7};
    // The two numbers are the time of the request and the time of expiry. The first is what
    // LastResetRequest gives back.
    store->StoreResetToken("sel-1", id, verifier, 1000, 2000);
    EXPECT_EQ(store->LastResetRequest(id), 1000);
    std::optional<ResetTokenRecord> token = store->FindResetToken("sel-1");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->verifierHash, verifier); // bytes, NULs included
    EXPECT_EQ(token->expires, 2000);
    // A new token replaces the old; expired ones of other accounts are purged on the way.
    ASSERT_TRUE(store->Add("b@example.com", "$b", 1));
    std::int64_t other = store->Find("b@example.com")->id;
    store->StoreResetToken("sel-b", other, verifier, 1000, 1500);
    // Stored at 1600, this removes two tokens for different reasons. sel-b ended at 1500 and is
    // purged as expired; sel-1 would have lasted until 2000 and goes because its account gets a
    // new token.
    store->StoreResetToken("sel-2", id, verifier, 1600, 2600);
    EXPECT_FALSE(store->FindResetToken("sel-1"));
    EXPECT_FALSE(store->FindResetToken("sel-b"));
    // The token belongs to the other account, so nothing happens: the password stays, and the
    // token is not used up, as the next call shows.
    EXPECT_FALSE(store->UseResetToken("sel-2", other, "$stolen"));
    EXPECT_TRUE(store->UseResetToken("sel-2", id, "$new"));
    // A token is spent by its first use. The refused second call must not write its hash, so the
    // password is still $new afterwards.
    EXPECT_FALSE(store->UseResetToken("sel-2", id, "$again"));
    EXPECT_EQ(store->Find("a@example.com")->passwordHash, "$new");
    store->StoreResetToken("sel-3", id, verifier, 1700, 2700);
    ASSERT_TRUE(store->SetPasswordHash(id, "$newer"));
    EXPECT_FALSE(store->FindResetToken("sel-3")); // a password change voids the links
    // The time of the last request goes away with the token, so after a password change the
    // account has no earlier request on record.
    EXPECT_FALSE(store->LastResetRequest(id));
}

TEST_P(StoreTest, SignInFailuresCountInWindows) {
    auto store = Open();
    // A key without failures counts as zero and is no error.
    EXPECT_EQ(store->SignInFailures("name:x", 0), 0);
    for (int i = 0; i < 3; ++i) {
        // The failures at 1000, 1001 and 1002 fall into one window of 60 seconds, which belongs to
        // this key alone.
        store->RecordSignInFailure("name:x", 1000 + i, 60);
    }
    store->RecordSignInFailure("peer:1", 1000, 60);
    // The second argument is the cutoff for the start of a window: one that began at 1000 counts
    // against 940.
    EXPECT_EQ(store->SignInFailures("name:x", 1000 - 60), 3);
    EXPECT_EQ(store->SignInFailures("peer:1", 1000 - 60), 1);
    // The window started at 1000; at 1061 it has ended and a failure starts a new one.
    EXPECT_EQ(store->SignInFailures("name:x", 1061 - 60), 0);
    store->RecordSignInFailure("name:x", 1061, 60);
    // The count starts again at 1; it does not go on from 3 to 4.
    EXPECT_EQ(store->SignInFailures("name:x", 1061 - 60), 1);
    // A cutoff of 0 leaves out no window used here, so a zero shows that the row is gone and not
    // just too old to count.
    EXPECT_EQ(store->SignInFailures("peer:1", 0), 0); // purged with the ended windows
    store->ClearSignInFailures("name:x");
    EXPECT_EQ(store->SignInFailures("name:x", 0), 0);
}

TEST_P(StoreTest, OutboxKeepsMailsInOrderUntilRemoved) {
    auto store = Open();
    store->AddOutboxMail("a@example.com", "Subject: one\r\n\r\nfirst", 10);
    store->AddOutboxMail("b@example.com", "Subject: two\r\n\r\nsecond", 11);
    // The argument caps how many mails are returned, oldest first. With 10 both come back; with 1,
    // further down, only one does.
    std::vector<OutboxMail> mails = store->OutboxMails(10);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].recipient, "a@example.com");
    EXPECT_EQ(mails[1].message, "Subject: two\r\n\r\nsecond");
    EXPECT_EQ(store->OutboxMails(1).size(), 1u);
    EXPECT_TRUE(store->RemoveOutboxMail(mails[0].id));
    // The result tells whether the mail was still there, so a second removal of the same id
    // reports false.
    EXPECT_FALSE(store->RemoveOutboxMail(mails[0].id));
    EXPECT_EQ(store->OutboxMails(10).size(), 1u);
}

TEST_P(StoreTest, ConcurrentComputationsAreCountedExactly) {
    // Two stores on one database stand for two instances of the service.
    auto first = Open();
    auto second = Open();
    ASSERT_TRUE(first->Add("busy@example.com", "$h", 1));
    std::int64_t id = first->Find("busy@example.com")->id;
    constexpr int limit = 100;
    std::atomic<int> allowed{0};
    std::atomic<int> limited{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads share one store and even threads the other, four threads on each. That
            // covers both threads inside one store object and two stores competing for the same
            // rows.
            AccountStore& store = t % 2 ? *first : *second;
            for (int i = 0; i < 20; ++i) {
                // The 8 threads make 20 calls each, 160 in all, at the same moment 5000, so they
                // compete for one window. If checking the count and adding to it were separate
                // steps, two callers could both see 99 and both be allowed.
                ComputationOutcome outcome = store.RecordComputation(id, 5000, limit, 3600, 0);
                (outcome == ComputationOutcome::Allowed ? allowed : limited)++;
            }
        });
    }
    for (auto& thread : threads) {
        // The counters and the stores are captured by reference, so the threads must end before
        // the totals are read and before the locals go away.
        thread.join();
    }
    EXPECT_EQ(allowed, limit);
    EXPECT_EQ(limited, 160 - limit);
    // The 60 refusals must raise the account's counter by exactly 60; a read followed by a
    // separate write would lose some of them.
    EXPECT_EQ(first->Find("busy@example.com")->rateViolations, 160 - limit);
    // Only allowed computations are stored as rows: 100 of them, not 160.
    EXPECT_EQ(second->Snapshot().computations.size(), static_cast<std::size_t>(limit));
}

// Together with the two parameters, the loop over the targets covers the four pairs of source and
// target, including copies from a backend to itself.
TEST_P(StoreTest, SnapshotCopiesIntoAnEmptyStoreOfEitherKind) {
    auto source = Open();
    ASSERT_TRUE(source->Add("one@example.com", "$1", 10));
    ASSERT_TRUE(source->Add("Two@example.com", "$2", 20));
    ASSERT_TRUE(source->Add("gone@example.com", "$3", 25));
    ASSERT_TRUE(source->Remove("gone@example.com")); // ids with a gap
    ASSERT_TRUE(source->Add("three@example.com", "$4", 30));
    std::int64_t two = source->Find("two@example.com")->id;
    // Must come before the ban below, as a banned account would get Banned and leave no
    // computation to copy.
    ASSERT_EQ(source->RecordComputation(two, 40, 5, 100, 0), ComputationOutcome::Allowed);
    ASSERT_TRUE(source->SetBanned("two@example.com", true));
    source->StoreResetToken("sel", two, std::vector<std::uint8_t>{9, 0, 8}, 50, 500);
    source->RecordSignInFailure("name:one@example.com", 60, 600);
    source->AddOutboxMail("one@example.com", "text", 70);
    // Taken once the accounts, computations, reset tokens, sign-in failures and outbox have at
    // least one row each, so that a table forgotten by the copy shows up below.
    StoreSnapshot snapshot = source->Snapshot();

    for (const std::string& kind : {std::string("sqlite"), std::string("postgresql")}) {
        std::string target = kind == "sqlite" ? (dir / ("copy-" + GetParam() + ".sqlite")).string()
                                              : TestSupport::PostgresCluster::Shared().CreateDatabase();
        auto copy = OpenAccountStore(target);
        copy->Import(snapshot);
        StoreSnapshot copied = copy->Snapshot();
        // Stops the test on a wrong size, since the loop below indexes both snapshots. It also
        // relies on both listing the accounts in the same order.
        ASSERT_EQ(copied.accounts.size(), 3u) << kind;
        for (std::size_t i = 0; i < 3; ++i) {
            // Ids must be carried over, not assigned anew: computations and tokens refer to
            // accounts by id, and the gap left by the removed account would shift the later ones.
            EXPECT_EQ(copied.accounts[i].id, snapshot.accounts[i].id) << kind;
            EXPECT_EQ(copied.accounts[i].name, snapshot.accounts[i].name) << kind;
            EXPECT_EQ(copied.accounts[i].passwordHash, snapshot.accounts[i].passwordHash) << kind;
            EXPECT_EQ(copied.accounts[i].banned, snapshot.accounts[i].banned) << kind;
            EXPECT_EQ(copied.accounts[i].rateViolations, snapshot.accounts[i].rateViolations) << kind;
            EXPECT_EQ(copied.accounts[i].created, snapshot.accounts[i].created) << kind;
        }
        ASSERT_EQ(copied.computations.size(), 1u);
        EXPECT_EQ(copied.computations[0].accountId, two);
        ASSERT_EQ(copied.resetTokens.size(), 1u);
        EXPECT_EQ(copied.resetTokens[0].record.verifierHash, (std::vector<std::uint8_t>{9, 0, 8}));
        ASSERT_EQ(copied.signInFailures.size(), 1u);
        EXPECT_EQ(copied.signInFailures[0].failures, 1);
        ASSERT_EQ(copied.outbox.size(), 1u);
        EXPECT_EQ(copied.outbox[0].message, "text");
        EXPECT_TRUE(copy->Find("TWO@example.com")->banned);
        // New accounts get ids above the copied ones; a second import is refused whole.
        ASSERT_TRUE(copy->Add("four@example.com", "$5", 80));
        // In PostgreSQL, inserting rows with explicit ids doesn't move a sequence forward, so an
        // import has to see to it that the next new id doesn't collide with a copied one.
        EXPECT_GT(copy->Find("four@example.com")->id, snapshot.accounts.back().id);
        EXPECT_THROW(copy->Import(snapshot), StoreError);
        // Three copied accounts and the one added since: the refused import left nothing behind.
        EXPECT_EQ(copy->List().size(), 4u);
    }
}

// The parameter doubles as the suffix of the test name, where gtest accepts only letters, digits
// and underscores. Database() compares the same string, and a value it doesn't know would run on
// SQLite.
INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Builds the old database through the SQLite API directly, so that no code of the store has
// touched the file before it is opened for migration.
TEST(SqliteStoreTest, DatabaseOfTheFirstSchemaIsMigrated) {
    TestSupport::TempDir dir;
    std::filesystem::path file = dir / "old.sqlite";
    // A database as the first release wrote it: no version table, no throttle or outbox tables.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE accounts (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                           " password_hash TEXT NOT NULL, banned INTEGER NOT NULL DEFAULT 0,"
                           " rate_violations INTEGER NOT NULL DEFAULT 0, created INTEGER NOT NULL);"
                           "CREATE TABLE computations (account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                           " at INTEGER NOT NULL);"
                           "CREATE TABLE reset_tokens (selector TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES"
                           " accounts(id) ON DELETE CASCADE, verifier_hash BLOB NOT NULL, created INTEGER NOT NULL,"
                           " expires INTEGER NOT NULL);"
                           "INSERT INTO accounts (name, password_hash, created) VALUES ('old@example.com', '$kept', 5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the store opens the file, so the store meets it as a finished database with no
    // other connection on it.
    sqlite3_close(db);

    SqliteAccountStore store(file);
    // Nothing is called between opening and this check, so the constructor itself has to bring the
    // schema up to date.
    EXPECT_EQ(store.SchemaVersion(), AccountStore::CurrentSchemaVersion);
    EXPECT_EQ(store.Find("OLD@example.com")->passwordHash, "$kept");
    // The old schema has no table for sign-in failures; recording one works only if the migration
    // created it.
    store.RecordSignInFailure("name:old@example.com", 10, 60);
    EXPECT_EQ(store.SignInFailures("name:old@example.com", 0), 1);
    // Opening again changes nothing.
    SqliteAccountStore again(file);
    // The file is already at the current version, so a second opening must neither fail on tables
    // that exist nor lose or repeat the old account.
    EXPECT_EQ(again.SchemaVersion(), AccountStore::CurrentSchemaVersion);
    EXPECT_EQ(again.List().size(), 1u);
}

TEST(PostgresStoreTest, ADatabaseThatIsDownFailsEveryOperationReportsOnceAndRecovers) {
    TestSupport::PostgresCluster cluster; // its own, since it is stopped here
    std::string database = cluster.CreateDatabase();
    // The reports and the mutex are declared before the store, and so outlive it: the callback
    // passed to the store holds references to both.
    std::vector<std::string> reports;
    std::mutex mutex;
    PostgresAccountStore store(
        database,
        [&](const std::string& line) {
            std::lock_guard lock(mutex);
            reports.push_back(line);
        },
        std::chrono::seconds(60));
    ASSERT_TRUE(store.Add("a@example.com", "$h", 1));
    // Shows that the store works before the cluster stops, so the failures below come from the
    // outage and not from the setup.
    ASSERT_TRUE(store.Find("a@example.com"));

    cluster.Stop();
    // Makes 40 failing calls, yet a single report is expected for the whole outage.
    for (int i = 0; i < 20; ++i) {
        EXPECT_THROW(store.Find("a@example.com"), StoreError);
        EXPECT_THROW(store.RecordComputation(1, 10, 5, 100, 0), StoreError);
    }
    {
        // Held only within this block. The callback locks the same mutex, which is not recursive,
        // so a report made by a later store call would hang if the test still held it.
        std::lock_guard lock(mutex);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("Account database"), std::string::npos) << reports[0];
    }
    cluster.Start();
    // The same store object must find its way back once the server runs; it is not opened again.
    ASSERT_TRUE(store.Find("a@example.com"));
    EXPECT_EQ(store.RecordComputation(store.Find("a@example.com")->id, 10, 5, 100, 0), ComputationOutcome::Allowed);
    std::lock_guard lock(mutex);
    // Still the one report from the outage: coming back adds none.
    EXPECT_EQ(reports.size(), 1u);
}

TEST(PostgresStoreTest, ALoginTheDatabaseRefusesIsAStoreError) {
    TestSupport::PostgresCluster& cluster = TestSupport::PostgresCluster::Shared();
    // Connecting happens in the constructor, so a refused login shows there and not at the first
    // query. Here the role doesn't exist; in the next line it is the database that is missing.
    EXPECT_THROW(PostgresAccountStore("postgresql://nobody@127.0.0.1:" + std::to_string(cluster.Port()) + "/postgres"), StoreError);
    EXPECT_THROW(PostgresAccountStore(cluster.Uri("no_such_database")), StoreError);
}

} // namespace
