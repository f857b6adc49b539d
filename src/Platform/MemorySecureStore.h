#pragma once
// A secure store that keeps its entries in process memory only: nothing is written anywhere, so
// nothing is remembered across runs. It is the store in force until the application installs the
// desktop's, and the test double of the credential service: constructed with
// `playsCredentialService`, it says it remembers, as a working keyring would, so tests can run
// "the next start" in the same process by keeping the store.
#include "Platform/ISecureStore.h"

#include <map>
#include <mutex>

namespace Platform {

class MemorySecureStore : public ISecureStore {
public:
    MemorySecureStore() = default;
    explicit MemorySecureStore(bool playsCredentialService) : remembers(playsCredentialService) {}

    void Store(std::string_view name, std::string_view secret) override;
    std::optional<std::string> Read(std::string_view name) const override;
    void Clear(std::string_view name) override;

    bool Remembers() const override { return remembers; }
    std::optional<std::string> Problem() const override;

private:
    mutable std::mutex mutex;
    std::map<std::string, std::string, std::less<>> entries;
    bool remembers = false;
};

} // namespace Platform
