#include "lanternfig-service/SqliteAccountStore.h"

#include <sqlite3.h>

#include <system_error>

namespace Lanternfig::Service {

namespace {

// Version 1: accounts, their computations and reset tokens.
constexpr const char* schemaVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT, -- never reused: ids key remembered credentials
    name TEXT NOT NULL UNIQUE COLLATE NOCASE,
    password_hash TEXT NOT NULL,
    banned INTEGER NOT NULL DEFAULT 0,
    rate_violations INTEGER NOT NULL DEFAULT 0,
    created INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS computations (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS computations_by_account ON computations(account_id, at);
CREATE TABLE IF NOT EXISTS reset_tokens (
    selector TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    verifier_hash BLOB NOT NULL,
    created INTEGER NOT NULL,
    expires INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS reset_tokens_by_account ON reset_tokens(account_id);
)sql";

// Version 2: the sign-in throttle and the outbox.
constexpr const char* schemaVersion2 = R"sql(
CREATE TABLE signin_failures (
    key TEXT PRIMARY KEY,
    window_start INTEGER NOT NULL,
    failures INTEGER NOT NULL
);
CREATE INDEX signin_failures_by_start ON signin_failures(window_start);
CREATE TABLE outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    created INTEGER NOT NULL,
    recipient TEXT NOT NULL,
    message TEXT NOT NULL
);
)sql";

// Statement texts. They are the keys of the prepared-statement cache, so each lives once here.
constexpr const char* sqlFind =
    "SELECT id, name, password_hash, banned, rate_violations, created FROM accounts WHERE name = ?1";
// The name column is unique without regard to ASCII case, so adding "USER" when "user" exists
// inserts nothing and raises no error. Add tells the two outcomes apart by the number of changed
// rows.
constexpr const char* sqlAdd = "INSERT OR IGNORE INTO accounts (name, password_hash, created) VALUES (?1, ?2, ?3)";
constexpr const char* sqlRemove = "DELETE FROM accounts WHERE name = ?1";
constexpr const char* sqlBan = "UPDATE accounts SET banned = 1 WHERE name = ?1";
// The violation count goes back to 0 as well; otherwise an account banned for reaching the limit
// would be banned again at its next violation.
constexpr const char* sqlUnban = "UPDATE accounts SET banned = 0, rate_violations = 0 WHERE name = ?1";
constexpr const char* sqlList =
    "SELECT id, name, password_hash, banned, rate_violations, created FROM accounts ORDER BY name";
constexpr const char* sqlSetHash = "UPDATE accounts SET password_hash = ?2 WHERE id = ?1";
constexpr const char* sqlDropTokens = "DELETE FROM reset_tokens WHERE account_id = ?1";
constexpr const char* sqlBannedById = "SELECT banned FROM accounts WHERE id = ?1";
// The bound is exclusive here and inclusive in sqlPurgeComputations, so a row exactly at the
// window start is no longer counted and may be deleted.
constexpr const char* sqlCountRecent = "SELECT COUNT(*) FROM computations WHERE account_id = ?1 AND at > ?2";
constexpr const char* sqlAddComputation = "INSERT INTO computations (account_id, at) VALUES (?1, ?2)";
constexpr const char* sqlPurgeComputations = "DELETE FROM computations WHERE account_id = ?1 AND at <= ?2";
constexpr const char* sqlViolate =
    "UPDATE accounts SET rate_violations = rate_violations + 1 WHERE id = ?1 RETURNING rate_violations";
constexpr const char* sqlBanById = "UPDATE accounts SET banned = 1 WHERE id = ?1";
constexpr const char* sqlPurgeTokens = "DELETE FROM reset_tokens WHERE expires <= ?1";
constexpr const char* sqlAddToken =
    "INSERT INTO reset_tokens (selector, account_id, verifier_hash, created, expires) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* sqlFindToken =
    "SELECT account_id, verifier_hash, created, expires FROM reset_tokens WHERE selector = ?1";
constexpr const char* sqlUseToken = "DELETE FROM reset_tokens WHERE selector = ?1 AND account_id = ?2";
// An aggregate without GROUP BY returns one row even when nothing matches, with NULL as its value,
// so readers must test for NULL and not for a missing row.
constexpr const char* sqlLastReset = "SELECT MAX(created) FROM reset_tokens WHERE account_id = ?1";
constexpr const char* sqlFailures = "SELECT failures FROM signin_failures WHERE key = ?1 AND window_start > ?2";
// ?2 now, ?3 the start of the oldest window still running.
constexpr const char* sqlAddFailure =
    "INSERT INTO signin_failures (key, window_start, failures) VALUES (?1, ?2, 1) "
    "ON CONFLICT (key) DO UPDATE SET "
    "failures = CASE WHEN signin_failures.window_start > ?3 THEN signin_failures.failures + 1 ELSE 1 END, "
    "window_start = CASE WHEN signin_failures.window_start > ?3 THEN signin_failures.window_start ELSE ?2 END";
constexpr const char* sqlPurgeFailures = "DELETE FROM signin_failures WHERE window_start <= ?1";
constexpr const char* sqlClearFailures = "DELETE FROM signin_failures WHERE key = ?1";
constexpr const char* sqlAddMail = "INSERT INTO outbox (created, recipient, message) VALUES (?1, ?2, ?3)";
constexpr const char* sqlMails = "SELECT id, created, recipient, message FROM outbox ORDER BY id LIMIT ?1";
constexpr const char* sqlRemoveMail = "DELETE FROM outbox WHERE id = ?1";
constexpr const char* sqlVersion = "SELECT version FROM schema_version";
constexpr const char* sqlHasAccountsTable = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'accounts'";
constexpr const char* sqlSetVersion = "UPDATE schema_version SET version = ?1";
constexpr const char* sqlInsertVersion = "INSERT INTO schema_version (version) VALUES (?1)";
constexpr const char* sqlAccountCount = "SELECT COUNT(*) FROM accounts";
constexpr const char* sqlAllComputations = "SELECT account_id, at FROM computations ORDER BY account_id, at";
constexpr const char* sqlAllTokens = "SELECT selector, account_id, verifier_hash, created, expires FROM reset_tokens ORDER BY selector";
constexpr const char* sqlAllFailures = "SELECT key, window_start, failures FROM signin_failures ORDER BY key";
constexpr const char* sqlAllMails = "SELECT id, created, recipient, message FROM outbox ORDER BY id";
// Ids are written explicitly, because computations and reset tokens refer to accounts by id.
constexpr const char* sqlImportAccount =
    "INSERT INTO accounts (id, name, password_hash, banned, rate_violations, created) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr const char* sqlImportFailure = "INSERT INTO signin_failures (key, window_start, failures) VALUES (?1, ?2, ?3)";
constexpr const char* sqlImportMail = "INSERT INTO outbox (id, created, recipient, message) VALUES (?1, ?2, ?3, ?4)";

} // namespace

