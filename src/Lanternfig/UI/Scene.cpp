#include "Lanternfig/UI/Scene.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/ComputationAccount.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/Helpers/HiddenAction.h"
#include "Lanternfig/UI/Helpers/PortraitHack.h"
#include "Lanternfig/UI/Helpers/VariationPoints.h"
#include "Lanternfig/UI/LicenseTexts.h"
#include "Lanternfig/UI/LongTextScreen.h"
#include "Lanternfig/UI/MeasurementScreen.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/RTAScreen.h"
#include "Lanternfig/UI/SettingsScreen.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Lanternfig/Models/Layout.h"
#include "Lanternfig/Persistence/DataDirectory.h"
#include "Platform/Runtime.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/TextLabel.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace Lanternfig::UI {

using namespace Platform::UI;

template <typename T, typename... Args>
T& Scene::AddScreen(const std::string& className, Args&&... args) {
    Node& root = runtime.Canvas().Add<Node>(className);
    owned.push_back(&root);
    T& screen = root.AddComponent<T>(std::forward<Args>(args)...);
    screens.emplace_back(className, &screen);
    return screen;
}

Scene::Scene(Platform::Runtime& runtime, SceneSettings sceneSettings) : runtime(runtime), settings(std::move(sceneSettings)) {
    Canvas& canvas = runtime.Canvas();
    canvas.theme = settings.theme;
    runtime.SetReferenceResolution({settings.referenceWidth, settings.referenceHeight});
    tracer = std::make_unique<Tracer>();
    if (settings.traceFromStart) {
        tracer->OnEnable();
    }

    // The scene's own components: the frame rate target and the product variant.
    Node& sceneNode = canvas.Add<Node>("Scene");
    owned.push_back(&sceneNode);
    sceneNode.AddComponent<Helpers::PortraitHack>();
    sceneNode.AddComponent<Helpers::VariationPoints>(settings.stereoOnly ? Helpers::MainVersion::StereoOnly
                                                                        : Helpers::MainVersion::Lanternfig);
    if (settings.targetFrameRate != Helpers::PortraitHack::targetFrameRate) {
        runtime.SetTargetFrameRate(settings.targetFrameRate);
    }

    // Every screen, in the order of the flow.
    welcomeScreen = &AddScreen<WelcomeScreen>("WelcomeScreen");
    gettingStartedScreen = &AddScreen<GettingStartedScreen>("GettingStartedScreen");
    settingsScreen = &AddScreen<SettingsScreen>("SettingsScreen");
    licensesScreen = &AddScreen<LongTextScreen>("LongTextScreen", "Licenses");
    singleFileResult = &AddScreen<LongTextScreen>("SingleFileResult", "Result");
    rtaScreen = &AddScreen<RTAScreen>("RTAScreen");
    measurementScreen = &AddScreen<MeasurementScreen>("MeasurementScreen");
    computationAccount =
        std::make_unique<ComputationAccount>(settings.serviceBaseAddress, settings.serviceUser, settings.servicePassword);

    // Above the screens: the progress panel, then the message dialog.
    progress = &ProgressPanel::Create(canvas);
    error = &ErrorDialog::Create(canvas);
    owned.push_back(&progress->GetNode());
    owned.push_back(&error->GetNode());

    Wire();
    // Sizes are known before the first screen comes in (it may draw into its plots at once).
    runtime.Layout();

    Node& navigator = canvas.Add<Node>("Slideshow");
    owned.push_back(&navigator);
    slideshow = &navigator.AddComponent<Slideshow>(*welcomeScreen, *error);
    slideshow->rollSpeed = settings.rollSpeed;
}

Scene::~Scene() {
    // A computation still running uses the measurement and the account service, which go with the
    // scene.
    if (progress && progress->Task()) {
        progress->Task()->Wait();
    }
    // The scene's nodes go with it, at once: their handlers refer to the scene.
    for (Node* node : owned) {
        node->Destroy();
    }
    runtime.Canvas().RemoveDestroyed();
    if (tracer && Tracer::IsTracing()) {
        tracer->OnDisable();
    }
}

void Scene::ShowLicenses(Slide& from) {
    licensesScreen->previousScreen = &from;
    slideshow->NextSlide(licensesScreen);
}

