// lanternfig: room correction for home-theatre and stereo loudspeaker systems. With a subcommand it
// works from the command line; with no arguments it opens the application's window.
#include "CommandRegistry.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

using Lanternfig::App::Command;
using Lanternfig::App::CommandRegistry;
using Lanternfig::App::Console;
using Lanternfig::CommandLine::UsageError;

constexpr const char* program = "lanternfig";

// Goes through the registry twice: first for the longest name, then to pad each name to it. If
// "simulate" (8 letters) is the longest, it gets 3 spaces and "targets" gets 8 + 3 - 7 = 4, so
// both summaries start in the same column.
std::string TopLevelHelp() {
    std::string help = std::string("Usage: ") + program + " [--help] [--version] COMMAND [ARGUMENTS]\n\n" +
                       "Acoustic room correction for home-theatre and stereo loudspeaker systems.\n\nCommands:\n";
    std::size_t width = 0;
    for (const Command* command : CommandRegistry::All()) {
        width = std::max(width, command->name.size());
    }
    for (const Command* command : CommandRegistry::All()) {
        help += "  " + command->name + std::string(width + 3 - command->name.size(), ' ') + command->summary + "\n";
    }
    help += std::string("\nWithout a command ") + program + " opens the application's window.\n";
    help += std::string("Run '") + program + " COMMAND --help' for the options of a command.\n";
    return help;
}

// One line: messages of the libraries below are single sentences, but a message with line breaks
// must not spread over several lines of the terminal.
std::string OneLine(std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    // Runs after the line breaks became spaces, so a trailing break goes too: "disk full\r\n" ends
    // as "disk full" and then gets its full stop. A message of nothing but blanks becomes empty
    // and is replaced below, before back() is called, which needs at least one character.
    while (!message.empty() && message.back() == ' ') {
        message.pop_back();
    }
    if (message.empty()) {
        message = "an unexpected error occurred";
    }
    char last = message.back();
    if (last != '.' && last != '!' && last != '?') {
        message += '.';
    }
    return message;
}

// Returns the code it is given, so a caller can report and leave in one statement. Usage mistakes
// pass 2, all other failures 1.
int Fail(const std::string& who, const std::string& message, int code) {
    std::cerr << who << ": " << OneLine(message) << "\n";
    return code;
}

// Picks the command from the first argument and returns the exit code. With no arguments the name
// is "gui", which is then looked up like any typed command.
int Run(const std::vector<std::string>& arguments) {
    // No command: the application's window.
    const std::string& first = arguments.empty() ? std::string("gui") : arguments.front();
    if (first == "--help" || first == "-h") {
        std::cout << TopLevelHelp();
        return 0;
    }
    if (first == "--version") {
        std::cout << program << " " << LANTERNFIG_VERSION << "\n";
        return 0;
    }
    // Has to follow the --help and --version tests, which also start with a dash. Options after a
    // command name are not examined here but go to that command's own parser.
    if (first.starts_with("-")) {
        return Fail(program, "unknown option '" + first + "' (see '" + program + " --help')", 2);
    }
    const Command* command = CommandRegistry::Find(first);
    if (!command) {
        return Fail(program, "'" + first + "' is not a " + program + " command (see '" + program + " --help')", 2);
    }
    std::string who = std::string(program) + " " + command->name;
    Console console{std::cout, std::cerr};
    try {
        // The command gets its arguments without its own name: "simulate --seed 2" passes "--seed"
        // and "2". The empty case is separate because begin() + 1 is not valid on an empty vector.
        return command->run(arguments.empty() ? std::vector<std::string>()
                                              : std::vector<std::string>(arguments.begin() + 1, arguments.end()),
                            console);
    } catch (const UsageError& error) {
        return Fail(who, std::string(error.what()) + " (see '" + who + " --help')", 2);
    } catch (const std::bad_alloc&) {
        // bad_alloc is also a std::exception, and the first matching handler wins, so this one
        // must stand before the general one to give its plain wording.
        return Fail(who, "not enough memory", 1);
    } catch (const std::exception& error) {
        return Fail(who, error.what(), 1);
    } catch (...) {
        return Fail(who, "an unexpected error occurred", 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        int code = Run(std::vector<std::string>(argv + 1, argv + argc));
        // Buffered output may fail only when it is written, for example on a full disk. Flushing
        // before the test brings such a failure to light, and it then replaces the command's own
        // exit code with 1.
        std::cout.flush();
        if (!std::cout) {
            return Fail(program, "could not write to standard output", 1);
        }
        return code;
    } catch (...) {
        // Only the help texts run outside the command's own handler; nothing of it may escape.
        return Fail(program, "an unexpected error occurred", 1);
    }
}
