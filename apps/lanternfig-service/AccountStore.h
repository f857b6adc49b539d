#pragma once
// The account database (SQLite). Every statement is prepared with placeholders and every value from
// a request is bound to one, so no name, password hash or token ever becomes SQL text. One
// connection serves the whole process behind a mutex; each operation is short (password hashing
// happens outside, in PasswordHasher).
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

class AccountStore {
public:
    // Opens or creates the database; the file is readable by its owner only.
    explicit AccountStore(const std::filesystem::path& database);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Names compare without regard to ASCII case (they are e-mail addresses).
    std::optional<Account> Find(std::string_view name);
    // False when an account of that name exists.
    bool Add(std::string_view name, std::string_view passwordHash, std::int64_t now);
    bool Remove(std::string_view name);
    // Unbanning also clears the recorded rate violations. False when there is no such account.
    bool SetBanned(std::string_view name, bool banned);
    std::vector<Account> List();
    // Replaces the hash and drops every reset token of the account.
    bool SetPasswordHash(std::int64_t accountId, std::string_view passwordHash);

    // Counts one computation at `now` unless the account already has `limit` within the last
    // `windowSeconds`; each refusal is a violation, and `banAfter` violations (0: never) ban.
    ComputationOutcome RecordComputation(std::int64_t accountId, std::int64_t now, int limit, std::int64_t windowSeconds,
                                         int banAfter);

    // Stores a reset token (only its selector and the hash of its secret part), replacing the
    // account's earlier tokens and purging expired ones.
    void StoreResetToken(std::string_view selector, std::int64_t accountId, std::span<const std::uint8_t> verifierHash,
                         std::int64_t created, std::int64_t expires);
    std::optional<ResetTokenRecord> FindResetToken(std::string_view selector);
    // Uses a token once: in one transaction the token is deleted (failing when it is already gone,
    // so two concurrent uses cannot both succeed) and the account's password hash replaced.
    bool UseResetToken(std::string_view selector, std::int64_t accountId, std::string_view newPasswordHash);
    void DropResetTokens(std::int64_t accountId);
    // When the account last asked for a reset (its newest token), if it has one.
    std::optional<std::int64_t> LastResetRequest(std::int64_t accountId);

    // Failed sign-ins under a key (a name or a client address) in fixed windows: the count of the
    // window that started after `since`, 0 when there is none.
    std::int64_t SignInFailures(std::string_view key, std::int64_t since);
    // Counts one failure at `now`: in the key's window when it is younger than `windowSeconds`,
    // else in a new one that starts now. Windows that ended are purged.
    void RecordSignInFailure(std::string_view key, std::int64_t now, std::int64_t windowSeconds);
    void ClearSignInFailures(std::string_view key);

private:
    class Statement;
    sqlite3_stmt* Prepare(const char* sql);
    void Execute(const char* sql);
    std::optional<Account> FindLocked(std::string_view name);

    sqlite3* db = nullptr;
    std::mutex mutex;
    std::unordered_map<const char*, sqlite3_stmt*> statements;
};

} // namespace Lanternfig::Service
