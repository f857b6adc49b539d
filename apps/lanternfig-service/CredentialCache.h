#pragma once
// Remembers, for a few minutes, that a name and password were verified, so the computation
// requests (each carries the password again) do not pay the password hash every time. Only a keyed
// hash is kept: BLAKE2b under a random key made when the process starts, over the account name, the
// password and the stored password hash. The password is never kept in the clear, an entry is
// useless outside this process, and it stops matching by itself when the stored hash changes; a
// password change also forgets the account explicitly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace Lanternfig::Service {

class CredentialCache {
public:
    // `lifetimeSeconds` 0 disables remembering; `capacity` bounds the memory used.
    explicit CredentialCache(std::int64_t lifetimeSeconds, std::size_t capacity = 100000);

    bool Knows(std::int64_t accountId, std::string_view name, std::string_view password, std::string_view storedHash,
               std::int64_t now);
    void Remember(std::int64_t accountId, std::string_view name, std::string_view password, std::string_view storedHash,
                  std::int64_t now);
    void Forget(std::int64_t accountId);

private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        Digest digest;
        std::int64_t expires;
    };
    Digest Compute(std::string_view name, std::string_view password, std::string_view storedHash) const;

    std::int64_t lifetime;
    std::size_t capacity;
    std::array<unsigned char, 32> key;
    std::mutex mutex;
    std::unordered_map<std::int64_t, Entry> entries;
};

} // namespace Lanternfig::Service
