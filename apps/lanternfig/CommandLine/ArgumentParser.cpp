/*
 * Checks command-line words against declared options and positionals, and writes the usage and
 * help texts. The declaring calls return the parser so that they can be chained; Parse then walks
 * the words once, stores name and value entries, and afterwards looks for anything required that
 * is missing. Values stay text until a typed getter of Arguments converts them, so a malformed
 * number is reported by the getter and not by Parse. A user's mistake is a UsageError, while Get
 * throws std::logic_error when the calling code asks for a value that is not there.
 */
#include "lanternfig/CommandLine/ArgumentParser.h"

#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Lanternfig::CommandLine {

namespace NumberText = Vorlen::Utilities::NumberText;

namespace {

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// The column of option help texts.
constexpr std::size_t helpColumn = 26;

// The text starts at column 26. "--seed N" uses 10 columns with its indent and gets 16 spaces; a
// left part longer than 22 characters gets a line of its own. That test also keeps the unsigned
// subtraction below from wrapping around.
void AppendHelpLine(std::string& help, const std::string& left, const std::string& text) {
    help += "  " + left;
    std::size_t used = 2 + left.size();
    if (used + 2 > helpColumn) {
        help += "\n";
        used = 0;
    }
    help += std::string(helpColumn - used, ' ') + text + "\n";
}

} // namespace

ArgumentParser::ArgumentParser(std::string command_, std::string summary_)
    : command(std::move(command_)), summary(std::move(summary_)) {}

ArgumentParser& ArgumentParser::Description(std::string text) {
    description = std::move(text);
    return *this;
}

ArgumentParser& ArgumentParser::Flag(std::string name, std::string help, char shortName) {
    options.push_back({std::move(name), shortName, false, {}, std::move(help), false});
    return *this;
}

ArgumentParser& ArgumentParser::Option(std::string name, std::string valueName, std::string help, bool required,
                                       char shortName) {
    options.push_back({std::move(name), shortName, true, std::move(valueName), std::move(help), required});
    return *this;
}

ArgumentParser& ArgumentParser::Positional(std::string name, std::string help) {
    positionals.push_back({std::move(name), 0, true, {}, std::move(help), true});
    return *this;
}

// The pointer leads into the options vector, so declaring another option may invalidate it. With
// two declarations of one name, the first is found.
const ArgumentParser::Declaration* ArgumentParser::FindLong(std::string_view name) const {
    for (const Declaration& option : options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

const ArgumentParser::Declaration* ArgumentParser::FindShort(char name) const {
    for (const Declaration& option : options) {
        // 0 marks an option without a letter and must not match anything.
        if (option.shortName != 0 && option.shortName == name) {
            return &option;
        }
    }
    return nullptr;
}

Arguments ArgumentParser::Parse(std::span<const std::string> arguments) const {
    Arguments result;
    // Copied into the result so that its messages can tell positionals from options without the
    // parser.
    for (const Declaration& positional : positionals) {
        result.positionalNames.push_back(positional.name);
    }
    // A pass of its own, so help works even when required arguments are missing. It returns with
    // no entries stored, so callers must test HelpRequested before they call Get.
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "-h" || argument == "--help") {
            result.helpRequested = true;
            return result;
        }
    }

    std::size_t positionalCount = 0;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The first "--" is dropped; a later one is an ordinary positional argument.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" and an empty argument count as positional, as does everything after "--".
        bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (positionalCount >= positionals.size()) {
                throw UsageError("unexpected argument " + Quoted(argument));
            }
            result.entries.push_back({positionals[positionalCount++].name, argument});
            continue;
        }

        const Declaration* option = nullptr;
        std::optional<std::string> inlineValue;
        std::string shown;
        if (argument.starts_with("--")) {
            std::string_view body = std::string_view(argument).substr(2);
            std::size_t equals = body.find('=');
            // Without "=", equals is npos and substr takes the whole body. The split is at the
            // first "=", so "--output=a=b" gives "a=b", and "--output=" gives an empty value
            // rather than none.
            std::string_view name = body.substr(0, equals);
            if (equals != std::string_view::npos) {
                inlineValue = std::string(body.substr(equals + 1));
            }
            option = FindLong(name);
            shown = "--" + std::string(name);
        } else {
            option = FindShort(argument[1]);
            shown = argument.substr(0, 2);
            // The rest of the word is the value as it stands: "-oa.zip" gives "a.zip".
            if (argument.size() > 2) {
                inlineValue = argument.substr(2);
            }
            // Flag letters cannot be bundled: "-ab" is refused even when both letters are declared
            // flags.
            if (!option || !option->takesValue) {
                // "-x" alone, or a flag letter with something glued to it.
                if (!option || inlineValue) {
                    throw UsageError("unknown option " + Quoted(argument));
                }
            }
        }
        // Only long names get this far without a declaration; an unknown letter has thrown above.
        if (!option) {
            throw UsageError("unknown option " + Quoted(shown));
        }
        // Repeating a flag changes nothing, but a second value would leave it unclear which one
        // counts.
        if (result.Find(option->name)) {
            if (option->takesValue) {
                throw UsageError("option " + Quoted("--" + option->name) + " is given more than once");
            }
            continue;
        }
        if (!option->takesValue) {
            if (inlineValue) {
                throw UsageError("option " + Quoted("--" + option->name) + " takes no value");
            }
            result.entries.push_back({option->name, std::nullopt});
            continue;
        }
        // Moving i on keeps the loop from reading the value again as an argument. Whatever comes
        // next is taken, even "--".
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                throw UsageError("option " + Quoted(shown) + " needs a value (" + option->valueName + ")");
            }
            inlineValue = arguments[++i];
        }
        result.entries.push_back({option->name, std::move(inlineValue)});
    }

    // Checked after the loop because options may come in any order.
    for (const Declaration& option : options) {
        if (option.required && !result.Find(option.name)) {
            throw UsageError("option " + Quoted("--" + option.name) + " is required");
        }
    }
    // The count doubles as the index of the first positional not yet filled.
    if (positionalCount < positionals.size()) {
        throw UsageError("missing argument " + positionals[positionalCount].name);
    }
    return result;
}

