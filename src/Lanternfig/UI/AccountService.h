#pragma once
// Where the account requests of the sign-in screens go. With a base address (a scene setting, or
// the "service" preference) they go to that remote service. Without one they go to the service
// that the application runs inside itself, on the loopback interface only, with its database in
// the data folder ("service/"): the first sign-in with an address creates that local account, so
// the application works on one machine without any server. The embedded service starts on the
// first request (not when the scene is made, so screenshots and screens that never sign in start
// nothing) and stops with the scene.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Lanternfig::Service {
class LocalService;
}

namespace Lanternfig::UI {

class AccountService {
public:
    // The preference naming a remote service's base address; empty or absent: the embedded one.
    static constexpr const char* preferenceKey = "service";

    // `remoteBaseAddress` empty: the embedded service.
    explicit AccountService(std::string remoteBaseAddress);
    ~AccountService();
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    bool IsEmbedded() const { return remote.empty(); }
    // The remote base address (normalised to end with "/"), or empty for the embedded service.
    const std::string& RemoteBaseAddress() const { return remote; }

    // Makes UserHandling's base address this service's, starting the embedded service the first
    // time. False when the embedded service cannot start (Problem() says why; requests then fail
    // as unreachable). Safe from any thread: the sign-in screens call it from their request task.
    bool Prepare();
    std::optional<std::string> Problem() const;
    // The embedded service's base address once it runs, else empty.
    std::string EmbeddedBaseAddress() const;

private:
    std::string remote;
    mutable std::mutex mutex;
    std::unique_ptr<Service::LocalService> embedded;
    std::optional<std::string> problem;
    std::string lastSet;
};

} // namespace Lanternfig::UI