// A cached prepared statement in use: binds values, steps, and on destruction resets it and clears
// its bindings for the next user.
class SqliteAccountStore::Statement {
public:
    // Objects built from the same SQL text share one underlying statement, so two of them must not
    // be alive at once: the second would rebind or reset the first in the middle of its rows.
    Statement(SqliteAccountStore& store, const char* sql) : db(store.db), stmt(store.Prepare(sql)) {}
    ~Statement() {
        // The reset ends a read or write still in progress, and clearing the bindings drops the
        // copied values, such as password hashes. The result of the reset is ignored because it
        // only repeats an error that Step has already thrown.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view need not outlive this
        // call. The length is passed along, so no terminating zero is needed. A view with a null
        // data pointer binds SQL NULL, not empty text.
        Check(sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
        return *this;
    }
    Statement& Bind(int index, std::int64_t value) {
        Check(sqlite3_bind_int64(stmt, index, value));
        return *this;
    }
    Statement& Bind(int index, std::span<const std::uint8_t> bytes) {
        Check(sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool Step() {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc == SQLITE_DONE) {
            return false;
        }
        throw StoreError(std::string("Account database: ") + sqlite3_errmsg(db));
    }
    // Stepping to the end completes the statement. A write left halfway would make a later COMMIT
    // fail.
    void Run() {
        while (Step()) {
        }
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }
    std::string Text(int column) const {
        // The text is fetched before its size, because the fetch may convert the value and change
        // its byte count. Using that size keeps embedded zero bytes.
        const unsigned char* text = sqlite3_column_text(stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                    : std::string();
    }
    std::vector<std::uint8_t> Blob(int column) const {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        int size = sqlite3_column_bytes(stmt, column);
        // SQLite returns a null pointer for NULL and for a blob of length zero; both become an
        // empty vector.
        return bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
    }
    // The count belongs to the connection's latest completed INSERT, UPDATE or DELETE, so read it
    // before running another one. Rows removed by a foreign-key cascade are not included.
    int Changes() const { return sqlite3_changes(db); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) {
            throw StoreError(std::string("Account database: ") + sqlite3_errmsg(db));
        }
    }
    sqlite3* db;
    sqlite3_stmt* stmt;
};

namespace {

// BEGIN IMMEDIATE ... COMMIT, rolled back when an exception leaves the scope.
class Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so a method that reads first and writes later
    // can't have another connection write in between. If BEGIN fails, the constructor throws and
    // the destructor, with its ROLLBACK, does not run.
    explicit Transaction(sqlite3* db) : db(db) { Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void Commit() {
        Exec("COMMIT");
        // Set only after COMMIT has succeeded, so a failed commit is still rolled back.
        done = true;
    }

private:
    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw StoreError(std::string("Account database: ") + sqlite3_errmsg(db));
        }
    }
    sqlite3* db;
    bool done = false;
};

} // namespace

