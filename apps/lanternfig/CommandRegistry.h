#pragma once
// The subcommands of lanternfig ("lanternfig simulate ...", "lanternfig info ..."). Each lives in a
// file of its own that registers it with one static object:
//
//     namespace {
//     int Run(const std::vector<std::string>& arguments, Console& console) { ... }
//     const CommandRegistration registration({"info", "Show the channels of a measurement file", &Run});
//     }
//
// The file is picked up by the build (apps/lanternfig/*.cpp) and the command appears in
// "lanternfig --help" in name order; nothing else needs changing. A command's Run gets the
// arguments after its name, writes its results to console.out and progress to console.err, and
// returns the exit code. It reports a wrong command line by throwing
// Lanternfig::CommandLine::UsageError (exit 2) and a failure by throwing any other exception
// (exit 1); main turns either into one line on standard error.
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig::App {

// Where a command writes.
struct Console {
    std::ostream& out;
    std::ostream& err;
};

// A failure whose message is already the sentence the user should read.
class CommandFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    std::string name;
    // One line for the command list of "lanternfig --help" (and the first line of the command's
    // own help).
    std::string summary;
    std::function<int(const std::vector<std::string>& arguments, Console& console)> run;
};

class CommandRegistry {
public:
    // std::logic_error for a second command of the same name.
    static void Add(Command command);
    // None when no command has that name.
    static const Command* Find(std::string_view name);
    // Every command, by name.
    static std::vector<const Command*> All();
};

struct CommandRegistration {
    explicit CommandRegistration(Command command) { CommandRegistry::Add(std::move(command)); }
};

} // namespace Lanternfig::App
