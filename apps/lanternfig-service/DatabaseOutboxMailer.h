#pragma once
// The outbox in the account database: each message is stored as RFC 5322 text in the table outbox,
// where every instance of the service sharing the database puts its mail and from where one
// command ("flush-outbox") hands it on, to the outbox folder or the mail program. The default
// when the database is PostgreSQL and no mail program is set.
#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/Mailer.h"

namespace Lanternfig::Service {

class DatabaseOutboxMailer : public Mailer {
public:
    explicit DatabaseOutboxMailer(AccountStore& store) : store(store) {}
    void Deliver(const MailMessage& message, std::int64_t now) override;

private:
    AccountStore& store;
};

// Hands every stored message on to `mailer`, removing each once it is delivered; returns how many.
// A message that fails stays for the next run (MailError passes to the caller).
std::size_t FlushOutbox(AccountStore& store, Mailer& mailer);

} // namespace Lanternfig::Service