SqliteAccountStore::SqliteAccountStore(const std::filesystem::path& database) {
    if (database.has_parent_path()) {
        std::filesystem::create_directories(database.parent_path());
    }
    int rc = sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is copied before the close, as its memory belongs to the connection. SQLite
        // normally hands out a handle even when opening fails, and that handle must be closed too;
        // it is null only when there was no memory for it.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        db = nullptr;
        throw StoreError("Account database " + database.string() + ": " + message);
    }
    try {
        std::error_code ignored;
        // Runs after the open, when the file exists, and before WAL mode, since SQLite gives its
        // side files the permissions of the database file. A failure is ignored, so a file system
        // without such permissions does not stop the service.
        std::filesystem::permissions(database, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ignored);
        sqlite3_busy_timeout(db, 5000);
        Execute("PRAGMA journal_mode = WAL");
        Execute("PRAGMA synchronous = NORMAL");
        // SQLite applies this per connection and ignores it inside a transaction, so it has to
        // come before Migrate. Without it, ON DELETE CASCADE would do nothing and removed accounts
        // would leave their computations and tokens behind.
        Execute("PRAGMA foreign_keys = ON");
        Migrate();
    } catch (...) {
        sqlite3_close(db);
        db = nullptr;
        throw;
    }
}

SqliteAccountStore::~SqliteAccountStore() {
    // Statements go before the connection: sqlite3_close refuses to close while any are left.
    for (auto& [sql, stmt] : statements) {
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
}

// Compiles each text once and hands out the same statement afterwards. The cache keeps ownership,
// so callers reset statements but don't finalize them. The caller must hold the mutex or be the
// only user.
sqlite3_stmt* SqliteAccountStore::Prepare(const char* sql) {
    auto found = statements.find(sql);
    if (found != statements.end()) {
        return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // Statements prepared this way are recompiled by SQLite when the schema changes, so those
    // cached during the migration stay usable after it.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        throw StoreError(std::string("Account database: ") + sqlite3_errmsg(db));
    }
    statements.emplace(sql, stmt);
    return stmt;
}

// Runs text holding several statements, such as a whole schema step, which a single prepared
// statement can't do. It opens no transaction of its own but joins one that is already open.
void SqliteAccountStore::Execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The text is copied before the buffer, which SQLite allocated, is released with
        // sqlite3_free.
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw StoreError("Account database: " + message);
    }
}

