#pragma once
// The account and computation service: HTTPS (or plain HTTP on a loopback address) on a pool of
// worker threads, serving "check.php", "change.php", "forgot.php", "calc.php", "fallback.php" and
// the password-reset page under the configured path prefix.
#include "lanternfig-service/Accounts.h"
#include "lanternfig-service/Mailer.h"
#include "lanternfig-service/ServiceSettings.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace Lanternfig::Service {

class Service {
public:
    // `settings` are finished here (ServiceSettings::Finish). A null clock is the system clock; a
    // null mailer is the one the settings name (sendmail or the outbox).
    explicit Service(ServiceSettings settings, Clock clock = nullptr, std::unique_ptr<Mailer> mailer = nullptr);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds and starts serving on a background thread; connections are accepted once it returns.
    // Throws when the address cannot be bound or the certificate and key cannot be loaded.
    void Start();
    // Stops accepting, finishes the requests in progress and joins the threads.
    void Stop();

    int Port() const;
    // "http://127.0.0.1:PORT/" or "https://HOST:PORT/PREFIX/": the clients' base address.
    std::string BaseAddress() const;
    // The reset page the mails link to (under the public address when one is set).
    std::string ResetPageAddress() const;

    Accounts& GetAccounts();
    const ServiceSettings& Settings() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The argon2id cost of the in-process local service's password hashes. Its accounts are reached
// through the loopback interface of one machine only (the command line's is a throwaway account
// with a random password for one run), so it does not pay the public service's cost
// (ServiceSettings' argon2 defaults), which is meant to slow down guessing over the network and
// costs a sign-in about a tenth of a second. The hashes stay argon2id in the same string form.
struct LocalPasswordCost {
    std::uint64_t argon2Operations = 1;
    std::size_t argon2MemoryKiB = 1024;
};

// Starts the service in this process for use on one machine: plain HTTP on 127.0.0.1 with a free
// port, its database and outbox in `dataDirectory`, in local mode (the first sign-in with an
// address creates that account), its passwords hashed at `cost`. The base address is
// `BaseAddress()` of the result.
std::unique_ptr<Service> StartLocalService(const std::filesystem::path& dataDirectory);
std::unique_ptr<Service> StartLocalService(const std::filesystem::path& dataDirectory, const LocalPasswordCost& cost);

} // namespace Lanternfig::Service
