// lanternfig session: a whole measurement taken through the application's screens without a
// window or a microphone, the way a user takes it (welcome, sign-in to the embedded service, the
// layout, the simulated-room microphone, every capture, results, saving, the export and the share
// panel), one line per step, with a picture of every screen.
#include "CommandRegistry.h"
#include "SizeArgument.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/Session/HeadlessSession.h"
#include "Lanternfig/Session/SessionFailure.h"
#include "Platform/FilePreferenceStore.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Services.h"
#include "Vorlen/Utilities/NumberText.h"
#include "Vorlen/Utilities/Text.h"
#include "lanternfig/CommandLine/ArgumentParser.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;
using CommandLine::UsageError;
using Session::LayoutChoice;
namespace NumberText = Vorlen::Utilities::NumberText;

constexpr const char* name = "session";
constexpr const char* summary = "Take a whole measurement through the application's screens, without a window.";
// The password of --account, read from the environment so that it never shows in a process list.
constexpr const char* passwordVariable = "LANTERNFIG_SESSION_PASSWORD";

// Defaults appear here only as help text. The values that count are set in Layout(), in Run() and
// in SessionOptions, so a changed default has to be changed in both places.
ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Runs the application without a window and takes a measurement through its screens as a user would:\n"
        "the welcome screen, New Measurement, the sign-in to the service the application runs itself (the first\n"
        "sign-in creates the account), the getting-started page, the layout, the microphone (\"Simulated room\",\n"
        "a room the application simulates, so no microphone is needed), every capture, the results, saving the\n"
        "measurement, the export and the share panel. Prints one line per step and ends with the paths of the\n"
        "pictures of the screens and of the ZIP archive. Files go to the data folder ($XDG_DATA_HOME/lanternfig,\n"
        "LANTERNFIG_DATA_DIR or --data-dir). A measurement that was interrupted there (the program was killed)\n"
        "is taken over: only the captures still missing are made.\n"
        "\n"
        "Without --account the session signs in with a new throwaway account; with it, the password is read\n"
        "from the environment variable LANTERNFIG_SESSION_PASSWORD (a new random one when that is not set).");
    parser.Option(
        "layout", "NAME",
        "The layout: one of the layout list (\"Stereo\", \"5.1\", \"7.1.4\", ...; default \"5.1\"), \"Custom\"\n"
        "(with --groups and --upfiring) or \"128\" (the 128-channel layout, with --channels).");
    parser.Option("groups", "LIST",
                  "Custom: the loudspeaker groups switched on, separated by commas (Fronts, Center, Wides, Sides,\n"
                  "Rears, LFE, TopFronts, TopSides, TopRears, CenterHeight, VoiceOfGod).");
    parser.Option("upfiring", "LIST",
                  "Custom: the height groups marked upward-firing (TopFronts, TopSides, TopRears).");
    parser.Option("channels", "N", "128: the number of channels, 1 to 128 (default 3).");
    parser.Option("output", "DIR",
                  "The folder for the pictures of the screens (default: \"session\" in the data folder).", false, 'o');
    parser.Option("frame-time", "SECONDS",
                  "The length of one frame while a capture runs (default 0.0333: a capture of about 4.6 seconds\n"
                  "takes 138 frames); the simulated room's time moves by as much with each frame.");
    parser.Option("size", "WxH", "The size of the pictures in pixels (default 540x960).");
    parser.Option("data-dir", "DIR", "The data folder to use (instead of LANTERNFIG_DATA_DIR or the default).");
    parser.Option("account", "ADDRESS", "The account to sign in with (its password: LANTERNFIG_SESSION_PASSWORD).");
    parser.Option("name", "NAME", "The name the measurement is saved under (default \"Scripted session\").");
    parser.Option("target", "TARGET", "The export target as the results list it (default \"Equalizer APO\").");
    return parser;
}

