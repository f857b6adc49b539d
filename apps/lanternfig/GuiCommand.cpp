// lanternfig gui (and lanternfig without arguments): the application in a window.
#include "CommandRegistry.h"
#include "lanternfig/CommandLine/ArgumentParser.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UserHandling.h"
#include "Platform/Desktop/DesktopBackends.h"
#include "Platform/FilePreferenceStore.h"
#include "Platform/Runtime.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/Services.h"
#include "lanternfig-service/LocalService.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <random>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;

constexpr const char* name = "gui";
constexpr const char* summary = "Open the application's window (the same as no command).";

ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Opens the window with the welcome screen. Settings, measurements and exports are kept in the data\n"
        "folder ($XDG_DATA_HOME/lanternfig, or LANTERNFIG_DATA_DIR). The room curves are computed by the\n"
        "account service running inside the application, on this computer only. Needs a display (X11 or\n"
        "Wayland); files are chosen through the desktop's file dialog (the XDG desktop portal).");
    parser.Option("size", "WxH", "The window's size in points (default: a portrait window that fits the screen).");
    return parser;
}

// A folder of its own under the system's temporary directory, removed with everything in it.
struct ServiceFolder {
    ServiceFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lanternfig-gui-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw CommandFailure("cannot create a temporary folder in " + std::filesystem::temp_directory_path().string());
        }
        path = pattern;
    }
    ~ServiceFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ServiceFolder(const ServiceFolder&) = delete;
    ServiceFolder& operator=(const ServiceFolder&) = delete;
    std::filesystem::path path;
};

std::string RandomPassword() {
    std::random_device source;
    std::string password;
    for (int i = 0; i < 32; ++i) {
        password += "0123456789abcdef"[source() % 16];
    }
    return password;
}

int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    Platform::Sdl::WindowBackend::Options options;
    if (std::optional<std::string> size = given.Value("size")) {
        std::size_t x = size->find_first_of("xX");
        int w = 0, h = 0;
        try {
            w = x == std::string::npos ? 0 : std::stoi(size->substr(0, x));
            h = x == std::string::npos ? 0 : std::stoi(size->substr(x + 1));
        } catch (const std::exception&) {
        }
        if (w < 64 || h < 64 || w > 8192 || h > 8192) {
            throw CommandLine::UsageError("--size '" + *size + "' is not WIDTHxHEIGHT with each between 64 and 8192");
        }
        options.width = w;
        options.height = h;
    }

    auto preferences = std::make_shared<Platform::FilePreferenceStore>(Persistence::DataDirectory::Path());
    Platform::Services::SetPreferences(preferences);

    Platform::Runtime runtime(LANTERNFIG_VERSION);
    runtime.SetExceptionHandler([](std::exception_ptr e) { Persistence::ErrorHandling::DumpException(e); });
    std::unique_ptr<Platform::Sdl::WindowBackend> window;
    try {
        auto fonts = std::make_shared<Platform::Sdl::FontLibrary>();
        window = std::make_unique<Platform::Sdl::WindowBackend>(runtime, fonts, options);
    } catch (const Platform::Sdl::BackendUnavailable& e) {
        throw CommandFailure(std::string("cannot open the window: ") + e.what());
    }
    // The service that computes the room curves, inside the application for this run, with an
    // account of this run (the local service makes it at the first sign-in); its database lives
    // in a folder of its own that goes with the run.
    ServiceFolder folder;
    std::unique_ptr<Service::LocalService> service;
    try {
        service = std::make_unique<Service::LocalService>(folder.path);
    } catch (const std::exception& e) {
        throw CommandFailure(std::string("cannot start the room-curve service: ") + e.what());
    }
    UserHandling::SetUserHandlingPath(service->BaseAddress());
    UserHandling::WaitForFallbackProbe();
    UI::ServiceAccount account{"local@localhost", RandomPassword()};
    if (UserHandlingResult signIn = UserHandling::CheckCredentials(account.name, account.password);
        signIn != UserHandlingResult::Ok) {
        throw CommandFailure("the room-curve service refused its own account: " + Language::Locale::GetEndpointError(signIn));
    }
    UI::SceneSettings settings;
    settings.localAccount = account;

    // Once there is a window: the desktop's keyring, file dialog and share panel. The in-app file
    // browser joins as the dialog's fallback once its screen exists (desktop.fileDialog->SetFallback).
    Platform::Desktop::DesktopBackends desktop = Platform::Desktop::DesktopBackends::Open();
    desktop.Install();
    UI::Scene scene(runtime, settings);
    window->Run();
    return 0;
}

const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
