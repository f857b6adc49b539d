// lanternfig gui (and lanternfig without arguments): the application in a window.
#include "CommandRegistry.h"
#include "SizeArgument.h"
#include "lanternfig/CommandLine/ArgumentParser.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Persistence/ErrorHandling.h"
#include "Lanternfig/UI/BlockReaderInput.h"
#include "Lanternfig/UI/Scene.h"
#include "Platform/Audio/MicrophoneRouter.h"
#include "Platform/Audio/SdlMicrophone.h"
#include "Platform/Audio/SimulatedRoomMicrophone.h"
#include "Platform/Audio/TestSignalOutput.h"
#include "Platform/Audio/WavFileMicrophone.h"
#include "Platform/Desktop/DesktopBackends.h"
#include "Platform/FilePreferenceStore.h"
#include "Platform/Runtime.h"
#include "Platform/Sdl/FontLibrary.h"
#include "Platform/Sdl/WindowBackend.h"
#include "Platform/Services.h"
#include "Platform/SimulatedCapture.h"
#include "Platform/TestSignal.h"
#include "Platform/UI/Behaviour.h"
#include "Platform/UI/Canvas.h"
#include "Vorlen/Input/MultiplatformMicrophone.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

namespace Lanternfig::App {

namespace {

using CommandLine::ArgumentParser;

constexpr const char* name = "gui";
constexpr const char* summary = "Open the application's window (the same as no command).";

// Run calls this once for each invocation. The option names given here are the same strings Run
// and its given.Value lookups use, so renaming one means changing both places.
ArgumentParser Parser() {
    ArgumentParser parser(std::string("lanternfig ") + name, summary);
    parser.Description(
        "Opens the window with the welcome screen. Settings, measurements and exports are kept in the data\n"
        "folder ($XDG_DATA_HOME/lanternfig, or LANTERNFIG_DATA_DIR). The room curves are computed by the\n"
        "account service: by default the one the application runs itself, for accounts on this computer\n"
        "(--service names another). Needs a display (X11 or Wayland); files are chosen through the\n"
        "desktop's file dialog (the XDG desktop portal) or the application's own file browser.");
    parser.Option("size", "WxH", "The window's size in points (default: a portrait window that fits the screen).");
    parser.Option("service", "URL",
                  "The account service's base address (https; http only on this machine). Default: the \"service\"\n"
                  "preference, else the service the application runs itself, for accounts on this computer.");
    parser.Option("recording", "FILE.wav",
                  "A recording offered as a microphone, besides this computer's and the simulated room.");
    parser.Option("microphone", "NAME",
                  "Measure with this capture device: its name as the microphone list shows it (\"Simulated room\"\n"
                  "for the room the application simulates), or a WAV recording played as a microphone. It becomes\n"
                  "the chosen microphone, as if chosen in the application.");
    return parser;
}

// The desktop's services that answer on the frame loop (the share panel's opener).
class DesktopPoller : public Platform::UI::Behaviour {
public:
    // Keeps a reference to the backends rather than a copy, so Update must not run once the
    // DesktopBackends object in Run has been destroyed.
    DesktopPoller(Platform::UI::Node& node, const Platform::Desktop::DesktopBackends& desktop)
        : Behaviour(node), desktop(desktop) {}
    void Update() override { desktop.Poll(); }

private:
    const Platform::Desktop::DesktopBackends& desktop;
};

// The microphone --microphone names: a device of `devices`, or a recording added to them. The
// device's name, or CommandFailure naming what is there.
std::string ChooseMicrophone(const std::string& wanted, Platform::Audio::MicrophoneRouter& devices) {
    // Taken before any recording is added, so the list in the error message below names only the
    // devices that were there at the start.
    std::vector<std::string> names = devices.GetDevices();
    // Device names are compared exactly, case included, and are tried before the file system. A
    // file that shares a device's name is therefore not opened.
    if (std::find(names.begin(), names.end(), wanted) != names.end()) {
        return wanted;
    }
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // so such a name falls through to the usage error at the end.
    if (std::filesystem::is_regular_file(wanted, error)) {
        try {
            auto recording = std::make_shared<Platform::Audio::WavFileMicrophone>(wanted);
            // The recording joins the router before its name is returned, because Run stores that
            // name as the chosen input device.
            devices.Add(recording);
            return recording->DeviceName();
        } catch (const std::exception& e) {
            // A file that exists but cannot be opened as a recording ends the command with the
            // reader's own message, unlike an unknown name, which is a usage error.
            throw CommandFailure(e.what());
        }
    }
    std::string list;
    for (const std::string& n : names) {
        // The separator depends on whether the list is still empty: devices A and B give "A"
        // first, then , "B" is appended, with the quotes included.
        list += (list.empty() ? "\"" : ", \"") + n + "\"";
    }
    throw CommandLine::UsageError("--microphone: there is no capture device or recording \"" + wanted +
                                  "\"; the devices are " + list);
}

// Works in a fixed order: options, preferences, microphones, runtime and window, desktop services,
// then the scene. Problems with the arguments surface early, and the process-wide hooks are set
// just before the scene that uses them.
int Run(const std::vector<std::string>& arguments, Console& console) {
    ArgumentParser parser = Parser();
    CommandLine::Arguments given = parser.Parse(arguments);
    if (given.HelpRequested()) {
        console.out << parser.Help();
        return 0;
    }
    Platform::Sdl::WindowBackend::Options options;
    // Without --size the width and height keep the defaults of Options.
    if (std::optional<std::string> size = given.Value("size")) {
        Size parsed = ParseSize(*size, "points");
        options.width = parsed.width;
        options.height = parsed.height;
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
        // Replaces a choice saved earlier, under the same key that the HasKey test further down
        // looks up.
        preferences->SetString(Consts::PlayerPrefConsts::inputDeviceName, device);
        try {
            preferences->Save();
        } catch (const std::exception& e) {
            // The choice holds for this run.
            console.err << "lanternfig gui: the microphone choice is not remembered: " << e.what() << "\n";
        }
    }

    // Declared before the window and the scene, which are both built on it, so that it is
    // destroyed after them.
    Platform::Runtime runtime(LANTERNFIG_VERSION);
    runtime.SetExceptionHandler([](std::exception_ptr e) { Persistence::ErrorHandling::DumpException(e); });
    // Declared outside the try block so that the window outlives it; only BackendUnavailable is
    // turned into a command failure, and other exceptions pass through.
    std::unique_ptr<Platform::Sdl::WindowBackend> window;
    try {
        auto fonts = std::make_shared<Platform::Sdl::FontLibrary>();
        window = std::make_unique<Platform::Sdl::WindowBackend>(runtime, fonts, options);
    } catch (const Platform::Sdl::BackendUnavailable& e) {
        throw CommandFailure(std::string("cannot open the window: ") + e.what());
    }
    // The desktop's keyring, file chooser and file manager; the in-app browser where no file chooser
    // portal answers.
    Platform::Desktop::DesktopBackends desktop = Platform::Desktop::DesktopBackends::Open();
    desktop.Install();

    // Recordings join the microphones: --recording, and the microphone screen's own button.
    auto addRecording = [devices](const std::filesystem::path& file) {
        auto recording = std::make_shared<Platform::Audio::WavFileMicrophone>(file);
        devices->Add(recording);
        return recording->DeviceName();
    };
    if (std::optional<std::string> recording = given.Value("recording")) {
        try {
            // The returned name is dropped on purpose: --recording only adds a device to the list,
            // while --microphone also writes the chosen device to the preferences.
            addRecording(*recording);
        } catch (const std::exception& e) {
            throw CommandFailure(e.what());
        }
    }
    // Installed for the scene: the microphones, the simulated room the measurement tells what it
    // captures, the test signal on the default sound output.
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(devices);
    Platform::SimulatedCapture::SetCurrent(simulated);
    Platform::TestSignal::SetCurrent(std::make_shared<Platform::Audio::TestSignalOutput>());

    UI::SceneSettings settings;
    settings.serviceBaseAddress = given.Value("service").value_or("");
    settings.microphoneInput = std::make_shared<UI::BlockReaderInput>(addRecording);
    // Without a capture device the simulated room measures, until the user chooses otherwise.
    settings.defaultMicrophone = devices->AutomaticDevice(Platform::Audio::SimulatedRoomMicrophone::deviceName);
    // The notice is skipped when a microphone is already stored in the preferences, since the
    // default would not be what the user chose.
    if (!settings.defaultMicrophone.empty() && !preferences->HasKey(Consts::PlayerPrefConsts::inputDeviceName)) {
        console.err << "lanternfig gui: this computer has no microphone; the measurement uses the simulated room "
                       "(\"Simulated room\") until you choose another on the microphone screen.\n";
    }
    {
        // The inner block ends the scene's life before the hooks below are cleared, so the scene
        // never outlasts the microphones and test signal installed for it.
        UI::Scene scene(runtime, settings);
        // The fallback belongs to the scene, so it is set only once the scene exists and is taken
        // away again before the block ends.
        desktop.fileDialog->SetFallback(scene.FileBrowser());
        // The poller sits on the runtime's canvas, so its Update is driven by the same loop that
        // window->Run() turns.
        Platform::UI::Node& poller = runtime.Canvas().Add<Platform::UI::Node>("Desktop");
        poller.AddComponent<DesktopPoller>(desktop);
        window->Run();
        desktop.fileDialog->SetFallback(nullptr);
    }
    // Clears the three hooks in the reverse order of their installation, dropping the shared
    // pointers they were given.
    Platform::TestSignal::SetCurrent(nullptr);
    Platform::SimulatedCapture::SetCurrent(nullptr);
    Vorlen::Input::MultiplatformMicrophone::SetPlatform(nullptr);
    return 0;
}

// A namespace-scope object, constructed at program start, that hands over the name, the summary
// and Run; nothing else here refers to Run.
const CommandRegistration registration({name, summary, &Run});

} // namespace

} // namespace Lanternfig::App