std::optional<Account> SqliteAccountStore::FindLocked(std::string_view name) {
    Statement find(*this, sqlFind);
    find.Bind(1, name);
    if (!find.Step()) {
        return std::nullopt;
    }
    // The column numbers follow the SELECT list of sqlFind, and List and Snapshot read sqlList in
    // the same order. A new column has to be added in all of these places.
    return Account{find.Int(0), find.Text(1), find.Text(2), find.Int(3) != 0, find.Int(4), find.Int(5)};
}

std::optional<Account> SqliteAccountStore::Find(std::string_view name) {
    std::lock_guard lock(mutex);
    return FindLocked(name);
}

bool SqliteAccountStore::Add(std::string_view name, std::string_view passwordHash, std::int64_t now) {
    std::lock_guard lock(mutex);
    Statement add(*this, sqlAdd);
    add.Bind(1, name).Bind(2, passwordHash).Bind(3, now).Run();
    return add.Changes() == 1;
}

// Computations and reset tokens of the account go with it through the cascade, yet the change
// count is still 1 for the one account row.
bool SqliteAccountStore::Remove(std::string_view name) {
    std::lock_guard lock(mutex);
    Statement remove(*this, sqlRemove);
    remove.Bind(1, name).Run();
    return remove.Changes() == 1;
}

// SQLite counts matched rows, so banning an account that is banned already returns true. False
// means that no account has this name.
bool SqliteAccountStore::SetBanned(std::string_view name, bool banned) {
    std::lock_guard lock(mutex);
    Statement update(*this, banned ? sqlBan : sqlUnban);
    update.Bind(1, name).Run();
    return update.Changes() == 1;
}

std::vector<Account> SqliteAccountStore::List() {
    std::lock_guard lock(mutex);
    std::vector<Account> accounts;
    Statement list(*this, sqlList);
    while (list.Step()) {
        accounts.push_back(Account{list.Int(0), list.Text(1), list.Text(2), list.Int(3) != 0, list.Int(4), list.Int(5)});
    }
    return accounts;
}

// Reset tokens are dropped in the same transaction, so a reset requested earlier can't replace the
// new password later.
bool SqliteAccountStore::SetPasswordHash(std::int64_t accountId, std::string_view passwordHash) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    Statement update(*this, sqlSetHash);
    update.Bind(1, accountId).Bind(2, passwordHash).Run();
    // Taken before the next DELETE, which would overwrite the connection's change count.
    bool changed = update.Changes() == 1;
    Statement drop(*this, sqlDropTokens);
    drop.Bind(1, accountId).Run();
    transaction.Commit();
    return changed;
}

// Checks, counts and records under one write lock, so parallel requests can't both take the last
// free place. With limit 2, a window of 100 and rows at 900 and 950, a call at 1000 counts only
// 950, is allowed, and purges 900. A call at 1010 then counts 950 and 1000 and is limited.
ComputationOutcome SqliteAccountStore::RecordComputation(std::int64_t accountId, std::int64_t now, int limit,
                                                   std::int64_t windowSeconds, int banAfter) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    {
        Statement banned(*this, sqlBannedById);
        banned.Bind(1, accountId);
        if (!banned.Step()) {
            throw StoreError("Account database: the account is gone.");
        }
        if (banned.Int(0) != 0) {
            // Leaves without a commit; the rollback loses nothing, as only a read has happened.
            return ComputationOutcome::Banned;
        }
    }
    std::int64_t windowStart = now - windowSeconds;
    std::int64_t recent = 0;
    {
        Statement count(*this, sqlCountRecent);
        count.Bind(1, accountId).Bind(2, windowStart);
        if (count.Step()) {
            recent = count.Int(0);
        }
    }
    // A refused request adds no computation row, so repeated attempts don't push back the moment
    // when the account is allowed again.
    if (recent >= limit) {
        std::int64_t violations = 0;
        {
            // The block resets this statement before the COMMIT. It stops at its returned row
            // without being stepped to the end, and an unfinished write would make the commit
            // fail.
            Statement violate(*this, sqlViolate);
            violate.Bind(1, accountId);
            if (violate.Step()) {
                violations = violate.Int(0);
            }
        }
        ComputationOutcome outcome = ComputationOutcome::Limited;
        // Violations add up across windows until an unban clears them. With banAfter 50, the
        // fiftieth refusal sets the ban and already reports Banned; 0 turns this off.
        if (banAfter > 0 && violations >= banAfter) {
            Statement ban(*this, sqlBanById);
            ban.Bind(1, accountId).Run();
            outcome = ComputationOutcome::Banned;
        }
        // The refusal path has to commit too, or the new violation count and the ban would be
        // rolled back.
        transaction.Commit();
        return outcome;
    }
    Statement add(*this, sqlAddComputation);
    add.Bind(1, accountId).Bind(2, now).Run();
    // Clearing rows outside the window on each allowed request keeps an account's rows at no more
    // than the limit.
    Statement purge(*this, sqlPurgeComputations);
    purge.Bind(1, accountId).Bind(2, windowStart).Run();
    transaction.Commit();
    return ComputationOutcome::Allowed;
}

