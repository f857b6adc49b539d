#pragma once
// The scene: every screen of the application, created at start-up and wired together here, with
// the scene settings (service address, time-outs, colours, texts, the product variant) and their
// defaults in one place. Creating the scene shows the welcome screen.
//
// A screen of a later issue joins here: it is created in Scene.cpp with AddScreen, its references
// and buttons are wired in Wire(), and it is registered under its class name so that
// "lanternfig screenshot <ClassName>" reaches it. A button whose screen does not exist yet is not
// shown.
#include "Lanternfig/UI/LoadedMeasurement.h"
#include "Lanternfig/UMIK.h"
#include "Platform/UI/Theme.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class IFileDialog;
class Runtime;
}
namespace Platform::UI {
class Node;
}

namespace Lanternfig {
class Tracer;
}

namespace Lanternfig::UI {

class AccountService;
class ChangePasswordScreen;
class CustomLayoutScreen;
class ComputationAccount;
class ErrorDialog;
class GenericExportScreen;
class GettingStartedScreen;
class LoadMeasurementScreen;
class IMicrophoneInput;
class LoginScreen;
class MassivelyMultichannelScreen;
class SelectLayoutScreen;
class SelectMicrophoneScreen;
class UmikCalibrationScreen;
class UserHandlingScreen;
class LongTextScreen;
class MeasurementHolder;
class MeasurementScreen;
class ProgressPanel;
class RTAScreen;
class ResultsScreen;
class SaveMeasurementScreen;
class SettingsScreen;
class SharePanel;
class Slide;
class Slideshow;
class WelcomeScreen;

namespace Helpers {
enum class MainVersion;
}
namespace Subscreens {
class FileBrowserScreen;
}

struct SceneSettings {
    // The account service's base address; empty: the preference "service", and when that is empty
    // too, the service that the application runs inside itself (see AccountService).
    std::string serviceBaseAddress;
    // Where microphone calibrations are downloaded by serial number (scheme and host).
    std::string calibrationDownloadHost = UMIK::DefaultDownloadHost;
    // The capture layer's device list and reader for the microphone screen; null: none.
    std::shared_ptr<IMicrophoneInput> microphoneInput;
    // The microphone used while the user has chosen none (no "mic" preference is stored): "" for the
    // system default; "Simulated room" on a machine without a capture device (the window sets it).
    std::string defaultMicrophone;
    // An account at serviceBaseAddress (or, with `computeWithOwnAccount` and no address, the embedded
    // service's throwaway one) that the measurement's room curves are computed with instead of the
    // signed-in one: scripted sessions and tests that do not go through the sign-in screen. Held in
    // memory only.
    bool computeWithOwnAccount = false;
    std::string serviceUser;
    std::string servicePassword;
    // Time-out of the sign-in and account requests, seconds.
    int loginTimeoutSeconds = 20;
    // The canvas scaler's reference resolution: a portrait phone.
    float referenceWidth = 1080;
    float referenceHeight = 1920;
    // Frames per second the application aims for.
    int targetFrameRate = 144;
    // The slide animation's speed (per second).
    float rollSpeed = 8;
    // The stereo-only product variant.
    bool stereoOnly = false;
    // Writes the execution trace from the start (the trace file in the data folder).
    bool traceFromStart = false;
    // Colours, spacing and type.
    Platform::UI::Theme theme;
    // The account the application computes with at the service it runs inside itself (local
    // mode: the first use creates it). With it, and without a sign-in screen, the screens behind
    // the sign-in gate open directly.
    std::optional<ServiceAccount> localAccount;
    // Texts of the welcome screen.
    std::string welcomeTitle = "Lanternfig";
    std::string welcomeSubtitle = "Room correction for home-theatre and stereo loudspeakers";
};

class Scene {
public:
    explicit Scene(Platform::Runtime& runtime, SceneSettings settings = {});
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const SceneSettings& Settings() const { return settings; }
    Slideshow& GetSlideshow() const { return *slideshow; }
    ErrorDialog& GetErrorDialog() const { return *error; }
    ProgressPanel& GetProgressPanel() const { return *progress; }

