#pragma once
// Settings of the account and computation service. They come from a config file ("key = value"
// lines, "#" starts a comment line) and from command-line flags ("--key=value" or "--key value"),
// the flags winning. Secrets such as the TLS key are files named here, never built in.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig::Service {

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ServiceSettings {
    // Network.
    std::string listenAddress = "127.0.0.1";
    int port = 8443;                    // 0 picks a free port
    std::filesystem::path tlsCertificate; // PEM chain; with tlsKey, the service speaks HTTPS
    std::filesystem::path tlsKey;         // PEM private key
    std::string pathPrefix = "/";         // endpoints live at <prefix>check.php and so on
    std::string publicAddress;            // base address users reach (reset links); derived when empty
    int threads = 8;                      // requests worked on at once
    int timeoutSeconds = 5;               // socket read/write time-out per request
    std::size_t maxBodyBytes = 1024 * 1024;
    int requestDeadlineSeconds = 10;      // a request's headers and body must arrive within this
    int maxConnections = 256;             // connections served at once (each waits on a thread of its own)
    int maxConnectionsPerPeer = 16;       // 0 = no cap
    int keepAliveRequests = 100;          // requests on one kept-open connection
    std::vector<std::string> trustedProxies; // balancers whose X-Forwarded-For names the client

    // Storage.
    std::filesystem::path dataDirectory;  // required; database and outbox default to it
    std::filesystem::path database;       // default <dataDirectory>/accounts.sqlite

    // Passwords.
    std::uint64_t argon2Operations = 3;
    std::size_t argon2MemoryKiB = 48 * 1024;
    int argon2Concurrency = 0;            // verifications at once; 0 = hardware threads
    int credentialCacheSeconds = 300;
    std::size_t minPasswordLength = 1;

    // Sign-in throttling: failed sign-ins within the window after which further attempts are
    // refused (with "RATE"), counted per account name and per client address.
    int signInFailuresPerAccount = 10;
    int signInFailuresPerPeer = 100;
    int signInWindowSeconds = 900;

    // Computation limits.
    int computationsPer12Hours = 500;
    int banAfterRateViolations = 50;      // 0 never bans
    std::string minimumClientVersion;     // empty accepts every version

    // Fallback probe: what "fallback.php" answers when asked without a path.
    std::string fallbackAnswer = "NO";

    // Password reset.
    int resetTokenMinutes = 60;
    int resetIntervalSeconds = 60;        // a second request within this time sends no new mail
    std::filesystem::path outbox;         // default <dataDirectory>/outbox
    std::vector<std::string> sendmail;    // program and arguments; empty writes to the outbox
    std::string mailFrom = "Lanternfig <no-reply@localhost>";

    // Request log: empty = none, "-" = standard error, otherwise a file appended to.
    std::string requestLog;

    // Local mode: the first sign-in with an address creates that account. Loopback only.
    bool local = false;

    // Fills the derived defaults and checks the combination; throws SettingsError.
    void Finish();
    bool UsesTls() const { return !tlsCertificate.empty() || !tlsKey.empty(); }

    // Applies one "key", "value" pair; throws SettingsError for an unknown key or a bad value.
    void Set(std::string_view key, std::string_view value);
    // Reads a config file.
    void Load(const std::filesystem::path& file);
    // Applies "--key=value" / "--key value" flags (and "--local", "--config FILE"), returning what
    // is left: the subcommand and its arguments.
    std::vector<std::string> ApplyFlags(const std::vector<std::string>& arguments);

    static bool IsLoopbackAddress(std::string_view address);
};

} // namespace Lanternfig::Service
