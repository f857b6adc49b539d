#pragma once
// The account database as the service sees it: accounts, bans, the computation rate windows and
// violations, reset tokens, the sign-in throttle and the outbox. Everything several instances of
// the service must agree on lives here, so that any number of them can share one database. Two
// backends: SQLite (one file, the default) and PostgreSQL (for several instances). Every statement
// of both is prepared with placeholders and every value from a request is bound to one, so no
// name, password hash or token ever becomes SQL text. Each backend creates its schema and migrates
// an older one itself; the version stands in the table schema_version.
//
// Failures (the database cannot be reached, a statement fails) throw StoreError; the service
// answers them with "FAIL", never with an answer the database did not give.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig::Service {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string passwordHash;
    bool banned = false;
    std::int64_t rateViolations = 0;
    std::int64_t created = 0; // seconds since the epoch
};

struct ResetTokenRecord {
    std::int64_t accountId = 0;
    std::vector<std::uint8_t> verifierHash;
    std::int64_t created = 0;
    std::int64_t expires = 0;
};

enum class ComputationOutcome {
    Allowed,  // counted
    Limited,  // over the limit: not counted, one more violation recorded
    Banned,   // the account is (now) banned
};

struct OutboxMail {
    std::int64_t id = 0;
    std::int64_t created = 0;
    std::string recipient;
    std::string message; // RFC 5322 text
};

// Every row of a store, for moving an install from one backend to another.
struct StoreSnapshot {
    struct Computation {
        std::int64_t accountId;
        std::int64_t at;
    };
    struct ResetToken {
        std::string selector;
        ResetTokenRecord record;
    };
    struct SignInFailure {
        std::string key;
        std::int64_t windowStart;
        std::int64_t failures;
    };
    std::vector<Account> accounts;
    std::vector<Computation> computations;
    std::vector<ResetToken> resetTokens;
    std::vector<SignInFailure> signInFailures;
    std::vector<OutboxMail> outbox;
};

class AccountStore {
public:
    // The schema version this build creates and migrates to.
    static constexpr int CurrentSchemaVersion = 2;

    virtual ~AccountStore() = default;

    // Names compare without regard to ASCII case (they are e-mail addresses).
    virtual std::optional<Account> Find(std::string_view name) = 0;
    // False when an account of that name exists.
    virtual bool Add(std::string_view name, std::string_view passwordHash, std::int64_t now) = 0;
    virtual bool Remove(std::string_view name) = 0;
    // Unbanning also clears the recorded rate violations. False when there is no such account.
    virtual bool SetBanned(std::string_view name, bool banned) = 0;
    virtual std::vector<Account> List() = 0;
    // Replaces the hash and drops every reset token of the account.
    virtual bool SetPasswordHash(std::int64_t accountId, std::string_view passwordHash) = 0;

    // Counts one computation at `now` unless the account already has `limit` within the last
    // `windowSeconds`; each refusal is a violation, and `banAfter` violations (0: never) ban.
    // Atomic per account, also between instances sharing the database.
    virtual ComputationOutcome RecordComputation(std::int64_t accountId, std::int64_t now, int limit,
                                                 std::int64_t windowSeconds, int banAfter) = 0;

    // Stores a reset token (only its selector and the hash of its secret part), replacing the
    // account's earlier tokens and purging expired ones.
    virtual void StoreResetToken(std::string_view selector, std::int64_t accountId, std::span<const std::uint8_t> verifierHash,
                                 std::int64_t created, std::int64_t expires) = 0;
    virtual std::optional<ResetTokenRecord> FindResetToken(std::string_view selector) = 0;
    // Uses a token once: in one transaction the token is deleted (failing when it is already gone,
    // so two concurrent uses cannot both succeed) and the account's password hash replaced.
    virtual bool UseResetToken(std::string_view selector, std::int64_t accountId, std::string_view newPasswordHash) = 0;
    virtual void DropResetTokens(std::int64_t accountId) = 0;
    // When the account last asked for a reset (its newest token), if it has one.
    virtual std::optional<std::int64_t> LastResetRequest(std::int64_t accountId) = 0;

    // Failed sign-ins under a key (a name or a client address) in fixed windows: the count of the
    // window that started after `since`, 0 when there is none.
    virtual std::int64_t SignInFailures(std::string_view key, std::int64_t since) = 0;
    // Counts one failure at `now`: in the key's window when it is younger than `windowSeconds`,
    // else in a new one that starts now. Windows that ended are purged.
    virtual void RecordSignInFailure(std::string_view key, std::int64_t now, std::int64_t windowSeconds) = 0;
    virtual void ClearSignInFailures(std::string_view key) = 0;

    // Mail waiting to be handed on, oldest first.
    virtual void AddOutboxMail(std::string_view recipient, std::string_view message, std::int64_t now) = 0;
    virtual std::vector<OutboxMail> OutboxMails(std::size_t limit) = 0;
    virtual bool RemoveOutboxMail(std::int64_t id) = 0;

    virtual int SchemaVersion() = 0;
    virtual StoreSnapshot Snapshot() = 0;
    // Copies a snapshot into this store in one transaction, keeping the account ids; refuses
    // (StoreError) when this store holds accounts already.
    virtual void Import(const StoreSnapshot& snapshot) = 0;
};

// Whether `database` names a PostgreSQL database ("postgresql://…" or "postgres://…"); anything
// else is the path of an SQLite file (an "sqlite:" prefix is dropped).
bool IsPostgresDatabase(std::string_view database);
// Opens (creating or migrating the schema) the store `database` names.
std::unique_ptr<AccountStore> OpenAccountStore(const std::string& database);

// The key names compare by: ASCII letters in lower case, everything else as it is.
std::string NameKey(std::string_view name);

} // namespace Lanternfig::Service