// Splits at commas, trims each part and drops empty ones: "Fronts, ,LFE," gives "Fronts" and
// "LFE". An empty text gives an empty list, which Layout() relies on when --upfiring is absent.
std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // Equality is allowed because after a trailing comma start equals the length; the last part is
    // then empty and the search finds no further comma. The loop always ends through the break
    // below.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string_view item = Vorlen::Utilities::Text::Trim(std::string_view(text).substr(
            start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty()) {
            items.emplace_back(item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// Turns the layout options into one choice, in three steps: pick the kind from the name, reject
// options that belong to another kind, then let the choice check itself.
LayoutChoice Layout(const CommandLine::Arguments& given) {
    std::string layout = given.Value("layout").value_or("5.1");
    LayoutChoice choice;
    // Only these two spellings select the custom layout; another such as "CUSTOM" is taken as the
    // name of a built-in one.
    if (layout == "Custom" || layout == "custom") {
        if (!given.Has("groups")) {
            throw UsageError("--layout Custom needs --groups");
        }
        choice = LayoutChoice::Custom(List(*given.Value("groups")), List(given.Value("upfiring").value_or("")));
    } else if (layout == "128" || layout == "128 Channels") {
        // Three channels when --channels is absent; the accepted range is 1 to 128.
        choice = LayoutChoice::MassivelyMultichannel(given.Int32("channels", 3, 1, 128));
    } else {
        // Every other name lands here without a lookup; Check() below gets to judge it.
        choice = LayoutChoice::BuiltIn(layout);
    }
    // Reports options that would otherwise be dropped silently: --layout 5.1 with --groups LFE is
    // an error, not a plain 5.1 session. The test uses the kind, so both spellings of a name
    // behave alike.
    if (choice.kind != LayoutChoice::Kind::Custom && (given.Has("groups") || given.Has("upfiring"))) {
        throw UsageError("--groups and --upfiring belong to --layout Custom");
    }
    if (choice.kind != LayoutChoice::Kind::MassivelyMultichannel && given.Has("channels")) {
        throw UsageError("--channels belongs to --layout 128");
    }
    try {
        choice.Check();
    } catch (const std::invalid_argument& e) {
        // A final full stop is cut off to match the other usage errors, which have none.
        std::string message = e.what();
        if (!message.empty() && message.back() == '.') {
            message.pop_back();
        }
        throw UsageError(message);
    }
    return choice;
}

// Checks the options, settles the data folder, and only then runs the session. The order matters
// from --data-dir onwards: the override must be in place before the folder's path is read, and
// that path feeds both the default picture folder and the preference store.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    Session::SessionOptions options;
    options.layout = Layout(given);
    // Without the option the field keeps the default of SessionOptions.
    if (given.Has("frame-time")) {
        double seconds = given.Double("frame-time", 0);
        // For a capture of 4.6 seconds the limits mean about 4600 frames at 0.001 and 92 at 0.05.
        if (seconds < 0.001 || seconds > 0.05) {
            throw UsageError("--frame-time takes 0.001 to 0.05 seconds, not " + *given.Value("frame-time"));
        }
        options.captureFrameTime = static_cast<float>(seconds);
    }
    if (std::optional<std::string> size = given.Value("size")) {
        Size parsed = ParseSize(*size, "pixels");
        options.width = parsed.width;
        options.height = parsed.height;
    }
    if (std::optional<std::string> account = given.Value("account")) {
        // An empty address, for instance from an unset shell variable, is refused here instead of
        // being passed on as an account.
        if (account->empty()) {
            throw UsageError("--account needs an address");
        }
        options.account = *account;
        // An unset or empty variable leaves the password of the options alone. It is read only
        // together with --account, so without that option the variable has no effect.
        if (const char* password = std::getenv(passwordVariable); password && *password) {
            options.password = password;
        }
    }
    if (std::optional<std::string> saveName = given.Value("name")) {
        options.saveName = *saveName;
    }
    if (std::optional<std::string> target = given.Value("target")) {
        options.exportTarget = *target;
    }
    if (std::optional<std::string> data = given.Value("data-dir")) {
        std::error_code error;
        // Creates missing parent folders too, and a folder that already exists is not an error.
        std::filesystem::create_directories(*data, error);
        if (error) {
            throw CommandFailure("cannot use the data folder " + *data + ": " + error.message());
        }
        // Made absolute so that the data folder no longer depends on the current directory.
        Persistence::DataDirectory::SetOverride(std::filesystem::absolute(*data));
    }
    std::filesystem::path dataFolder = Persistence::DataDirectory::Path();
    // Defaults to "session" inside the data folder chosen above, so --data-dir moves the pictures
    // as well unless --output says otherwise.
    options.screenshotFolder =
        std::filesystem::absolute(given.Value("output").value_or((dataFolder / "session").string()));

    // The application's settings in the data folder, as the window keeps them.
    Platform::Services::SetPreferences(std::make_shared<Platform::FilePreferenceStore>(dataFolder));

    Session::SessionResult result;
    try {
        // The callback runs once for each reported step while the session is under way. The
        // console is captured by reference, which is fine because Run() of the session returns
        // before this function does.
        result = Session::HeadlessSession::Run(options, [&console](const Session::SessionStep& step) {
            // Flushed line by line: a program watching the session learns each step as it happens.
            console.out << step.text << std::endl;
        });
    } catch (const Platform::Sdl::BackendUnavailable& e) {
        // Two kinds of failure become command failures: a backend that cannot draw gets an
        // explaining prefix, while a step that failed already carries its own message. Steps
        // printed before the failure remain on the output.
        throw CommandFailure(std::string("cannot draw the screens: ") + e.what());
    } catch (const Session::SessionFailure& failure) {
        throw CommandFailure(failure.what());
    }
    // Printed only after a complete session, so these closing lines also tell a calling program
    // that every step succeeded.
    console.out << "Screenshots:\n";
    for (const std::filesystem::path& shot : result.screenshots) {
        console.out << "  " << shot.string() << "\n";
    }
    console.out << "The measurement file: " << result.measurementFile.string() << "\n";
    // The target is taken from the options, not the command line, so the default is named too when
    // --target was not given. The flush pushes out the lines above as well.
    console.out << "The archive for " << options.exportTarget << ": " << result.archive.string() << std::endl;
    return 0;
}

// Makes the command known at program start through static initialisation, with the same name and
// summary that Parser() uses.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