// Leaves the account with just this one token. The creation time also serves as the current time
// for purging expired tokens of all accounts.
void SqliteAccountStore::StoreResetToken(std::string_view selector, std::int64_t accountId,
                                   std::span<const std::uint8_t> verifierHash, std::int64_t created, std::int64_t expires) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    Statement purge(*this, sqlPurgeTokens);
    purge.Bind(1, created).Run();
    Statement drop(*this, sqlDropTokens);
    drop.Bind(1, accountId).Run();
    Statement add(*this, sqlAddToken);
    add.Bind(1, selector).Bind(2, accountId).Bind(3, verifierHash).Bind(4, created).Bind(5, expires).Run();
    transaction.Commit();
}

// Expiry is not tested here: an expired token is returned until a purge removes it, so the caller
// must compare the expires value itself.
std::optional<ResetTokenRecord> SqliteAccountStore::FindResetToken(std::string_view selector) {
    std::lock_guard lock(mutex);
    Statement find(*this, sqlFindToken);
    find.Bind(1, selector);
    if (!find.Step()) {
        return std::nullopt;
    }
    return ResetTokenRecord{find.Int(0), find.Blob(1), find.Int(2), find.Int(3)};
}

// Deleting the token is what claims it: of two calls with the same selector, only one sees a
// changed row and sets its password. Neither the verifier nor the expiry is checked here, so the
// caller does that first.
bool SqliteAccountStore::UseResetToken(std::string_view selector, std::int64_t accountId, std::string_view newPasswordHash) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    {
        Statement use(*this, sqlUseToken);
        use.Bind(1, selector).Bind(2, accountId).Run();
        if (use.Changes() != 1) {
            return false;
        }
    }
    Statement update(*this, sqlSetHash);
    update.Bind(1, accountId).Bind(2, newPasswordHash).Run();
    bool changed = update.Changes() == 1;
    // Other tokens of the account go too, so no second reset stays open after the password has
    // changed.
    Statement drop(*this, sqlDropTokens);
    drop.Bind(1, accountId).Run();
    if (!changed) {
        // Without a matching account, the missing commit undoes the deletions as well.
        return false;
    }
    transaction.Commit();
    return true;
}

void SqliteAccountStore::DropResetTokens(std::int64_t accountId) {
    std::lock_guard lock(mutex);
    Statement drop(*this, sqlDropTokens);
    drop.Bind(1, accountId).Run();
}

// The answer comes from tokens still stored, so it is empty once the token has been used, dropped
// or purged, even if a request was made shortly before.
std::optional<std::int64_t> SqliteAccountStore::LastResetRequest(std::int64_t accountId) {
    std::lock_guard lock(mutex);
    Statement last(*this, sqlLastReset);
    last.Bind(1, accountId);
    if (!last.Step() || last.IsNull(0)) {
        return std::nullopt;
    }
    return last.Int(0);
}

// A window that started at or before the given time counts as 0, even if its row is still stored.
// Passing now minus the window length gives the same cutoff as RecordSignInFailure.
std::int64_t SqliteAccountStore::SignInFailures(std::string_view key, std::int64_t since) {
    std::lock_guard lock(mutex);
    Statement find(*this, sqlFailures);
    find.Bind(1, key).Bind(2, since);
    return find.Step() ? find.Int(0) : 0;
}

