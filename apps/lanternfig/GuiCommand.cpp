// lanternfig gui (and lanternfig without arguments): the application in a window.
#include "CommandRegistry.h"
#include "lanternfig/CommandLine/ArgumentParser.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/UI/Scene.h"
#include "Platform/Audio/MicrophoneRouter.h"
#include "Platform/Audio/SdlMicrophone.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Platform/Audio/TestSignalOutput.h"
#include "Platform/Audio/WavFileMicrophone.h"
#include "Platform/FilePreferenceStore.h"
#include "Platform/Runtime.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/Services.h"
#include "Platform/SimulatedCapture.h"
#include "Platform/TestSignal.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;

constexpr const char* name = "gui";
constexpr const char* summary = "Open the application's window (the same as no command).";

ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Opens the window with the welcome screen. Settings are kept in the data folder\n"
        "($XDG_DATA_HOME/lanternfig, or LANTERNFIG_DATA_DIR). Needs a display (X11 or Wayland).");
    parser.Option("size", "WxH", "The window's size in points (default: a portrait window that fits the screen).");
    parser.Option("microphone", "NAME",
                  "Measure with this capture device: its name as the microphone list shows it (\"Simulated room\"\n"
                  "for the room the application simulates), or a WAV recording played as a microphone. It becomes\n"
                  "the chosen microphone, as if chosen in the application.");
    return parser;
}

// The microphone --microphone names: a device of `devices`, or a recording added to them. The
// device's name, or CommandFailure naming what is there.
std::string ChooseMicrophone(const std::string& wanted, Platform::Audio::MicrophoneRouter& devices) {
    std::vector<std::string> names = devices.GetDevices();
    if (std::find(names.begin(), names.end(), wanted) != names.end()) {
        return wanted;
    }
    std::error_code error;
    if (std::filesystem::is_regular_file(wanted, error)) {
        try {
            auto recording = std::make_shared<Platform::Audio::WavFileMicrophone>(wanted);
            devices.Add(recording);
            return recording->DeviceName();
        } catch (const std::exception& e) {
            throw CommandFailure(e.what());
        }
    }
    std::string list;
    for (const std::string& n : names) {
        list += (list.empty() ? "\"" : ", \"") + n + "\"";
    }
    throw CommandLine::UsageError("--microphone: there is no capture device or recording \"" + wanted +
                                  "\"; the devices are " + list);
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

    // The microphones: this computer's and the simulated room, and the recording --microphone may
    // name (a wrong name fails before any window opens).
    auto simulated = std::make_shared<Platform::Audio::SimulatedRoomMicrophone>();
    auto devices = std::make_shared<Platform::Audio::MicrophoneRouter>(std::make_shared<Platform::Audio::SdlMicrophone>());
    devices->Add(simulated);
    if (std::optional<std::string> microphone = given.Value("microphone")) {
        std::string device = ChooseMicrophone(*microphone, *devices);
        preferences->SetString(Consts::PlayerPrefConsts::inputDeviceName, device);
        try {
            preferences->Save();
        } catch (const std::exception& e) {
            // The choice holds for this run.
            console.err << "lanternfig gui: the microphone choice is not remembered: " << e.what() << "\n";
        }
    }

    Platform::Runtime runtime(LANTERNFIG_VERSION);
    runtime.SetExceptionHandler([](std::exception_ptr e) { Persistence::ErrorHandling::DumpException(e); });
    std::unique_ptr<Platform::Sdl::WindowBackend> window;
    try {
        auto fonts = std::make_shared<Platform::Sdl::FontLibrary>();
        window = std::make_unique<Platform::Sdl::WindowBackend>(runtime, fonts, options);
    } catch (const Platform::Sdl::BackendUnavailable& e) {
        throw CommandFailure(std::string("cannot open the window: ") + e.what());
    }
    // Installed for the scene: the microphones, the simulated room the measurement tells what it
    // captures, the test signal on the default sound output.
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(devices);
    Platform::SimulatedCapture::SetCurrent(simulated);
    Platform::TestSignal::SetCurrent(std::make_shared<Platform::Audio::TestSignalOutput>());
    {
        UI::Scene scene(runtime);
        window->Run();
    }
    Platform::TestSignal::SetCurrent(nullptr);
    Platform::SimulatedCapture::SetCurrent(nullptr);
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(nullptr);
    return 0;
}

const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
