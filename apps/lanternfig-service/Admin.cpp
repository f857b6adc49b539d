#include "lanternfig-service/Admin.h"

#include "lanternfig-service/AccountStore.h"
#include "lanternfig-service/Accounts.h"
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
    return NumberText::Format(static_cast<std::int64_t>(utc.tm_year + 1900)) + "-" + two(utc.tm_mon + 1) + "-" + two(utc.tm_mday);
}

std::optional<std::string> ReadLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

PasswordReader StandardInputPasswordReader() {
    return [](const std::string& name) -> std::optional<std::string> {
        if (!::isatty(STDIN_FILENO)) {
            return ReadLine(std::cin);
        }
        auto prompt = [](const std::string& text) {
            std::cerr << text << std::flush;
            termios saved{};
            bool restore = ::tcgetattr(STDIN_FILENO, &saved) == 0;
            if (restore) {
                termios quiet = saved;
                quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
            }
            std::optional<std::string> line = ReadLine(std::cin);
            if (restore) {
                ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
            }
            std::cerr << "\n";
            return line;
        };
        std::optional<std::string> first = prompt("Password for " + name + ": ");
        std::optional<std::string> again = first ? prompt("Password again: ") : std::nullopt;
        bool same = first && again && *first == *again;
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

bool IsAdminCommand(const std::string& command) {
    return command == "add-user" || command == "remove-user" || command == "ban" || command == "unban" ||
           command == "list-users";
}

int RunAdmin(const std::vector<std::string>& arguments, ServiceSettings settings, const PasswordReader& readPassword,
             std::ostream& out, std::ostream& err) {
    if (arguments.empty() || !IsAdminCommand(arguments[0])) {
        err << "Unknown command.\n";
        return 2;
    }
    const std::string& command = arguments[0];
    bool needsName = command != "list-users";
    if (arguments.size() != (needsName ? 2u : 1u)) {
        err << "Usage: lanternfig-service [settings] " << command << (needsName ? " NAME" : "") << "\n";
        return 2;
    }
    settings.Finish();
    std::unique_ptr<AccountStore> opened = OpenAccountStore(settings.database.string());
    AccountStore& store = *opened;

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
        if (store.Find(name)) {
            err << "An account named " << name << " exists already.\n";
            return 1;
        }
        std::optional<std::string> password = readPassword(name);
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
        sodium_memzero(password->data(), password->size());
        std::time_t now = std::time(nullptr);
        if (!store.Add(name, hash, static_cast<std::int64_t>(now))) {
            err << "An account named " << name << " exists already.\n";
            return 1;
        }
        out << "Added " << name << "\n";
        return 0;
    }
    bool done = command == "remove-user" ? store.Remove(name) : store.SetBanned(name, command == "ban");
    if (!done) {
        err << "There is no account named " << name << ".\n";
        return 1;
    }
    out << (command == "remove-user" ? "Removed " : command == "ban" ? "Banned " : "Unbanned ") << name << "\n";
    return 0;
}

} // namespace Lanternfig::Service