// The window is fixed by its first failure and does not slide. With 900 seconds, a failure at 1000
// stores start 1000 and count 1; one at 1500 raises the count to 2 and keeps the start. At 1900
// the cutoff is 1000, so the old row is purged and counting starts again at 1.
void SqliteAccountStore::RecordSignInFailure(std::string_view key, std::int64_t now, std::int64_t windowSeconds) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    Statement purge(*this, sqlPurgeFailures);
    // Purges the ended windows of all keys, not just this one, so keys that never come back don't
    // pile up.
    purge.Bind(1, now - windowSeconds).Run();
    Statement add(*this, sqlAddFailure);
    add.Bind(1, key).Bind(2, now).Bind(3, now - windowSeconds).Run();
    transaction.Commit();
}

void SqliteAccountStore::ClearSignInFailures(std::string_view key) {
    std::lock_guard lock(mutex);
    Statement clear(*this, sqlClearFailures);
    clear.Bind(1, key).Run();
}

// Needs the schema_version table to exist, or preparing the first query fails. An empty table is a
// valid state and leads to the second query.
int SqliteAccountStore::SchemaVersionLocked() {
    Statement version(*this, sqlVersion);
    if (version.Step()) {
        return static_cast<int>(version.Int(0));
    }
    // Databases made before the version table hold version 1 when they hold accounts at all.
    Statement has(*this, sqlHasAccountsTable);
    return has.Step() && has.Int(0) > 0 ? 1 : 0;
}

void SqliteAccountStore::Migrate() {
    // Comes before SchemaVersionLocked, which reads this table. It can be repeated at every start
    // because an existing table is left alone.
    Execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
    std::lock_guard lock(mutex);
    // The version is read under the write lock. If two processes start together, the second waits
    // and then sees the finished version instead of running the same steps again.
    Transaction transaction(db);
    int version = SchemaVersionLocked();
    // Stops before anything is changed, as older code can't know what a newer schema expects.
    if (version > CurrentSchemaVersion) {
        throw StoreError("The account database has schema version " + std::to_string(version) +
                         ", newer than this service knows (" + std::to_string(CurrentSchemaVersion) + ").");
    }
    // Tells an empty version table from a filled one, so that the table ends up with one row. A
    // database from before the table existed counts as version 1 yet has no row to update.
    bool hadRow = false;
    {
        Statement row(*this, sqlVersion);
        hadRow = row.Step();
    }
    // The steps build on each other: version 0 runs both, version 1 only the second. SQLite rolls
    // back schema changes like data, so a failure in between leaves the old version whole.
    if (version < 1) {
        Execute(schemaVersion1);
    }
    if (version < 2) {
        Execute(schemaVersion2);
    }
    Statement set(*this, hadRow ? sqlSetVersion : sqlInsertVersion);
    set.Bind(1, static_cast<std::int64_t>(CurrentSchemaVersion)).Run();
    transaction.Commit();
}

int SqliteAccountStore::SchemaVersion() {
    std::lock_guard lock(mutex);
    return SchemaVersionLocked();
}

void SqliteAccountStore::AddOutboxMail(std::string_view recipient, std::string_view message, std::int64_t now) {
    std::lock_guard lock(mutex);
    Statement add(*this, sqlAddMail);
    add.Bind(1, now).Bind(2, recipient).Bind(3, message).Run();
}

// Returns the oldest mails first and leaves them in the table; a mail is handed out again until
// RemoveOutboxMail is called for it.
std::vector<OutboxMail> SqliteAccountStore::OutboxMails(std::size_t limit) {
    std::lock_guard lock(mutex);
    std::vector<OutboxMail> mails;
    Statement list(*this, sqlMails);
    // A limit of 0 gives no mails. With a 64-bit size type, the largest value becomes -1 here,
    // which SQLite reads as no limit.
    list.Bind(1, static_cast<std::int64_t>(limit));
    while (list.Step()) {
        mails.push_back(OutboxMail{list.Int(0), list.Int(1), list.Text(2), list.Text(3)});
    }
    return mails;
}

