#pragma once
// The secure store of Linux desktops: the desktop's keyring through the Secret Service (libsecret;
// gnome-keyring, KWallet and KeePassXC provide it). Secrets travel to it over an encrypted session
// and it keeps them encrypted on disk.
//
// The service is looked for once, when the store is made: no session bus, no service on it, or no
// default keyring makes the store unavailable at once (a few milliseconds), and a later operation
// that fails (a keyring that stays locked, a prompt the user closed) makes it unavailable from then
// on. An unavailable store keeps nothing: Store drops the secret, Read finds none, Remembers() is
// false and Problem() says why. It never falls back to a file. Each call waits at most `timeout`
// (an unlock prompt left open is cancelled then) and is logged once to standard error when it
// fails, without the secret.
#include "Platform/ISecureStore.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Platform::Desktop {

class SecretServiceStore : public ISecureStore {
public:
    struct Options {
        // The value of the "application" attribute of every item: keeps installations (or tests)
        // that share a keyring apart.
        std::string application = "lanternfig";
        // The longest any one call waits, an unlock prompt included.
        std::chrono::milliseconds timeout = std::chrono::seconds(20);
        // The keyring's in-memory "session" collection instead of the default one: gone when the
        // user's session ends, needs no unlocked keyring. For tests.
        bool sessionCollection = false;
    };

    SecretServiceStore();
    explicit SecretServiceStore(Options options);
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    void Store(std::string_view name, std::string_view secret) override;
    std::optional<std::string> Read(std::string_view name) const override;
    void Clear(std::string_view name) override;

    bool Remembers() const override;
    std::optional<std::string> Problem() const override;

    // The label items get in the keyring's manager ("Lanternfig (s012)").
    static std::string Label(std::string_view name);

private:
    struct Connection;
    void MarkUnavailable(const std::string& why) const;

    Options options;
    mutable std::mutex mutex;
    std::unique_ptr<Connection> connection;
    mutable std::optional<std::string> problem;
};

} // namespace Platform::Desktop
