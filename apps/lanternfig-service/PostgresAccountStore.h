#pragma once
// The PostgreSQL backend of the account store (libpq), for several instances of the service on one
// database. Connections are pooled, one per operation in progress; each prepares every statement
// when it is opened and runs nothing else. Per-account counts are taken under a row lock on the
// account, so instances never lose or double a computation.
//
// A database that is down or refuses the login makes every operation throw StoreError (the service
// answers "FAIL"); the cause is reported once a minute, not per request, and the next operation
// after the database is back simply connects again.
#include "lanternfig-service/AccountStore.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace Lanternfig::Service {

class PostgresAccountStore final : public AccountStore {
public:
    // Where the cause of a failure goes (standard error by default).
    using Reporter = std::function<void(const std::string& line)>;

    // `database` is a libpq connection URI ("postgresql://user@host:port/dbname?…"). Connects and
    // creates or migrates the schema; throws StoreError when it cannot.
    explicit PostgresAccountStore(std::string database, Reporter reporter = nullptr,
                                  std::chrono::seconds reportInterval = std::chrono::seconds(60));
    ~PostgresAccountStore() override;
    PostgresAccountStore(const PostgresAccountStore&) = delete;
    PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

    std::optional<Account> Find(std::string_view name) override;
    bool Add(std::string_view name, std::string_view passwordHash, std::int64_t now) override;
    bool Remove(std::string_view name) override;
    bool SetBanned(std::string_view name, bool banned) override;
    std::vector<Account> List() override;
    bool SetPasswordHash(std::int64_t accountId, std::string_view passwordHash) override;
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

    class Connection;

private:
    class Lease;
    std::unique_ptr<Connection> Connect();
    void Fail(const std::string& cause);
    void Migrate();

    std::string database;
    Reporter reporter;
    std::chrono::seconds reportInterval;
    std::mutex mutex;
    std::vector<std::unique_ptr<Connection>> idle;
    std::mutex reportMutex;
    std::optional<std::chrono::steady_clock::time_point> lastReport;
    std::size_t unreported = 0;
};

} // namespace Lanternfig::Service