// False means that the mail is gone already. AUTOINCREMENT does not reuse ids, so a late call
// can't hit a newer mail.
bool SqliteAccountStore::RemoveOutboxMail(std::int64_t id) {
    std::lock_guard lock(mutex);
    Statement remove(*this, sqlRemoveMail);
    remove.Bind(1, id).Run();
    return remove.Changes() == 1;
}

// The mutex and the write lock are held for the whole copy, so other writers wait until it ends,
// while readers on other connections can go on under WAL.
StoreSnapshot SqliteAccountStore::Snapshot() {
    std::lock_guard lock(mutex);
    // One read transaction, so the rows belong together.
    Transaction transaction(db);
    StoreSnapshot snapshot;
    {
        Statement list(*this, sqlList);
        while (list.Step()) {
            snapshot.accounts.push_back(Account{list.Int(0), list.Text(1), list.Text(2), list.Int(3) != 0, list.Int(4), list.Int(5)});
        }
    }
    {
        Statement list(*this, sqlAllComputations);
        while (list.Step()) {
            snapshot.computations.push_back({list.Int(0), list.Int(1)});
        }
    }
    {
        Statement list(*this, sqlAllTokens);
        while (list.Step()) {
            snapshot.resetTokens.push_back({list.Text(0), ResetTokenRecord{list.Int(1), list.Blob(2), list.Int(3), list.Int(4)}});
        }
    }
    {
        Statement list(*this, sqlAllFailures);
        while (list.Step()) {
            snapshot.signInFailures.push_back({list.Text(0), list.Int(1), list.Int(2)});
        }
    }
    {
        Statement list(*this, sqlAllMails);
        while (list.Step()) {
            snapshot.outbox.push_back(OutboxMail{list.Int(0), list.Int(1), list.Text(2), list.Text(3)});
        }
    }
    // Nothing was written; the commit just ends the transaction and gives up the write lock.
    transaction.Commit();
    return snapshot;
}

// Copies everything or nothing. Only the accounts table must be empty; an id or key that clashes
// in another table fails its INSERT and rolls back the whole import.
void SqliteAccountStore::Import(const StoreSnapshot& snapshot) {
    std::lock_guard lock(mutex);
    Transaction transaction(db);
    {
        Statement count(*this, sqlAccountCount);
        if (count.Step() && count.Int(0) > 0) {
            throw StoreError("The target database holds accounts already; nothing was copied.");
        }
    }
    // Accounts go first, because foreign keys are checked as each computation or token is
    // inserted.
    for (const Account& account : snapshot.accounts) {
        // Built anew for each row, but the compiled statement comes from the cache, and the
        // destructor clears it for the next round.
        Statement add(*this, sqlImportAccount);
        add.Bind(1, account.id).Bind(2, account.name).Bind(3, account.passwordHash)
            .Bind(4, static_cast<std::int64_t>(account.banned ? 1 : 0)).Bind(5, account.rateViolations).Bind(6, account.created).Run();
    }
    for (const auto& computation : snapshot.computations) {
        Statement add(*this, sqlAddComputation);
        add.Bind(1, computation.accountId).Bind(2, computation.at).Run();
    }
    for (const auto& token : snapshot.resetTokens) {
        Statement add(*this, sqlAddToken);
        add.Bind(1, token.selector).Bind(2, token.record.accountId).Bind(3, token.record.verifierHash)
            .Bind(4, token.record.created).Bind(5, token.record.expires).Run();
    }
    for (const auto& failure : snapshot.signInFailures) {
        Statement add(*this, sqlImportFailure);
        add.Bind(1, failure.key).Bind(2, failure.windowStart).Bind(3, failure.failures).Run();
    }
    for (const OutboxMail& mail : snapshot.outbox) {
        // Mails keep their ids, and with them their sending order. SQLite moves its AUTOINCREMENT
        // counter past the highest imported id, so new mails sort after these.
        Statement add(*this, sqlImportMail);
        add.Bind(1, mail.id).Bind(2, mail.created).Bind(3, mail.recipient).Bind(4, mail.message).Run();
    }
    transaction.Commit();
}

} // namespace Lanternfig::Service
