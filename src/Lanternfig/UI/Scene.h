#pragma once
// The scene: every screen of the application, created at start-up and wired together here, with
// the scene settings (service address, time-outs, colours, texts, the product variant) and their
// defaults in one place. Creating the scene shows the welcome screen.
//
// A screen of a later issue joins here: it is created in Scene.cpp with AddScreen, its references
// and buttons are wired in Wire(), and it is registered under its class name so that
// "lanternfig screenshot <ClassName>" reaches it. A button whose screen does not exist yet is not
// shown.
#include "Platform/UI/Theme.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class Runtime;
}
namespace Platform::UI {
class Node;
}

namespace Lanternfig {
class Tracer;
}

namespace Lanternfig::UI {

class ComputationAccount;
class ErrorDialog;
class GettingStartedScreen;
class LongTextScreen;
class MeasurementScreen;
class ProgressPanel;
class RTAScreen;
class SettingsScreen;
class Slide;
class Slideshow;
class WelcomeScreen;

namespace Helpers {
enum class MainVersion;
}

struct SceneSettings {
    // The account service's base address; empty: the service that the application runs inside
    // itself.
    std::string serviceBaseAddress;
    // The account at serviceBaseAddress the measurement's room curves are computed with while the
    // application has no sign-in screens (the embedded service needs none: it makes a throwaway
    // account). Held in memory only.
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

private:
    template <typename T, typename... Args>
    T& AddScreen(const std::string& className, Args&&... args);
    void Wire();
    void WireMeasurement();

    Platform::Runtime& runtime;
    SceneSettings settings;
    Slideshow* slideshow = nullptr;
    ErrorDialog* error = nullptr;
    ProgressPanel* progress = nullptr;
    std::vector<std::pair<std::string, Slide*>> screens;
    // The nodes the scene made on the canvas.
    std::vector<Platform::UI::Node*> owned;
    std::unique_ptr<Lanternfig::Tracer> tracer;
    // Where the measurement's room curves are computed until the sign-in screens exist.
    std::unique_ptr<ComputationAccount> computationAccount;
};

} // namespace Lanternfig::UI
