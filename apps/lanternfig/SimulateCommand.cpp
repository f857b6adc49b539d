// lanternfig simulate: a measurement file of a simulated room, so that room curves, filters and
// exports can be tried without a microphone.
#include "CommandRegistry.h"
#include "LayoutArgument.h"
#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Simulation/RoomSimulator.h"
#include "Lanternfig/TargetCurveGenerator.h"
#include "Vorlen/Utilities/NumberText.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <filesystem>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;
using CommandLine::UsageError;
namespace NumberText = Vorlen::Utilities::NumberText;

// The parser's title and the registration below both use this string, so the usage line and the
// word that selects the command stay the same.
constexpr const char* name = "simulate";
constexpr const char* summary = "Write a measurement of a simulated room (test and demo data).";

ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Simulates a rectangular room with every loudspeaker of the layout in it and writes what a measurement\n"
        "run would store: each loudspeaker captured near field and at the main listening position by an ideal\n"
        "(calibrated) microphone. The model gives loudspeaker roll-offs, a few room modes, distance and boundary\n"
        "effects and measurement noise. This is test and demo data, not a measurement of any real room; the same\n"
        "seed always gives the same file.");
    parser.Option("layout", "NAME", "The layout to simulate, e.g. \"5.1\", \"7.1.4\" or \"9.1.6\".", true);
    parser.Option("output", "FILE.lfm", "The measurement file to write; an existing file is replaced.", true, 'o');
    parser.Option("seed", "N", "The seed of the simulated room, a whole number (default 1).");
    return parser;
}

// Returns 0 once the file is written or the help is printed. Every failure leaves as an exception,
// and the program's top level turns that into one line on standard error and a nonzero exit code.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    // A help request ends here, before any option value is read, so no layout is looked up and no
    // file is touched.
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    Models::Layout layout = FindLayout(given.Get("layout"));
    // Without --seed the simulator's own default applies. The closing message prints the seed that
    // was used, so the same room can be made again.
    std::uint64_t seed = given.UInt64("seed", Simulation::RoomSimulator::DefaultSeed);
    std::filesystem::path output = given.Get("output");
    std::filesystem::path folder = output.parent_path();
    std::error_code error;
    // Checked before the simulation, so a mistyped folder is reported before any work is done.
    // "room.lfm" has an empty parent path, which means the current directory and must skip the
    // test, because an empty path is not a directory; "out/room.lfm" tests "out". With the
    // error_code overload a failed query does not throw but counts as a missing folder.
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        throw CommandFailure("cannot write " + output.string() + ": the folder " + folder.string() + " does not exist");
    }

    Simulation::RoomSimulator simulator(seed);
    Simulation::SimulatedMeasurement measurement = simulator.Simulate(layout.Channels());
    std::vector<TargetCurveGenerator> records;
    // One record follows per loudspeaker, so reserving that many keeps the vector from moving
    // finished records as it grows.
    records.reserve(measurement.Loudspeakers.size());
    for (const Simulation::SimulatedLoudspeaker& loudspeaker : measurement.Loudspeakers) {
        TargetCurveGenerator& record =
            records.emplace_back(loudspeaker.Channel, loudspeaker.NearField, loudspeaker.MainListeningPoint);
        // Calibration is a property of the whole simulated measurement, while the records hold it
        // one by one, so it is copied to each.
        record.SetCalibrated(measurement.Calibrated);
    }
    MeasurementFile::Save(records, output);

    // The absolute path is only for the message. The file is already saved at this point, so a
    // failure here must not throw; it leaves the path empty, and the path as given is shown
    // instead.
    std::error_code ignored;
    std::filesystem::path shown = std::filesystem::absolute(output, ignored);
    console.out << "Wrote a simulated " << layout.Name() << " measurement ("
                << NumberText::Format(static_cast<std::int64_t>(records.size())) << " channels, seed "
                << NumberText::Format(seed)
                << ") to " << (shown.empty() ? output : shown).string() << "\n";
    return 0;
}

// Nothing here calls Run directly. This namespace-scope object passes it on with its name and
// summary, for the program's lookup and command list.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
