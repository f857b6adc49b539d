#pragma once
// The account the measurement screen has the room curves computed with while the application has
// no sign-in screens. Without a configured service it does what the command line does: the account
// service runs inside the application (on the loopback interface only, its database in a
// temporary folder that goes with this object), and a throwaway account with a random password is
// created by the first sign-in (the service's local mode). With a configured base address the
// requests go there, with the name and password given.
//
// Nothing starts when the object is made: SignIn, which the measurement screen calls on its
// background task, starts the embedded service and signs in the first time. Safe from any thread.
#include "Lanternfig/UserHandlingResult.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Lanternfig::Service {
class LocalService;
}

namespace Lanternfig::UI {

class ComputationAccount {
public:
    // The embedded service's throwaway account.
    static constexpr const char* embeddedUser = "measurement@localhost";

    // `baseAddress` empty: the embedded service (name and password are then made here).
    ComputationAccount(std::string baseAddress, std::string name, std::string password);
    ~ComputationAccount();
    ComputationAccount(const ComputationAccount&) = delete;
    ComputationAccount& operator=(const ComputationAccount&) = delete;

    bool IsEmbedded() const { return baseAddress.empty(); }
    // Whether there is an account to sign in with (always for the embedded service).
    bool HasAccount() const { return IsEmbedded() || (!name.empty() && !password.empty()); }
    const std::string& Name() const { return name; }
    const std::string& Password() const { return password; }

    // Makes UserHandling's base address this service's (starting the embedded one the first time)
    // and signs in once: Ok, or why it failed (ConnectionError when the embedded service cannot
    // start; Problem() then says why). Blocks on the service: never call it on the frame loop.
    UserHandlingResult SignIn();
    std::optional<std::string> Problem() const;

private:
    std::string baseAddress;
    std::string name;
    std::string password;
    mutable std::mutex mutex;
    std::optional<std::filesystem::path> folder;
    std::unique_ptr<Service::LocalService> embedded;
    std::string lastSet;
    bool signedIn = false;
    std::optional<std::string> problem;
};

} // namespace Lanternfig::UI
