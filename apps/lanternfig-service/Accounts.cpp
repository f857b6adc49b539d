/*
 * Decides sign-ins, account creation, password changes, resets and computation counts, with the
 * lasting state kept in the store. A sign-in passes the throttle, then the account lookup, then
 * the credential cache, and reaches the slow hash only when the cache does not know the password.
 * A password change runs through that same path first, so wrong old passwords count as failed
 * sign-ins. A reset takes two calls: one stores a hashed token and mails the link, the other
 * checks the token and uses it up. Whatever replaces a password must also make the cache forget
 * the account.
 */
#include "lanternfig-service/Accounts.h"

#include "Vorlen/Utilities/NumberText.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <vector>

namespace Lanternfig::Service {

namespace {

constexpr std::size_t selectorBytes = 16;
constexpr std::size_t verifierBytes = 32;
constexpr std::int64_t rateWindowSeconds = 12 * 60 * 60;

// sodium_bin2hex also writes a terminating zero, so the buffer is one character longer than the
// digits and that last character is dropped: 2 bytes need 5 characters and give 4.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// Unkeyed and fast, unlike the password hash: the verifier is 32 random bytes, which cannot be
// found by trying likely values. RequestReset and Reset must both use it, or no token would match.
std::array<std::uint8_t, 32> VerifierHash(const unsigned char* verifier, std::size_t size) {
    std::array<std::uint8_t, 32> hash{};
    crypto_generichash(hash.data(), hash.size(), verifier, size, nullptr, 0);
    return hash;
}

} // namespace

Clock SystemClock() {
    return [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    };
}

// An empty clock is replaced by the system clock, and a null mailer is accepted until a reset has
// to be mailed. Only a reference to the settings is kept, so they must outlive this object.
Accounts::Accounts(const ServiceSettings& settings, Clock clock, std::unique_ptr<Mailer> mailer)
    : settings(settings),
      clock(clock ? std::move(clock) : SystemClock()),
      store(OpenAccountStore(settings.database.string())),
      hasher(settings.argon2Operations, settings.argon2MemoryKiB, settings.argon2Concurrency),
      cache(settings.credentialCacheSeconds),
      mailer(std::move(mailer)) {}

bool Accounts::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > 254) {
        return false;
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// Both limits are inclusive and count bytes, not characters, so a letter that takes two bytes in
// UTF-8 counts twice.
bool Accounts::IsValidPassword(std::string_view password) const {
    return password.size() >= settings.minPasswordLength && password.size() <= MaxPasswordBytes;
}

bool Accounts::IsWellFormedToken(std::string_view token) {
    // 16 selector bytes and 32 verifier bytes at two digits each make 96 characters. Upper-case
    // digits are refused because Hex writes lower case and the selector is looked up as text.
    if (token.size() != 2 * (selectorBytes + verifierBytes)) {
        return false;
    }
    for (char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

const std::string& Accounts::DecoyHash() {
    // Concurrent first callers wait for a single hash to be made. If hashing throws, the flag
    // stays unset and the next call tries again.
    std::call_once(decoyOnce, [this] {
        std::array<unsigned char, 32> random{};
        randombytes_buf(random.data(), random.size());
        decoyHash = hasher.Hash(Hex(random.data(), random.size()));
    });
    return decoyHash;
}

bool Accounts::Throttled(const std::string& nameKey, const std::string& peerKey, std::int64_t now) {
    // With a window of 600 seconds and now at 1000, only windows that started after 400 count. A
    // limit of 5 lets five failures be recorded and refuses the next attempt.
    std::int64_t since = now - settings.signInWindowSeconds;
    if (store->SignInFailures(nameKey, since) >= settings.signInFailuresPerAccount) {
        return true;
    }
    return !peerKey.empty() && store->SignInFailures(peerKey, since) >= settings.signInFailuresPerPeer;
}

void Accounts::RecordFailure(const std::string& nameKey, const std::string& peerKey, std::int64_t now) {
    store->RecordSignInFailure(nameKey, now, settings.signInWindowSeconds);
    if (!peerKey.empty()) {
        store->RecordSignInFailure(peerKey, now, settings.signInWindowSeconds);
    }
}

Accounts::VerifyResult Accounts::Verify(std::string_view name, std::string_view password, std::string_view peer) {
    VerifyResult result;
    if (!IsValidName(name)) {
        return result; // no account can have such a name: nothing to find out by timing
    }
    // Names compare without regard to ASCII case, so their failures do too.
    std::string nameKey = "name:" + NameKey(name);
    // The prefixes keep names and addresses apart in the one set of failure counters, so an
    // account named like an address does not share its count.
    std::string peerKey = peer.empty() ? std::string() : "peer:" + std::string(peer);
    std::int64_t now = clock();
    // Checked before the lookup and the hash, so a refused attempt stays cheap. It is not recorded
    // as a failure either, so retrying does not raise the count.
    if (Throttled(nameKey, peerKey, now)) {
        result.outcome = Verification::Throttled;
        return result;
    }
    result.account = store->Find(name);
    bool overLong = password.size() > MaxPasswordBytes;
    if (!result.account || overLong) {
        // The same work as a real verification; an over-long password is wrong for any account
        // (none can have been set), its first bytes hashed so that its length costs nothing.
        (void)hasher.Verify(DecoyHash(), password.substr(0, MaxPasswordBytes));
        RecordFailure(nameKey, peerKey, now);
        result.outcome = result.account ? Verification::WrongPassword : Verification::NoSuchAccount;
        return result;
    }
    Account& account = *result.account;
    bool known = cache.Knows(account.id, account.name, password, account.passwordHash, now);
    // On a cache hit this whole block is skipped: no slow hash, no hash upgrade and no clearing of
    // failures.
    if (!known) {
        if (!hasher.Verify(account.passwordHash, password)) {
            RecordFailure(nameKey, peerKey, now);
            result.outcome = Verification::WrongPassword;
            return result;
        }
        // Only here is the plain password at hand together with proof that it is right, so a hash
        // with outdated parameters can be replaced. The local copy changes only if the store took
        // the new hash, so the cache is given the hash that is stored.
        if (hasher.NeedsRehash(account.passwordHash)) {
            std::string upgraded = hasher.Hash(password);
            if (store->SetPasswordHash(account.id, upgraded)) {
                account.passwordHash = upgraded;
            }
        }
        cache.Remember(account.id, account.name, password, account.passwordHash, now);
        // Only the name's count is cleared. Clearing the peer's as well would let one valid
        // account wipe out the failures its address collected against other names.
        store->ClearSignInFailures(nameKey);
    }
    // A ban is reported only after the password proved right; a wrong one gives WrongPassword for
    // a banned account too. The account is filled in on some failures as well, so callers must go
    // by the outcome.
    result.outcome = account.banned ? Verification::Banned : Verification::Ok;
    return result;
}

CreateOutcome Accounts::Create(std::string_view name, std::string_view password) {
    if (!IsValidName(name)) {
        return CreateOutcome::InvalidName;
    }
    if (!IsValidPassword(password)) {
        return CreateOutcome::InvalidPassword;
    }
    // This lookup only spares the cost of a hash. Two concurrent calls can both pass it, and then
    // the result of Add decides which one created the account.
    if (store->Find(name)) {
        return CreateOutcome::Exists;
    }
    std::string hash = hasher.Hash(password);
    return store->Add(name, hash, clock()) ? CreateOutcome::Created : CreateOutcome::Exists;
}

ChangeOutcome Accounts::ChangePassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword,
                                       std::string_view peer) {
    VerifyResult verified = Verify(name, oldPassword, peer);
    switch (verified.outcome) {
    case Verification::Throttled:
        return ChangeOutcome::Throttled;
    case Verification::NoSuchAccount:
        return ChangeOutcome::NoSuchAccount;
    case Verification::WrongPassword:
        return ChangeOutcome::WrongPassword;
    case Verification::Banned:
        return ChangeOutcome::Banned;
    case Verification::Ok:
        break;
    }
    // Checked after the old password, so InvalidPassword is told only to someone who knows the
    // current one.
    if (!IsValidPassword(newPassword)) {
        return ChangeOutcome::InvalidPassword;
    }
    std::string hash = hasher.Hash(newPassword);
    store->SetPasswordHash(verified.account->id, hash);
    // Forgotten after the store has the new hash: done earlier, a sign-in between the two steps
    // could put the old password back into the cache.
    cache.Forget(verified.account->id);
    return ChangeOutcome::Changed;
}

ResetRequestOutcome Accounts::RequestReset(std::string_view name, const std::string& resetPage) {
    if (!IsValidName(name)) {
        return ResetRequestOutcome::NoSuchAccount;
    }
    std::optional<Account> account = store->Find(name);
    if (!account) {
        return ResetRequestOutcome::NoSuchAccount;
    }
    if (account->banned) {
        return ResetRequestOutcome::Banned;
    }
    if (!IsDeliverableAddress(account->name)) {
        return ResetRequestOutcome::Undeliverable;
    }
    std::int64_t now = clock();
    std::optional<std::int64_t> last = store->LastResetRequest(account->id);
    // With an interval of 300 and a last request at 1000, a call at 1200 sends nothing and one at
    // 1300 sends a new link. Tokens dropped after a failed delivery no longer count, so a retry
    // need not wait.
    if (last && now - *last < settings.resetIntervalSeconds) {
        return ResetRequestOutcome::AlreadySent;
    }

    // The first 16 bytes become the selector, stored as it is to find the record; the other 32 are
    // the verifier, of which only the hash is stored. The database contents alone therefore do not
    // yield a working link.
    std::array<unsigned char, selectorBytes + verifierBytes> secret{};
    randombytes_buf(secret.data(), secret.size());
    std::string token = Hex(secret.data(), secret.size());
    std::string selector = token.substr(0, 2 * selectorBytes);
    std::array<std::uint8_t, 32> verifierHash = VerifierHash(secret.data() + selectorBytes, verifierBytes);
    sodium_memzero(secret.data(), secret.size());
    std::int64_t expires = now + static_cast<std::int64_t>(settings.resetTokenMinutes) * 60;
    // Stored before the mail goes out, so the link works as soon as it arrives.
    store->StoreResetToken(selector, account->id, verifierHash, now, expires);

    MailMessage message;
    message.from = settings.mailFrom;
    message.to = account->name;
    message.subject = "Lanternfig password reset";
    message.body = "Someone, hopefully you, asked to reset the password of your Lanternfig account.\n"
                   "\n"
                   "To choose a new password, open this link within " +
                   Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(settings.resetTokenMinutes)) +
                   " minutes:\n"
                   "\n" +
                   resetPage + "?token=" + token +
                   "\n"
                   "\n"
                   "The link works once. If you did not ask for this, ignore this message; your password stays as it is.\n";
    sodium_memzero(token.data(), token.size());
    try {
        // Thrown inside the try block so that a missing mailer gets the same cleanup as a failed
        // delivery. The body holds the full token and is wiped on both paths.
        if (!mailer) {
            throw MailError("No mail delivery is configured.");
        }
        mailer->Deliver(message, now);
    } catch (...) {
        sodium_memzero(message.body.data(), message.body.size());
        store->DropResetTokens(account->id); // a link nobody received must not stay valid
        throw;
    }
    sodium_memzero(message.body.data(), message.body.size());
    return ResetRequestOutcome::Sent;
}

ResetOutcome Accounts::Reset(std::string_view token, std::string_view newPassword) {
    if (!IsWellFormedToken(token)) {
        return ResetOutcome::InvalidToken;
    }
    std::string selector(token.substr(0, 2 * selectorBytes));
    std::array<unsigned char, verifierBytes> verifier{};
    std::string verifierHex(token.substr(2 * selectorBytes));
    if (sodium_hex2bin(verifier.data(), verifier.size(), verifierHex.data(), verifierHex.size(), nullptr, nullptr, nullptr) != 0) {
        return ResetOutcome::InvalidToken;
    }
    std::array<std::uint8_t, 32> presented = VerifierHash(verifier.data(), verifier.size());
    sodium_memzero(verifier.data(), verifier.size());
    sodium_memzero(verifierHex.data(), verifierHex.size());

    std::optional<ResetTokenRecord> record = store->FindResetToken(selector);
    // The size is compared first because sodium_memcmp reads 32 bytes from both sides; its running
    // time does not depend on where they differ. A token expires at the very second in its record.
    // Unknown, wrong and expired tokens give the same answer, so the caller cannot tell which it
    // was.
    if (!record || record->verifierHash.size() != presented.size() ||
        sodium_memcmp(record->verifierHash.data(), presented.data(), presented.size()) != 0 || record->expires <= clock()) {
        return ResetOutcome::InvalidToken;
    }
    // Refused before the token is used up, so the same link still works for another try with an
    // acceptable password.
    if (!IsValidPassword(newPassword)) {
        return ResetOutcome::InvalidPassword;
    }
    std::string hash = hasher.Hash(newPassword);
    // The lookup above did not reserve the token. If another request used it in the meantime, this
    // returns false and the password set by that request stands.
    if (!store->UseResetToken(selector, record->accountId, hash)) {
        return ResetOutcome::InvalidToken;
    }
    cache.Forget(record->accountId);
    return ResetOutcome::Done;
}

ComputationOutcome Accounts::RecordComputation(std::int64_t accountId) {
    return store->RecordComputation(accountId, clock(), settings.computationsPer12Hours, rateWindowSeconds,
                                   settings.banAfterRateViolations);
}

} // namespace Lanternfig::Service
