#pragma once
// A store for secrets (the remembered password): entries are kept by the operating system's
// credential service, never in the preference file or a log.
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class ISecureStore {
public:
    virtual ~ISecureStore() = default;
    virtual void Store(std::string_view name, std::string_view secret) = 0;
    // None when nothing is stored under the name.
    virtual std::optional<std::string> Read(std::string_view name) const = 0;
    virtual void Clear(std::string_view name) = 0;
};

} // namespace Platform
