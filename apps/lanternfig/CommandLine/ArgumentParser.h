#pragma once
// The argument parser of the lanternfig subcommands: long options ("--layout NAME",
// "--layout=NAME"), one-letter aliases ("-o FILE"), flags, and positional arguments, with a usage
// line and a help text made from the same declarations so that they cannot drift apart.
//
// An option's value is always the next argument, even when it starts with "-" (so "--max-cut -3"
// works); "--" ends the options. "-h" or "--help" anywhere before "--" asks for the help, and no
// other check is made then. Everything else that does not fit the declarations is a UsageError
// with a message that names the offending argument.
//
// Numbers are read in the invariant culture whatever the user's locale: "1.5" is one and a half,
// and "1,5" is refused rather than read as fifteen.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Lanternfig::CommandLine {

// A command line that does not follow the command's usage. The message is one sentence without
// the final full stop, such as "unknown option '--sede'".
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Arguments;

class ArgumentParser {
public:
    // `command` as the user types it ("lanternfig simulate"); `summary` one line for the help.
    ArgumentParser(std::string command, std::string summary);

    // Paragraphs shown between the usage line and the options.
    ArgumentParser& Description(std::string text);
    // "--name" without a value; `shortName` 0 for none.
    ArgumentParser& Flag(std::string name, std::string help, char shortName = 0);
    // "--name VALUE"; a required option missing from the command line is a UsageError.
    ArgumentParser& Option(std::string name, std::string valueName, std::string help, bool required = false,
                           char shortName = 0);
    // A required positional argument, in declaration order.
    ArgumentParser& Positional(std::string name, std::string help);

    Arguments Parse(std::span<const std::string> arguments) const;

    const std::string& Command() const { return command; }
    const std::string& Summary() const { return summary; }
    // "lanternfig simulate --layout NAME -o FILE.lfm [--seed N]"
    std::string Usage() const;
    // Usage, description and one line per option and argument.
    std::string Help() const;

private:
    friend class Arguments;
    struct Declaration {
        std::string name;
        char shortName = 0;
        bool takesValue = false;
        std::string valueName;
        std::string help;
        bool required = false;
    };
    const Declaration* FindLong(std::string_view name) const;
    const Declaration* FindShort(char name) const;

    std::string command;
    std::string summary;
    std::string description;
    std::vector<Declaration> options;
    std::vector<Declaration> positionals;
};

// What a command line held, by declared name (long option names without the dashes).
class Arguments {
public:
    bool HelpRequested() const { return helpRequested; }
    // Whether a flag or an option was given.
    bool Has(std::string_view name) const;
    std::optional<std::string> Value(std::string_view name) const;
    // The value of a required option or a positional argument (std::logic_error when the name was
    // not declared that way).
    const std::string& Get(std::string_view name) const;

    // Converted values; `fallback` when the option is absent, a UsageError naming the option and
    // the text when it is not a number of the kind and range asked for.
    std::int32_t Int32(std::string_view name, std::int32_t fallback, std::int32_t min, std::int32_t max) const;
    std::uint64_t UInt64(std::string_view name, std::uint64_t fallback) const;
    // A finite number.
    double Double(std::string_view name, double fallback) const;
    // One of `choices`, exactly as written there.
    std::string Choice(std::string_view name, std::span<const std::string_view> choices, std::string_view fallback) const;

private:
    friend class ArgumentParser;
    struct Entry {
        std::string name;
        std::optional<std::string> value;
    };
    const Entry* Find(std::string_view name) const;
    // "--name" for options, "NAME" for positionals, as messages show them.
    std::string Shown(std::string_view name) const;

    bool helpRequested = false;
    std::vector<Entry> entries;
    std::vector<std::string> positionalNames;
};

} // namespace Lanternfig::CommandLine
