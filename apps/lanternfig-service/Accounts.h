#pragma once
// Account logic on top of the store: verification with the credential cache, account creation,
// password changes and resets, the computation rate limit. The clock is injected so that expiry
// and rate windows can be tested without waiting.
#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/CredentialCache.h"
#include "lanternfig-service/Mailer.h"
#include "lanternfig-service/PasswordHasher.h"
#include "lanternfig-service/ServiceSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Lanternfig::Service {

// Seconds since the epoch.
using Clock = std::function<std::int64_t()>;
Clock SystemClock();

// Throttled: too many failed sign-ins for the name or from the address lately; nothing was checked.
enum class Verification { Ok, NoSuchAccount, WrongPassword, Banned, Throttled };
enum class CreateOutcome { Created, Exists, InvalidName, InvalidPassword };
enum class ChangeOutcome { Changed, NoSuchAccount, WrongPassword, Banned, InvalidPassword, Throttled };
enum class ResetRequestOutcome { Sent, AlreadySent, NoSuchAccount, Banned, Undeliverable };
enum class ResetOutcome { Done, InvalidToken, InvalidPassword };

class Accounts {
public:
    Accounts(const ServiceSettings& settings, Clock clock, std::unique_ptr<Mailer> mailer);

    struct VerifyResult {
        Verification outcome = Verification::NoSuchAccount;
        std::optional<Account> account;
    };
    // Every outcome but Throttled costs one password hash verification, also for an unknown name
    // or an over-long password, so the time taken tells nothing about which accounts exist.
    // Failures count against the name and against `peer` (the client's address; empty for none).
    VerifyResult Verify(std::string_view name, std::string_view password, std::string_view peer = {});

    CreateOutcome Create(std::string_view name, std::string_view password);
    ChangeOutcome ChangePassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword,
                                 std::string_view peer = {});

    // Creates a single-use reset token and mails a link `resetPage` + "?token=" + token to the
    // account's address. Within resetIntervalSeconds of the previous request nothing new is sent
    // (the earlier link stays valid). Throws MailError when delivery fails (the token is dropped).
    ResetRequestOutcome RequestReset(std::string_view name, const std::string& resetPage);
    // Uses a token: the new password replaces the old one and the token is gone.
    ResetOutcome Reset(std::string_view token, std::string_view newPassword);

    ComputationOutcome RecordComputation(std::int64_t accountId);

    // An account name: 1 to 254 bytes, no control characters.
    static bool IsValidName(std::string_view name);
    bool IsValidPassword(std::string_view password) const;
    // A reset token as this service makes them: 96 lower-case hexadecimal digits.
    static bool IsWellFormedToken(std::string_view token);

    AccountStore& Store() { return *store; }
    void SetMailer(std::unique_ptr<Mailer> replacement) { mailer = std::move(replacement); }
    bool HasMailer() const { return mailer != nullptr; }
    PasswordHasher& Hasher() { return hasher; }
    std::int64_t Now() const { return clock(); }

    static constexpr std::size_t MaxPasswordBytes = 4096;

private:
    // A hash of a random password with the current parameters, verified in place of a missing
    // account's.
    const std::string& DecoyHash();
    bool Throttled(const std::string& nameKey, const std::string& peerKey, std::int64_t now);
    void RecordFailure(const std::string& nameKey, const std::string& peerKey, std::int64_t now);

    const ServiceSettings& settings;
    Clock clock;
    std::unique_ptr<AccountStore> store;
    PasswordHasher hasher;
    CredentialCache cache;
    std::unique_ptr<Mailer> mailer;
    std::once_flag decoyOnce;
    std::string decoyHash;
};

} // namespace Lanternfig::Service
