#pragma once
// Delivery of the service's mail (the password-reset message). Either into an outbox folder, one
// RFC 5322 file per message written atomically (a mail transfer agent or an administrator picks
// them up), or to a sendmail-compatible program started directly, without a shell, with the
// recipient as its last argument after "--".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig::Service {

class MailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string body; // plain text, lines ended by "\n"
};

// An address we can put into a header and hand to sendmail as one recipient: one "@" with text on
// both sides, no white space or control characters, none of the characters that separate or
// quote addresses in a header, and not starting with "-".
bool IsDeliverableAddress(std::string_view address);

// The message as RFC 5322 text with CRLF line ends, dated `now` (seconds since the epoch, UTC).
std::string FormatMessage(const MailMessage& message, std::int64_t now, std::string_view messageId);

class Mailer {
public:
    virtual ~Mailer() = default;
    // Throws MailError when the message could not be handed over.
    virtual void Deliver(const MailMessage& message, std::int64_t now) = 0;
};

class OutboxMailer : public Mailer {
public:
    explicit OutboxMailer(std::filesystem::path folder);
    void Deliver(const MailMessage& message, std::int64_t now) override;
    const std::filesystem::path& Folder() const { return folder; }

private:
    std::filesystem::path folder;
};

class SendmailMailer : public Mailer {
public:
    // `command` is the program and its fixed arguments; the program must finish within
    // `timeoutSeconds` or it is killed and the delivery fails.
    SendmailMailer(std::vector<std::string> command, int timeoutSeconds);
    void Deliver(const MailMessage& message, std::int64_t now) override;

private:
    std::vector<std::string> command;
    int timeoutSeconds;
};

std::unique_ptr<Mailer> MakeMailer(const std::vector<std::string>& sendmail, const std::filesystem::path& outbox,
                                   int timeoutSeconds);

} // namespace Lanternfig::Service