void Scene::Wire() {
    WelcomeScreen& welcome = *welcomeScreen;
    welcome.title->text = settings.welcomeTitle;
    welcome.subtitle->text = settings.welcomeSubtitle;

    // The screens the welcome screen opens; those of later issues are still missing.
    welcome.gettingStartedScreen = Screen("GettingStartedScreen");
    welcome.loginScreen = Screen("LoginScreen");
    welcome.selectLayoutScreen = Screen("SelectLayoutScreen");
    welcome.selectMicrophoneScreen = Screen("SelectMicrophoneScreen");
    welcome.userHandlingScreen = Screen("UserHandlingScreen");
    welcome.rtaScreen = Screen("RTAScreen");
    welcome.loadMeasurementScreen = Screen("LoadMeasurementScreen");

    welcome.newMeasurement->onClick.Add([&welcome] { welcome.OnNext(); });
    welcome.loadMeasurement->onClick.Add([&welcome] { welcome.OnLoadMeasurement(); });
    welcome.account->onClick.Add([&welcome] { welcome.OnChangePassword(); });
    welcome.analyzer->onClick.Add([&welcome] { welcome.OpenRTAScreen(); });
    welcome.microphoneCheck->onClick.Add([&welcome] { welcome.OpenSelectMicrophoneScreen(true); });
    welcome.settings->onClick.Add([this] { slideshow->NextSlide(settingsScreen); });
    welcome.quit->onClick.Add([this] { slideshow->OnClose(); });
    WireMeasurement();

    // No dead buttons: a choice shows only when the screens it leads through exist.
    // Without a sign-in screen the scene's own account opens the gate (WireMeasurement).
    bool gate = (welcome.loginScreen || computationAccount->HasAccount()) && welcome.login;
    welcome.newMeasurement->SetActive(gate && welcome.gettingStartedScreen);
    welcome.loadMeasurement->SetActive(gate && welcome.loadMeasurementScreen);
    welcome.account->SetActive(gate && welcome.userHandlingScreen);
    welcome.analyzer->SetActive(welcome.rtaScreen && welcome.openRta);
    welcome.microphoneCheck->SetActive(welcome.selectMicrophoneScreen != nullptr);
    welcome.settings->SetActive(settingsScreen != nullptr);
    welcome.ArrangeButtons();

    // Eight quick presses on the version switch the execution trace on (for a problem report).
    welcome.versionButton->AddComponent<Helpers::HiddenAction>([this] {
        if (Tracer::IsTracing()) {
            return;
        }
        if (tracer->OnEnable()) {
            std::optional<std::filesystem::path> file = Tracer::CurrentFile();
            slideshow->Error("The execution trace is on. It is written to " + (file ? file->string() : std::string()) +
                             " until the application ends.");
        }
    });

    // The getting-started page leads on to the layout selection (a later screen); until it exists
    // it has no Continue.
    gettingStartedScreen->previousScreen = welcomeScreen;
    gettingStartedScreen->nextScreen = Screen("SelectLayoutScreen");
    if (!gettingStartedScreen->nextScreen) {
        // Until the layout and microphone screens exist, the measurement takes the layout and the
        // microphone from their preferences.
        gettingStartedScreen->nextScreen = measurementScreen;
    }
    gettingStartedScreen->continueButton->SetActive(gettingStartedScreen->nextScreen != nullptr);
    gettingStartedScreen->SetVideo(nullptr);

    settingsScreen->previousScreen = welcomeScreen;
    settingsScreen->licenses->onClick.Add([this] { ShowLicenses(*settingsScreen); });

    licensesScreen->previousScreen = settingsScreen;
    licensesScreen->preparedText = LicenseTexts::All();
    singleFileResult->previousScreen = Screen("ResultsScreen");
}

void Scene::WireMeasurement() {
    WelcomeScreen& welcome = *welcomeScreen;
    RTAScreen& rta = *rtaScreen;
    rta.usesMicrophone = true;
    rta.previousScreen = welcomeScreen;
    welcome.openRta = [this](Slide* from) { rtaScreen->Open(from ? *from : *welcomeScreen); };

    MeasurementScreen& measurement = *measurementScreen;
    measurement.usesMicrophone = true;
    measurement.progress = progress;
    measurement.resultsScreen = Screen("ResultsScreen");
    measurement.previousScreen = Screen("SelectMicrophoneScreen");
    if (!measurement.previousScreen) {
        measurement.previousScreen = gettingStartedScreen;
    }
    if (!Screen("LoginScreen")) {
        // No sign-in screens yet: the room curves are computed with the scene's account (the
        // embedded service's throwaway one unless a service is configured), and a new measurement
        // needs no sign-in first when there is such an account.
        measurement.account = [this] {
            return MeasurementScreen::Account{computationAccount->Name(), computationAccount->Password()};
        };
        measurement.prepareService = [this] { return computationAccount->SignIn(); };
        if (computationAccount->HasAccount()) {
            welcome.login = [this](Slide*, Slide* next) {
                // What the microphone screen does before a new measurement: the layout is read anew.
                if (next == gettingStartedScreen) {
                    measurementScreen->channels.reset();
                }
                slideshow->NextSlide(next);
            };
        }
    }
}

Slide* Scene::Screen(std::string_view className) const {
    for (const auto& [name, screen] : screens) {
        if (name == className) {
            return screen;
        }
    }
    return nullptr;
}

std::vector<std::string> Scene::ScreenNames() const {
    std::vector<std::string> names;
    for (const auto& entry : screens) {
        names.push_back(entry.first);
    }
    return names;
}

void Scene::ShowForScreenshot(Slide& screen) {
    screen.PrepareDemonstration();
    if (slideshow->CurrentSlide() != &screen) {
        slideshow->NextSlide(&screen);
    }
    // At rest at once: the picture shows the screen, not the slide.
    screen.GetNode().localPosition = {0, 0};
    if (Node* out = slideshow->SlidingOut()) {
        out->SetActive(false);
    }
}

} // namespace Lanternfig::UI
