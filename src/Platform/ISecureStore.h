#pragma once
// A store for secrets (the remembered password): entries are kept by the operating system's
// credential service, never in the preference file or a log.
//
// Remembers() tells whether a stored secret reaches the next run. Where no credential service
// answers it is false, and the sign-in screen tells the user once that the password will not be
// remembered (the e-mail address, a plain preference, still is). A store that cannot hand a secret
// to a credential service never writes it to disk instead.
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

    // Whether a stored secret is still there in the next run of the application.
    virtual bool Remembers() const = 0;
    // Why secrets are not remembered (for the log, not for the user: it may name system
    // services); none while Remembers() is true.
    virtual std::optional<std::string> Problem() const = 0;
};

} // namespace Platform
