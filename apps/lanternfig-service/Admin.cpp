/*
 * Runs the administration commands directly on the account store, without the sign-in logic of the
 * running service. One function checks the command and its arguments, opens the database and
 * carries out that command; another copies a whole database into an empty one and reads it back to
 * compare. The password reader is passed in, so adding a user does not depend on a terminal. Exit
 * codes are 0 for success, 1 for a command that failed and 2 for wrong usage.
 */
#include "lanternfig-service/Admin.h"

#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/Accounts.h"
#include "lanternfig-service/DatabaseOutboxMailer.h"
#include "lanternfig-service/PasswordHasher.h"
#include "Vorlen/Utilities/NumberText.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <ctime>
#include <iostream>

namespace Lanternfig::Service {

namespace {

namespace NumberText = Vorlen::Utilities::NumberText;

std::string Date(std::int64_t seconds) {
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    auto two = [](int v) { return NumberText::Format(static_cast<std::int64_t>(v), "00"); };
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 stand for March 2024. The date is
    // in UTC, whatever the time zone of the machine.
    return NumberText::Format(static_cast<std::int64_t>(utc.tm_year + 1900)) + "-" + two(utc.tm_mon + 1) + "-" + two(utc.tm_mday);
}

std::optional<std::string> ReadLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // Input with Windows line ends leaves a carriage return after getline, which would otherwise
    // become part of the password. An empty line gives an empty string; no value means that
    // nothing could be read.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

PasswordReader StandardInputPasswordReader() {
    return [](const std::string& name) -> std::optional<std::string> {
        // Piped input is a single line without a prompt or a repeat, so scripts can supply the
        // password.
        if (!::isatty(STDIN_FILENO)) {
            return ReadLine(std::cin);
        }
        auto prompt = [](const std::string& text) {
            // Prompts go to standard error, which keeps them out of redirected standard output.
            std::cerr << text << std::flush;
            termios saved{};
            bool restore = ::tcgetattr(STDIN_FILENO, &saved) == 0;
            if (restore) {
                termios quiet = saved;
                // Only echo is switched off, so line editing such as backspace still works.
                // TCSAFLUSH also discards input typed before the switch. If the terminal state
                // could not be read, nothing is changed and nothing restored.
                quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
            }
            std::optional<std::string> line = ReadLine(std::cin);
            if (restore) {
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            }
            // The user's Enter was not echoed, so the line is ended here.
            std::cerr << "\n";
            return line;
        };
        std::optional<std::string> first = prompt("Password for " + name + ": ");
        std::optional<std::string> again = first ? prompt("Password again: ") : std::nullopt;
        bool same = first && again && *first == *again;
        // The repeat is wiped once compared, and the first entry too if they differ. A matching
        // first entry goes to the caller, who has to wipe it.
        if (again) {
            sodium_memzero(again->data(), again->size());
        }
        if (!same) {
            if (first) {
                sodium_memzero(first->data(), first->size());
            }
            std::cerr << "The two passwords differ.\n";
            return std::nullopt;
        }
        return first;
    };
}

// Must agree with the branches in RunAdmin: a name added here without its own branch there would
// end up in the last step and be treated as an unban. The migrate command is handled by RunMigrate
// instead.
bool IsAdminCommand(const std::string& command) {
    return command == "add-user" || command == "remove-user" || command == "ban" || command == "unban" ||
           command == "list-users" || command == "flush-outbox";
}

// The settings are taken by value, so finishing them here leaves the caller's copy alone. A
// StoreError is not caught and reaches the caller.
int RunAdmin(const std::vector<std::string>& arguments, ServiceSettings settings, const PasswordReader& readPassword,
             std::ostream& out, std::ostream& err) {
    if (arguments.empty() || !IsAdminCommand(arguments[0])) {
        err << "Unknown command.\n";
        return 2;
    }
    const std::string& command = arguments[0];
    bool needsName = command != "list-users" && command != "flush-outbox";
    // The command itself counts as an argument, so "ban NAME" has two and "list-users" has one.
    if (arguments.size() != (needsName ? 2u : 1u)) {
        err << "Usage: lanternfig-service [settings] " << command << (needsName ? " NAME" : "") << "\n";
        return 2;
    }
    settings.Finish();
    std::unique_ptr<AccountStore> opened = OpenAccountStore(settings.database.string());
    AccountStore& store = *opened;

    if (command == "flush-outbox") {
        std::unique_ptr<Mailer> mailer = MakeMailer(settings.sendmail, settings.outbox, settings.timeoutSeconds);
        std::size_t delivered = FlushOutbox(store, *mailer);
        out << "Handed on " << NumberText::Format(static_cast<std::int64_t>(delivered)) << " messages\n";
        return 0;
    }
    if (command == "list-users") {
        for (const Account& account : store.List()) {
            out << account.name << "\t" << (account.banned ? "banned" : "active") << "\tcreated " << Date(account.created)
                << "\trate violations " << NumberText::Format(account.rateViolations) << "\n";
        }
        return 0;
    }
    const std::string& name = arguments[1];
    if (command == "add-user") {
        if (!Accounts::IsValidName(name)) {
            err << "A name is 1 to 254 bytes without control characters.\n";
            return 1;
        }
        // Asked before the password is read, so nobody types one for a name already taken. Add
        // still has the last word, since the running service may create the same name in the
        // meantime.
        if (store.Find(name)) {
            err << "An account named " << name << " exists already.\n";
            return 1;
        }
        std::optional<std::string> password = readPassword(name);
        // The same limits as Accounts::IsValidPassword, applied here because this command creates
        // no Accounts object.
        if (!password || password->size() < settings.minPasswordLength || password->size() > Accounts::MaxPasswordBytes) {
            if (password) {
                sodium_memzero(password->data(), password->size());
            }
            err << "No password was given, or it is shorter than "
                << NumberText::Format(static_cast<std::int64_t>(settings.minPasswordLength)) << " bytes.\n";
            return 1;
        }
        PasswordHasher hasher(settings.argon2Operations, settings.argon2MemoryKiB, settings.argon2Concurrency);
        std::string hash = hasher.Hash(*password);
        // The plain password is wiped as soon as its hash exists, before the store is touched.
        sodium_memzero(password->data(), password->size());
        std::time_t now = std::time(nullptr);
        if (!store.Add(name, hash, static_cast<std::int64_t>(now))) {
            err << "An account named " << name << " exists already.\n";
            return 1;
        }
        out << "Added " << name << "\n";
        return 0;
    }
    // Only remove-user, ban and unban get this far. For unban the flag is false, which also clears
    // the recorded rate violations.
    bool done = command == "remove-user" ? store.Remove(name) : store.SetBanned(name, command == "ban");
    if (!done) {
        err << "There is no account named " << name << ".\n";
        return 1;
    }
    out << (command == "remove-user" ? "Removed " : command == "ban" ? "Banned " : "Unbanned ") << name << "\n";
    return 0;
}

int RunMigrate(const std::string& from, const std::string& to, std::ostream& out, std::ostream& err) {
    if (from.empty() || to.empty()) {
        err << "Usage: lanternfig-service migrate --from sqlite:PATH --to postgresql://...\n";
        return 2;
    }
    if (from == to) {
        err << "The source and the target are the same database.\n";
        return 2;
    }
    // An SQLite source must exist: opening a missing file would make an empty database of it.
    if (!IsPostgresDatabase(from)) {
        // Drops the prefix just as OpenAccountStore does, so the file tested is the one opened
        // later: "sqlite:/data/a.db" becomes "/data/a.db".
        std::string path = from.rfind("sqlite:", 0) == 0 ? from.substr(7) : from;
        if (!std::filesystem::is_regular_file(path)) {
            err << "There is no database file " << path << ".\n";
            return 1;
        }
    }
    try {
        std::unique_ptr<AccountStore> source = OpenAccountStore(from);
        std::unique_ptr<AccountStore> target = OpenAccountStore(to);
        StoreSnapshot snapshot = source->Snapshot();
        // A target that already holds accounts makes this throw StoreError, which the handler
        // below turns into a message and exit code 1.
        target->Import(snapshot);
        StoreSnapshot copied = target->Snapshot();
        // Equal sizes are established first, so the loop can index both account lists by the same
        // i. It also relies on both snapshots listing the accounts in the same order.
        // Computations, tokens and mails are compared by number, accounts field by field.
        bool same = copied.accounts.size() == snapshot.accounts.size() && copied.computations.size() == snapshot.computations.size() &&
                    copied.resetTokens.size() == snapshot.resetTokens.size() && copied.outbox.size() == snapshot.outbox.size();
        for (std::size_t i = 0; same && i < snapshot.accounts.size(); ++i) {
            const Account& a = snapshot.accounts[i];
            const Account& b = copied.accounts[i];
            same = a.id == b.id && a.name == b.name && a.passwordHash == b.passwordHash && a.banned == b.banned &&
                   a.rateViolations == b.rateViolations && a.created == b.created;
        }
        if (!same) {
            err << "The copy does not match its source; check the target database before using it.\n";
            return 1;
        }
        out << "Copied " << NumberText::Format(static_cast<std::int64_t>(snapshot.accounts.size())) << " accounts, "
            << NumberText::Format(static_cast<std::int64_t>(snapshot.computations.size())) << " counted computations, "
            << NumberText::Format(static_cast<std::int64_t>(snapshot.resetTokens.size())) << " reset tokens and "
            << NumberText::Format(static_cast<std::int64_t>(snapshot.outbox.size())) << " stored mails.\n";
        return 0;
    } catch (const StoreError& error) {
        err << error.what() << "\n";
        return 1;
    }
}

} // namespace Lanternfig::Service