std::string ArgumentParser::Usage() const {
    std::string usage = command;
    for (const Declaration& option : options) {
        // A required option is shown by its letter if it has one, an optional one by its long name
        // in brackets: "-o FILE" but "[--output FILE]".
        std::string form = option.shortName != 0 && option.required ? std::string("-") + option.shortName
                                                                     : "--" + option.name;
        if (option.takesValue) {
            form += " " + option.valueName;
        }
        usage += option.required ? " " + form : " [" + form + "]";
    }
    for (const Declaration& positional : positionals) {
        usage += " " + positional.name;
    }
    return usage;
}

std::string ArgumentParser::Help() const {
    std::string help = "Usage: " + Usage() + "\n\n" + summary + "\n";
    if (!description.empty()) {
        help += "\n" + description + "\n";
    }
    if (!positionals.empty()) {
        help += "\nArguments:\n";
        for (const Declaration& positional : positionals) {
            AppendHelpLine(help, positional.name, positional.help);
        }
    }
    help += "\nOptions:\n";
    for (const Declaration& option : options) {
        std::string left = option.shortName != 0 ? std::string("-") + option.shortName + ", " : "";
        left += "--" + option.name;
        if (option.takesValue) {
            left += " " + option.valueName;
        }
        AppendHelpLine(help, left, option.help + (option.required ? " Required." : ""));
    }
    // Parse handles these two itself, so no declaration exists to produce their line.
    AppendHelpLine(help, "-h, --help", "Show this help.");
    return help;
}

// Options and positionals share these entries, so their declared names must not overlap. The
// pointer is good while this object lives unchanged.
const Arguments::Entry* Arguments::Find(std::string_view name) const {
    for (const Entry& entry : entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

std::string Arguments::Shown(std::string_view name) const {
    bool positional = std::find(positionalNames.begin(), positionalNames.end(), name) != positionalNames.end();
    return positional ? std::string(name) : "--" + std::string(name);
}

bool Arguments::Has(std::string_view name) const {
    return Find(name) != nullptr;
}

// A flag that was given has no value and looks the same as an absent one here; ask Has instead.
std::optional<std::string> Arguments::Value(std::string_view name) const {
    const Entry* entry = Find(name);
    return entry ? entry->value : std::nullopt;
}

// The reference points into this object, so it must not outlive it. An optional option that was
// left out also ends in the logic_error.
const std::string& Arguments::Get(std::string_view name) const {
    const Entry* entry = Find(name);
    if (!entry || !entry->value) {
        throw std::logic_error("The argument " + Shown(name) + " is neither required nor given.");
    }
    return *entry->value;
}

// Both bounds are included, so 1 to 64 accepts "64" and refuses "65". The fallback is returned
// unchecked; the caller has to keep it in range.
std::int32_t Arguments::Int32(std::string_view name, std::int32_t fallback, std::int32_t min, std::int32_t max) const {
    std::optional<std::string> text = Value(name);
    if (!text) {
        return fallback;
    }
    std::optional<std::int32_t> value = NumberText::ParseInt32(*text);
    if (!value || *value < min || *value > max) {
        throw UsageError(Shown(name) + " needs a whole number from " + NumberText::Format(static_cast<std::int64_t>(min)) +
                         " to " + NumberText::Format(static_cast<std::int64_t>(max)) + ", not " + Quoted(*text));
    }
    return *value;
}

std::uint64_t Arguments::UInt64(std::string_view name, std::uint64_t fallback) const {
    std::optional<std::string> text = Value(name);
    if (!text) {
        return fallback;
    }
    std::optional<std::uint64_t> value = NumberText::ParseUInt64(*text);
    if (!value) {
        throw UsageError(Shown(name) + " needs a whole number from 0 to " +
                         NumberText::Format(std::numeric_limits<std::uint64_t>::max()) + ", not " + Quoted(*text));
    }
    return *value;
}

double Arguments::Double(std::string_view name, double fallback) const {
    std::optional<std::string> text = Value(name);
    if (!text) {
        return fallback;
    }
    // The invariant float style reads "," as digit grouping; on a command line it is far more
    // likely a decimal comma, so it is refused instead of turning 1,5 into 15.
    std::optional<double> value;
    if (text->find(',') == std::string::npos) {
        value = NumberText::ParseDouble(*text, NumberText::NumberStyle::Float);
    }
    // Infinity and NaN are refused as well, so callers can compare the result without a special
    // case.
    if (!value || !std::isfinite(*value)) {
        throw UsageError(Shown(name) + " needs a number written with a decimal point, not " + Quoted(*text));
    }
    return *value;
}

std::string Arguments::Choice(std::string_view name, std::span<const std::string_view> choices,
                              std::string_view fallback) const {
    std::optional<std::string> text = Value(name);
    if (!text) {
        return std::string(fallback);
    }
    if (std::find(choices.begin(), choices.end(), *text) != choices.end()) {
        return *text;
    }
    std::string listed;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The last separator is " or ": three choices read 'a', 'b' or 'c', and two read 'off' or
        // 'auto'.
        listed += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + Quoted(choices[i]);
    }
    throw UsageError(Shown(name) + " must be " + listed + ", not " + Quoted(*text));
}

} // namespace Lanternfig::CommandLine
