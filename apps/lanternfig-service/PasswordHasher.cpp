/*
 * Computes and checks argon2id password strings with libsodium. Hash and Verify each hold a Slot
 * while they compute, so both draw on the same limit, kept as a counter under the mutex; further
 * callers block until a slot is freed.
 */
#include "lanternfig-service/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>
#include <thread>

namespace Lanternfig::Service {

void EnsureSodium() {
    // A static local is initialised once even when threads race here. sodium_init returns 1 when
    // the library was already set up, so only negative values are failures.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium could not be initialised");
    }
}

// One of the limited verification slots, held for the duration of a hash computation.
class PasswordHasher::Slot {
public:
    explicit Slot(PasswordHasher& hasher) : hasher(hasher) {
        std::unique_lock lock(hasher.mutex);
        // The predicate is checked again after each wake-up, so `busy` never exceeds
        // `concurrency`.
        hasher.freed.wait(lock, [&] { return hasher.busy < hasher.concurrency; });
        ++hasher.busy;
    }
    ~Slot() {
        {
            std::lock_guard lock(hasher.mutex);
            --hasher.busy;
        }
        hasher.freed.notify_one();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

private:
    PasswordHasher& hasher;
};

PasswordHasher::PasswordHasher(std::uint64_t operations, std::size_t memoryKiB, int concurrency)
    : operations(operations), memoryBytes(memoryKiB * 1024u), concurrency(concurrency) {
    EnsureSodium();
    if (operations < crypto_pwhash_OPSLIMIT_MIN || memoryBytes < crypto_pwhash_MEMLIMIT_MIN) {
        throw std::invalid_argument("argon2id parameters below libsodium's minimum");
    }
    // Zero or less means one slot per hardware thread, or 2 when that number is unknown.
    if (this->concurrency <= 0) {
        unsigned hardware = std::thread::hardware_concurrency();
        this->concurrency = hardware > 0 ? static_cast<int>(hardware) : 2;
    }
}

std::string PasswordHasher::Hash(std::string_view password) {
    char out[crypto_pwhash_STRBYTES];
    Slot slot(*this);
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), operations, memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("Password hashing ran out of memory.");
    }
    return std::string(out);
}

bool PasswordHasher::Verify(std::string_view hash, std::string_view password) {
    // The stored string must be NUL-terminated for libsodium; it is short, so copy it.
    std::string stored(hash);
    // Strings from Hash are shorter than this including their NUL, so a longer one cannot match
    // and is refused without waiting for a slot.
    if (stored.size() >= crypto_pwhash_STRBYTES) {
        return false;
    }
    Slot slot(*this);
    ++verifications;
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::NeedsRehash(std::string_view hash) const {
    std::string stored(hash);
    // Also true for a string libsodium cannot parse, as that returns -1.
    return crypto_pwhash_str_needs_rehash(stored.c_str(), operations, memoryBytes) != 0;
}

} // namespace Lanternfig::Service
