/*
 * Declares an account store that keeps its data in a SQLite database. The public operations
 * implement AccountStore, and the private helpers prepare and run SQL for them. The connection,
 * the mutex and the prepared statements are shared by the whole object, so one instance stands for
 * one open database.
 */
#pragma once
// The SQLite backend of the account store: one file, one connection behind a mutex (each operation
// is short; password hashing happens outside, in PasswordHasher). The default for a single
// instance and for the local service.
#include "lanternfig-service/AccountStore.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

// Pointers need no more than these declarations, so code that includes this header does not pull
// in sqlite3.h.
struct sqlite3;
struct sqlite3_stmt;

namespace Lanternfig::Service {

class SqliteAccountStore final : public AccountStore {
public:
    // Opens or creates the database; the file is readable by its owner only.
    explicit SqliteAccountStore(const std::filesystem::path& database);
    ~SqliteAccountStore() override;
    // A copy would hold the same raw connection and statement handles as the original, giving them
    // two owners.
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

    std::optional<Account> Find(std::string_view name) override;
    bool Add(std::string_view name, std::string_view passwordHash, std::int64_t now) override;
    bool Remove(std::string_view name) override;
    bool SetBanned(std::string_view name, bool banned) override;
    std::vector<Account> List() override;
    bool SetPasswordHash(std::int64_t accountId, std::string_view passwordHash) override;
    // The clock reading and the limits come in with each call; the object keeps no policy of its
    // own.
    ComputationOutcome RecordComputation(std::int64_t accountId, std::int64_t now, int limit, std::int64_t windowSeconds,
                                         int banAfter) override;
    void StoreResetToken(std::string_view selector, std::int64_t accountId, std::span<const std::uint8_t> verifierHash,
                         std::int64_t created, std::int64_t expires) override;
    std::optional<ResetTokenRecord> FindResetToken(std::string_view selector) override;
    bool UseResetToken(std::string_view selector, std::int64_t accountId, std::string_view newPasswordHash) override;
    void DropResetTokens(std::int64_t accountId) override;
    std::optional<std::int64_t> LastResetRequest(std::int64_t accountId) override;
    std::int64_t SignInFailures(std::string_view key, std::int64_t since) override;
    void RecordSignInFailure(std::string_view key, std::int64_t now, std::int64_t windowSeconds) override;
    void ClearSignInFailures(std::string_view key) override;
    void AddOutboxMail(std::string_view recipient, std::string_view message, std::int64_t now) override;
    std::vector<OutboxMail> OutboxMails(std::size_t limit) override;
    bool RemoveOutboxMail(std::int64_t id) override;
    int SchemaVersion() override;
    StoreSnapshot Snapshot() override;
    void Import(const StoreSnapshot& snapshot) override;

private:
    class Statement;
    sqlite3_stmt* Prepare(const char* sql);
    void Execute(const char* sql);
    void Migrate();
    int SchemaVersionLocked();
    std::optional<Account> FindLocked(std::string_view name);

    sqlite3* db = nullptr;
    // Not recursive: a thread that holds it must not lock it again.
    std::mutex mutex;
    // Keyed by the address of the SQL text, not its characters. The text must stay unchanged at
    // that address while its entry exists, as a string literal does.
    std::unordered_map<const char*, sqlite3_stmt*> statements;
};

} // namespace Lanternfig::Service
