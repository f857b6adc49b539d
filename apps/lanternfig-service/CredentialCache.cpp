/*
 * Answers whether an account's credentials were verified recently, by comparing keyed digests.
 * After a full password check the caller stores the result with Remember, and later requests ask
 * Knows with the same inputs. The key is fixed at construction, so Compute runs without the lock;
 * only the entries are guarded by the mutex.
 */
#include "lanternfig-service/CredentialCache.h"

#include "lanternfig-service/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>

namespace Lanternfig::Service {

namespace {

// Length-prefixed, so ("ab", "c") and ("a", "bc") never hash alike.
void Absorb(crypto_generichash_state& state, std::string_view text) {
    std::uint64_t length = text.size();
    unsigned char prefix[8];
    for (int i = 0; i < 8; ++i) {
        // Written lowest byte first, so a length of 3 becomes 3 followed by seven zeros.
        prefix[i] = static_cast<unsigned char>(length >> (8 * i));
    }
    crypto_generichash_update(&state, prefix, sizeof prefix);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

} // namespace

CredentialCache::CredentialCache(std::int64_t lifetimeSeconds, std::size_t capacity)
    : lifetime(lifetimeSeconds), capacity(capacity) {
    EnsureSodium();
    randombytes_buf(key.data(), key.size());
}

CredentialCache::Digest CredentialCache::Compute(std::string_view name, std::string_view password,
                                                 std::string_view storedHash) const {
    crypto_generichash_state state;
    Digest digest;
    crypto_generichash_init(&state, key.data(), key.size(), digest.size());
    Absorb(state, name);
    Absorb(state, password);
    Absorb(state, storedHash);
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

bool CredentialCache::Knows(std::int64_t accountId, std::string_view name, std::string_view password,
                            std::string_view storedHash, std::int64_t now) {
    if (lifetime <= 0) {
        return false;
    }
    Digest digest = Compute(name, password, storedHash);
    std::lock_guard lock(mutex);
    auto found = entries.find(accountId);
    if (found == entries.end()) {
        return false;
    }
    // Remembered at 1000 with a lifetime of 300, an entry still holds at 1299 and is dropped at
    // 1300.
    if (found->second.expires <= now) {
        entries.erase(found);
        return false;
    }
    // Compares in constant time, so the duration does not tell how many leading bytes matched.
    return sodium_memcmp(found->second.digest.data(), digest.data(), digest.size()) == 0;
}

void CredentialCache::Remember(std::int64_t accountId, std::string_view name, std::string_view password,
                               std::string_view storedHash, std::int64_t now) {
    if (lifetime <= 0) {
        return;
    }
    Digest digest = Compute(name, password, storedHash);
    std::lock_guard lock(mutex);
    // Replacing an account's own entry does not grow the map, so only a new account makes room.
    if (entries.size() >= capacity && entries.find(accountId) == entries.end()) {
        std::erase_if(entries, [&](const auto& entry) { return entry.second.expires <= now; });
        if (entries.size() >= capacity) {
            // Dropping everything is acceptable because a lost entry only costs its account
            // another full password check.
            entries.clear();
        }
    }
    entries[accountId] = Entry{digest, now + lifetime};
}

void CredentialCache::Forget(std::int64_t accountId) {
    std::lock_guard lock(mutex);
    entries.erase(accountId);
}

} // namespace Lanternfig::Service
