#pragma once
// Shared pieces of the service tests: settings with cheap password hashing, a clock the test moves,
// and a mailer that keeps what it was given.
#include "lanternfig-service/Accounts.h"
#include "lanternfig-service/Mailer.h"
#include "lanternfig-service/ServiceSettings.h"

#include "Support/TempDir.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ServiceTests {

// Argon2id at libsodium's minimum cost: the tests check behaviour, not hashing strength, and must
// stay fast under the sanitizers.
inline Lanternfig::Service::ServiceSettings CheapSettings(const std::filesystem::path& dataDirectory) {
    Lanternfig::Service::ServiceSettings settings;
    settings.listenAddress = "127.0.0.1";
    settings.port = 0;
    settings.dataDirectory = dataDirectory;
    settings.argon2Operations = 1;
    settings.argon2MemoryKiB = 8;
    settings.threads = 4;
    return settings;
}

struct TestClock {
    std::atomic<std::int64_t> now{1'700'000'000};
    Lanternfig::Service::Clock Function() {
        return [this] { return now.load(); };
    }
    void Advance(std::int64_t seconds) { now += seconds; }
};

// Keeps every delivered message; can be told to fail.
class CapturingMailer : public Lanternfig::Service::Mailer {
public:
    struct Shared {
        std::mutex mutex;
        std::vector<Lanternfig::Service::MailMessage> messages;
        std::atomic<bool> fail{false};
    };

    explicit CapturingMailer(std::shared_ptr<Shared> shared) : shared(std::move(shared)) {}
    void Deliver(const Lanternfig::Service::MailMessage& message, std::int64_t) override {
        if (shared->fail) {
            throw Lanternfig::Service::MailError("delivery refused");
        }
        std::lock_guard lock(shared->mutex);
        shared->messages.push_back(message);
    }

private:
    std::shared_ptr<Shared> shared;
};

// The reset token of a mail: the 96 hex digits after "token=".
inline std::string TokenIn(const std::string& body) {
    std::size_t at = body.find("token=");
    if (at == std::string::npos) {
        return std::string();
    }
    return body.substr(at + 6, 96);
}

} // namespace ServiceTests