    WelcomeScreen* welcomeScreen = nullptr;
    GettingStartedScreen* gettingStartedScreen = nullptr;
    SettingsScreen* settingsScreen = nullptr;
    LongTextScreen* licensesScreen = nullptr;
    LongTextScreen* singleFileResult = nullptr;
    ResultsScreen* resultsScreen = nullptr;
    GenericExportScreen* genericExportScreen = nullptr;
    SaveMeasurementScreen* saveMeasurementScreen = nullptr;
    LoadMeasurementScreen* loadMeasurementScreen = nullptr;
    // The results' how-to page.
    GettingStartedScreen* howToScreen = nullptr;
    // The desktop's share sheet (shown only with the desktop share service in force).
    SharePanel* sharePanel = nullptr;
    // The measurement the results, save and load screens work on (the measurement screen's, once
    // it exists).
    MeasurementHolder* measurement = nullptr;
    LoginScreen* loginScreen = nullptr;
    UserHandlingScreen* userHandlingScreen = nullptr;
    ChangePasswordScreen* changePasswordScreen = nullptr;
    SelectLayoutScreen* selectLayoutScreen = nullptr;
    CustomLayoutScreen* customLayoutScreen = nullptr;
    MassivelyMultichannelScreen* massivelyMultichannelScreen = nullptr;
    SelectMicrophoneScreen* selectMicrophoneScreen = nullptr;
    UmikCalibrationScreen* umikCalibrationScreen = nullptr;
    Subscreens::FileBrowserScreen* fileBrowserScreen = nullptr;

    // Where the account requests go.
    AccountService& GetAccountService() const { return *accountService; }
    // The in-app file browser as a platform file dialog: the fallback behind the desktop's
    // chooser, or the dialog itself where there is none.
    std::shared_ptr<Platform::IFileDialog> FileBrowser() const;
    RTAScreen* rtaScreen = nullptr;
    MeasurementScreen* measurementScreen = nullptr;

    // A screen by its class name (the first registered under it), or null.
    Slide* Screen(std::string_view className) const;
    // The class names of every screen, in the order they were made.
    std::vector<std::string> ScreenNames() const;

    // The licence page, going back to `from`.
    void ShowLicenses(Slide& from);

    // Shows `screen` at once, at rest, as it is when first entered (with its demonstration data).
    // For screenshots; frames still have to run for the layout.
    void ShowForScreenshot(Slide& screen);
    // The same for a panel that lies over the screens ("SharePanel"), shown over the screen it
    // belongs to; false when there is no such panel.
    bool ShowPanelForScreenshot(std::string_view name);
    // The names ShowPanelForScreenshot knows.
    std::vector<std::string> PanelNames() const;

private:
    template <typename T, typename... Args>
    T& AddScreen(const std::string& className, Args&&... args);
    void Wire();
    void WireResults();
    void WireAccountsAndLayouts();
    void WireMeasurement();
    // Whether the measurement computes with the scene settings' own account, not the signed-in one.
    bool OwnComputationAccount() const;

    Platform::Runtime& runtime;
    SceneSettings settings;
    Slideshow* slideshow = nullptr;
    ErrorDialog* error = nullptr;
    ProgressPanel* progress = nullptr;
    std::vector<std::pair<std::string, Slide*>> screens;
    // The nodes the scene made on the canvas.
    std::vector<Platform::UI::Node*> owned;
    std::unique_ptr<Lanternfig::Tracer> tracer;
    std::unique_ptr<LoadedMeasurement> loadedMeasurement;
    std::unique_ptr<AccountService> accountService;
    // Where the measurement's room curves are computed until the sign-in screens exist.
    std::unique_ptr<ComputationAccount> computationAccount;
};

} // namespace Lanternfig::UI
