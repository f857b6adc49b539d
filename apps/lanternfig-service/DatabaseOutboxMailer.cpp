/*
 * Stores outgoing mail as text in the account database and later hands it to another mailer.
 * Deliver formats and stores a message; FlushOutbox reads the rows back, and Parse rebuilds the
 * fields a mailer takes, with the recipient coming from its own column and not from the headers.
 */
#include "lanternfig-service/DatabaseOutboxMailer.h"

#include "lanternfig-service/PasswordHasher.h"

#include <sodium.h>

namespace Lanternfig::Service {

namespace {

std::string RandomId() {
    EnsureSodium();
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// The stored text split back into the message fields the mailers take.
MailMessage Parse(const OutboxMail& mail) {
    MailMessage message;
    message.to = mail.recipient;
    std::size_t end = mail.message.find("\r\n\r\n");
    // Without a blank line, end is npos: the whole text then counts as headers and the body stays
    // empty.
    std::string_view headers = std::string_view(mail.message).substr(0, end);
    std::string body = end == std::string::npos ? std::string() : mail.message.substr(end + 4);
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t stop = headers.find("\r\n", start);
        std::string_view line = headers.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
        if (line.rfind("From: ", 0) == 0) {
            message.from = line.substr(6);
        } else if (line.rfind("Subject: ", 0) == 0) {
            message.subject = line.substr(9);
        }
        if (stop == std::string_view::npos) {
            break;
        }
        start = stop + 2;
    }
    // Lines ended by "\n" again, as the mailers expect their bodies.
    std::string plain;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // Only a carriage return directly before a line feed is dropped: "a\r\nb" becomes "a\nb",
        // while a lone one stays.
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            continue;
        }
        plain.push_back(body[i]);
    }
    message.body = std::move(plain);
    return message;
}

} // namespace

void DatabaseOutboxMailer::Deliver(const MailMessage& message, std::int64_t now) {
    std::string text = FormatMessage(message, now, RandomId() + "@lanternfig");
    try {
        store.AddOutboxMail(message.to, text, now);
    } catch (const StoreError& error) {
        // Callers such as Endpoints::Forgot catch MailError, so a store failure has to reach them
        // as that type.
        throw MailError(std::string("The message could not be put into the outbox: ") + error.what());
    }
    sodium_memzero(text.data(), text.size());
}

std::size_t FlushOutbox(AccountStore& store, Mailer& mailer) {
    std::size_t delivered = 0;
    for (;;) {
        // Asking for the first 100 again works because delivered rows are gone. The mailer must
        // not write back into this same outbox, or the loop would never run dry.
        std::vector<OutboxMail> mails = store.OutboxMails(100);
        if (mails.empty()) {
            return delivered;
        }
        for (const OutboxMail& mail : mails) {
            mailer.Deliver(Parse(mail), mail.created); // dated when it was written
            // Removed only after delivery, so a failure in between repeats a mail instead of
            // losing it.
            store.RemoveOutboxMail(mail.id);
            ++delivered;
        }
    }
}

} // namespace Lanternfig::Service
