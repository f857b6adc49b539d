// lanternfig screenshot: one screen of the application drawn offscreen into a PNG file, as it is
// when first entered (with demonstration data where it needs some). For the documentation and for
// checking layouts at several window sizes; needs no display.
#include "CommandRegistry.h"
#include "SizeArgument.h"
#include "TemporaryFolder.h"
#include "lanternfig/CommandLine/ArgumentParser.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/Slide.h"
#include "Platform/Headless/HeadlessBackend.h"
#include "Platform/MemoryPreferenceStore.h"
#include "Platform/PngFile.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Services.h"
#include "Vorlen/Utilities/NumberText.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;
using CommandLine::UsageError;

constexpr const char* name = "screenshot";
constexpr const char* summary = "Draw one screen of the application into a PNG file.";

// The output is required here, so Run() can read it without a check; the size is optional and its
// default lives in Run().
ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Draws SCREEN (the screen's class name, such as WelcomeScreen or SettingsScreen) without a window, as\n"
        "it looks when it is first entered, at the window size given. Settings are the defaults: the picture\n"
        "does not depend on this computer's preferences or data (LANTERNFIG_DATA_DIR names a data folder to\n"
        "show). SharePanel draws the desktop's share panel over the results. A name that is not a screen\n"
        "lists the screens.");
    parser.Positional("SCREEN", "The screen's class name.");
    parser.Option("output", "FILE.png", "The picture to write.", true, 'o');
    parser.Option("size", "WxH", "Window size in pixels (default 540x960).");
    return parser;
}

// Sets up preferences, data folder and backend before the scene is built, so that the scene starts
// from defaults and not from this computer's state. The screen name can be checked only after
// that, because the scene itself supplies the list of names.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    int width = 540, height = 960;
    if (std::optional<std::string> size = given.Value("size")) {
        Size parsed = ParseSize(*size, "pixels");
        width = parsed.width;
        height = parsed.height;
    }
    const std::string& screenName = given.Get("SCREEN");
    std::filesystem::path output = given.Get("output");

    // Kept in memory, so nothing the screen changes reaches the user's own settings.
    Platform::Services::SetPreferences(std::make_shared<Platform::MemoryPreferenceStore>());
    // Nor on the files in this computer's data folder (a stored calibration, say), unless the
    // folder is named on purpose.
    std::unique_ptr<TemporaryFolder> data;
    // An empty variable counts as not set. Otherwise the temporary folder is held in data, which
    // is declared before the backend and the scene and so outlives both.
    if (const char* named = std::getenv("LANTERNFIG_DATA_DIR"); !named || !*named) {
        data = std::make_unique<TemporaryFolder>("lanternfig-screenshot");
        Persistence::DataDirectory::SetOverride(data->path);
    }
    std::unique_ptr<Platform::Headless::HeadlessBackend> app;
    Platform::Headless::HeadlessBackend::Options options;
    options.width = width;
    options.height = height;
    options.quietLog = false;
    // A backend that is unavailable becomes an ordinary command failure with its reason; the same
    // error is caught again around the picture below.
    try {
        app = std::make_unique<Platform::Headless::HeadlessBackend>(options);
    } catch (const Platform::Sdl::BackendUnavailable& e) {
        throw CommandFailure(std::string("cannot draw the screen: ") + e.what());
    }
    UI::Scene scene(app->GetRuntime());
    // A null result is not yet an error, since the name may belong to a panel. A name found as a
    // screen is shown as one, even if a panel shares it.
    UI::Slide* screen = scene.Screen(screenName);
    std::vector<std::string> panels = scene.PanelNames();
    bool panel = std::find(panels.begin(), panels.end(), screenName) != panels.end();
    if (!screen && !panel) {
        // Builds the full list, screens first and panels after them, so that a mistyped name shows
        // what can be asked for.
        std::string list;
        for (const std::string& n : scene.ScreenNames()) {
            list += (list.empty() ? "" : ", ") + n;
        }
        for (const std::string& n : panels) {
            list += ", " + n;
        }
        throw UsageError("'" + screenName + "' is not a screen (the screens: " + list + ")");
    }
    // Uses a fixed frame length instead of measured time, so the picture does not depend on the
    // speed of the computer. Together with the four frames below, five frames or about 0.08 s
    // pass.
    app->Step(1.0f / 60);
    if (screen) {
        scene.ShowForScreenshot(*screen);
    } else {
        scene.ShowPanelForScreenshot(screenName);
    }
    // A few frames: components start, the layout settles, plots follow their new size.
    app->Steps(4, 1.0f / 60);
    try {
        app->Screenshot(output);
    } catch (const Platform::Sdl::BackendUnavailable& e) {
        throw CommandFailure(std::string("cannot draw the screen: ") + e.what());
    }
    // Goes to the error stream, leaving standard output empty apart from --help.
    console.err << "Wrote " << output.string() << " (" << Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(width))
                << "x" << Vorlen::Utilities::NumberText::Format(static_cast<std::int64_t>(height)) << ").\n";
    return 0;
}

// The static object enters the command with its name, summary and Run() when the program starts.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
