#pragma once
// Administration subcommands of lanternfig-service: add-user, remove-user, ban, unban, list-users,
// flush-outbox (hands the mails stored in the database on to the outbox folder or the mail
// program), and migrate (copies an install into another database).
// A new password is read from standard input (one line) or, on a terminal, from a prompt that does
// not echo; never from the command line, where other users could read it in the process list.
#include "lanternfig-service/ServiceSettings.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace Lanternfig::Service {

// Reads a new password for the named account; none when there is none (no input, or on a terminal
// two entries that differ).
using PasswordReader = std::function<std::optional<std::string>(const std::string& name)>;
PasswordReader StandardInputPasswordReader();

bool IsAdminCommand(const std::string& command);
// Runs one subcommand against the database of `settings`; returns the process exit code.
int RunAdmin(const std::vector<std::string>& arguments, ServiceSettings settings, const PasswordReader& readPassword,
             std::ostream& out, std::ostream& err);

// "migrate --from DATABASE --to DATABASE": copies every account, count, token, throttle window and
// stored mail into the empty target (PostgreSQL or SQLite), checks the copy, and leaves the source
// as it was. Returns the exit code.
int RunMigrate(const std::string& from, const std::string& to, std::ostream& out, std::ostream& err);

} // namespace Lanternfig::Service
