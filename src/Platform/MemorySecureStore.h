#pragma once
// A secure store that keeps its entries in process memory only, for tests and for systems without
// a credential service: nothing is written anywhere, so nothing is remembered across runs.
#include "Platform/ISecureStore.h"

#include <map>
#include <mutex>

namespace Platform {

class MemorySecureStore : public ISecureStore {
public:
    void Store(std::string_view name, std::string_view secret) override;
    std::optional<std::string> Read(std::string_view name) const override;
    void Clear(std::string_view name) override;

private:
    mutable std::mutex mutex;
    std::map<std::string, std::string, std::less<>> entries;
};

} // namespace Platform
