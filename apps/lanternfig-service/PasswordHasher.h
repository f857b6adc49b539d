#pragma once
// Password hashes: argon2id through libsodium, in its self-describing string form, so hashes made
// with older parameters still verify after the parameters change. Verifications run at most
// `concurrency` at a time: each takes tens of megabytes and tens of milliseconds, and an
// unbounded number of them would let a burst of sign-ins exhaust the machine.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace Lanternfig::Service {

class PasswordHasher {
public:
    PasswordHasher(std::uint64_t operations, std::size_t memoryKiB, int concurrency);

    std::string Hash(std::string_view password);
    bool Verify(std::string_view hash, std::string_view password);
    // Whether a stored hash was made with other parameters than the current ones.
    bool NeedsRehash(std::string_view hash) const;

    // Verifications computed so far (each costs the full hash).
    std::uint64_t Verifications() const { return verifications; }

    std::uint64_t Operations() const { return operations; }
    std::size_t MemoryBytes() const { return memoryBytes; }

private:
    class Slot;
    std::uint64_t operations;
    std::size_t memoryBytes;
    int concurrency;
    int busy = 0;
    std::atomic<std::uint64_t> verifications{0};
    std::mutex mutex;
    std::condition_variable freed;
};

// Initialises libsodium once; throws when it cannot.
void EnsureSodium();

} // namespace Lanternfig::Service
