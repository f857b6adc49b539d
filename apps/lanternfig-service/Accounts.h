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
#include <optional>
#include <string>
#include <string_view>

namespace Lanternfig::Service {

// Seconds since the epoch.
using Clock = std::function<std::int64_t()>;
Clock SystemClock();

enum class Verification { Ok, NoSuchAccount, WrongPassword, Banned };
enum class CreateOutcome { Created, Exists, InvalidName, InvalidPassword };
enum class ChangeOutcome { Changed, NoSuchAccount, WrongPassword, Banned, InvalidPassword };
enum class ResetRequestOutcome { Sent, AlreadySent, NoSuchAccount, Banned, Undeliverable };
enum class ResetOutcome { Done, InvalidToken, InvalidPassword };

class Accounts {
public:
    Accounts(const ServiceSettings& settings, Clock clock, std::unique_ptr<Mailer> mailer);

    struct VerifyResult {
        Verification outcome = Verification::NoSuchAccount;
        std::optional<Account> account;
    };
    VerifyResult Verify(std::string_view name, std::string_view password);

    CreateOutcome Create(std::string_view name, std::string_view password);
    ChangeOutcome ChangePassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword);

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

    AccountStore& Store() { return store; }
    PasswordHasher& Hasher() { return hasher; }
    std::int64_t Now() const { return clock(); }

    static constexpr std::size_t MaxPasswordBytes = 4096;

private:
    const ServiceSettings& settings;
    Clock clock;
    AccountStore store;
    PasswordHasher hasher;
    CredentialCache cache;
    std::unique_ptr<Mailer> mailer;
};

} // namespace Lanternfig::Service
