// lanternfig targets: the export targets, as the export list names them.
#include "CommandRegistry.h"
#include "Lanternfig/Process/FilterSetHandling.h"
#include "Lanternfig/Process/SortedTargetDeviceList.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;

// Used for the usage line and for the registration, so the help shows the same word that selects
// the command.
constexpr const char* name = "targets";
constexpr const char* summary = "List the export targets by name.";

ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Prints the names that 'lanternfig export --target NAME' accepts, one per line, in the order of the\n"
        "export list (sorted by name in the current locale). Without options the list is that of a measurement\n"
        "made without a microphone calibration: the targets that correct by themselves (Dirac Live) and the\n"
        "curves for analysis software.");
    parser.Flag("calibrated", "List the targets of a measurement made with a microphone calibration too.");
    parser.Flag("saved", "List the target of a measurement stored in a file too (the measurement itself).");
    return parser;
}

// Both flags are optional and independent: "targets --saved" passes true, false to the handler and
// "targets --calibrated" passes false, true. The handler takes saved first, the reverse of the
// order in which the parser declares them, and since both are bools a swap would still compile.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    // The list depends only on the two properties, not on any curve.
    Process::FilterSetHandling handler({}, given.Has("saved"), given.Has("calibrated"));
    Process::SortedTargetDeviceList list(handler);
    // The list already holds its entries in display order, so nothing is sorted here. Only the
    // name of each pair is printed; the target itself is not needed.
    for (const auto& [targetName, target] : list.Targets()) {
        console.out << targetName << "\n";
    }
    return 0;
}

// Makes the command known to the registry, through which the top level finds and runs it.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
