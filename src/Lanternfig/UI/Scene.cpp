#include "Lanternfig/UI/Scene.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/AccountService.h"
#include "Lanternfig/UI/ChangePasswordScreen.h"
#include "Lanternfig/UI/CustomLayoutScreen.h"
#include "Lanternfig/UI/ComputationAccount.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/GenericExportScreen.h"
#include "Lanternfig/UI/Helpers/FileDialogPoller.h"
#include "Lanternfig/UI/IMicrophoneInput.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/MassivelyMultichannelScreen.h"
#include "Lanternfig/UI/SelectLayoutScreen.h"
#include "Lanternfig/UI/SelectMicrophoneScreen.h"
#include "Lanternfig/UI/Subscreens/FileBrowserDialog.h"
#include "Lanternfig/UI/Subscreens/FileBrowserScreen.h"
#include "Lanternfig/UI/UmikCalibrationScreen.h"
#include "Lanternfig/UI/UserHandlingScreen.h"
#include "Lanternfig/UMIK.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/Helpers/ServicePoller.h"
#include "Lanternfig/UI/LoadMeasurementScreen.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Lanternfig/UI/SaveMeasurementScreen.h"
#include "Lanternfig/UI/SharePanel.h"
#include "Lanternfig/UI/Helpers/HiddenAction.h"
#include "Platform/UI/InputField.h"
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
#include "Platform/DesktopShareService.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"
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
    // Picked files reach the screens from the dialog's Poll.
    sceneNode.AddComponent<Helpers::FileDialogPoller>();

    // The account service: the scene's address, else the preference's, else the embedded one.
    std::string serviceAddress = settings.serviceBaseAddress;
    if (serviceAddress.empty()) {
        serviceAddress = Platform::Services::Preferences()->GetString(AccountService::preferenceKey, "");
    }
    accountService = std::make_unique<AccountService>(serviceAddress);
    UMIK::SetDownloadHost(settings.calibrationDownloadHost);

    // Every screen, in the order of the flow.
    welcomeScreen = &AddScreen<WelcomeScreen>("WelcomeScreen");
    gettingStartedScreen = &AddScreen<GettingStartedScreen>("GettingStartedScreen");
    settingsScreen = &AddScreen<SettingsScreen>("SettingsScreen");
    licensesScreen = &AddScreen<LongTextScreen>("LongTextScreen", "Licenses");
    singleFileResult = &AddScreen<LongTextScreen>("SingleFileResult", "Result");
    resultsScreen = &AddScreen<ResultsScreen>("ResultsScreen");
    genericExportScreen = &AddScreen<GenericExportScreen>("GenericExportScreen");
    saveMeasurementScreen = &AddScreen<SaveMeasurementScreen>("SaveMeasurementScreen");
    loadMeasurementScreen = &AddScreen<LoadMeasurementScreen>("LoadMeasurementScreen");
    howToScreen = &AddScreen<GettingStartedScreen>("HowToScreen");
    loginScreen = &AddScreen<LoginScreen>("LoginScreen");
    userHandlingScreen = &AddScreen<UserHandlingScreen>("UserHandlingScreen");
    changePasswordScreen = &AddScreen<ChangePasswordScreen>("ChangePasswordScreen");
    selectLayoutScreen = &AddScreen<SelectLayoutScreen>("SelectLayoutScreen");
    customLayoutScreen = &AddScreen<CustomLayoutScreen>("CustomLayoutScreen");
    massivelyMultichannelScreen = &AddScreen<MassivelyMultichannelScreen>("MassivelyMultichannelScreen");
    selectMicrophoneScreen = &AddScreen<SelectMicrophoneScreen>("SelectMicrophoneScreen");
    umikCalibrationScreen = &AddScreen<UmikCalibrationScreen>("UmikCalibrationScreen");
    fileBrowserScreen = &AddScreen<Subscreens::FileBrowserScreen>("FileBrowserScreen");
    rtaScreen = &AddScreen<RTAScreen>("RTAScreen");
    measurementScreen = &AddScreen<MeasurementScreen>("MeasurementScreen");
    computationAccount =
        std::make_unique<ComputationAccount>(settings.serviceBaseAddress, settings.serviceUser, settings.servicePassword);

    // Above the screens: the share panel, the progress panel, then the message dialog.
    sharePanel = &SharePanel::Create(canvas);
    progress = &ProgressPanel::Create(canvas);
    error = &ErrorDialog::Create(canvas);
    owned.push_back(&sharePanel->GetNode());
    owned.push_back(&progress->GetNode());
    owned.push_back(&error->GetNode());
    // The answers of the file dialog and the share panel's actions arrive on the frame loop.
    sharePanel->Attach(std::dynamic_pointer_cast<Platform::DesktopShareService>(Platform::Services::ShareService()));
    sceneNode.AddComponent<Helpers::ServicePoller>([this] { return sharePanel->Service(); });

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

    // The sign-in gate and the microphone check. An account named in the scene settings (a
    // scripted session, the tests) is signed in already: its gate opens directly.
    if (settings.localAccount) {
        welcome.login = [this](Slide*, Slide* next) { slideshow->NextSlide(next); };
    } else {
        welcome.login = [this](Slide* previous, Slide* next) { loginScreen->Login(previous, next); };
    }
    welcome.setMicCheckOnly = [this](bool micCheckOnly) { selectMicrophoneScreen->micCheckOnly = micCheckOnly; };
    WireAccountsAndLayouts();
    WireMeasurement();

    // No dead buttons: a choice shows only when the screens it leads through exist.
    // Without a sign-in screen's account, the scene's own opens the gate (WireMeasurement).
    bool gate = (welcome.loginScreen || settings.localAccount || OwnComputationAccount()) && welcome.login;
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

    WireResults();
}

void Scene::WireResults() {
    // The measurement screen holds the measurement once it exists; until then the results come
    // from a loaded file.
    if (!measurement) {
        measurement = measurementScreen;
    }
    if (!measurement) {
        // The account the room curves are computed with: the one the scene names, else the one
        // signed in on the sign-in screen (the gate before the load screen).
        loadedMeasurement = std::make_unique<LoadedMeasurement>(
            *progress, *resultsScreen, [this]() -> std::optional<ServiceAccount> {
                if (settings.localAccount) {
                    return settings.localAccount;
                }
                if (loginScreen && loginScreen->loggedIn) {
                    return ServiceAccount{loginScreen->username->Text(), loginScreen->password->Text()};
                }
                return std::nullopt;
            });
        measurement = loadedMeasurement.get();
    }

    ResultsScreen& results = *resultsScreen;
    results.measurementScreen = measurement;
    results.saveMeasurementScreen = saveMeasurementScreen;
    results.genericExportScreen = genericExportScreen;
    results.howToScreen = howToScreen;
    results.singleFileResult = singleFileResult;
    results.progress = progress;
    // The analyser with the room curve as reference comes with the analyser screen.
    results.rtaScreen = Screen("RTAScreen");
    results.previousScreen = welcomeScreen;

    genericExportScreen->previousScreen = resultsScreen;
    genericExportScreen->resultsScreen = resultsScreen;

    saveMeasurementScreen->previousScreen = resultsScreen;
    saveMeasurementScreen->resultsScreen = resultsScreen;
    saveMeasurementScreen->measurementScreen = measurement;

    loadMeasurementScreen->previousScreen = welcomeScreen;
    loadMeasurementScreen->resultsScreen = resultsScreen;
    loadMeasurementScreen->measurementScreen = measurement;

    // The how-to page: the steps of a measurement, back to the results.
    howToScreen->previousScreen = resultsScreen;
    howToScreen->nextScreen = nullptr;
    howToScreen->continueButton->SetActive(false);
    howToScreen->SetVideo(nullptr);
    if (auto* title = howToScreen->GetNode().FindAs<TextLabel>("Column/Header/Title")) {
        title->text = "How To";
    }
}

void Scene::WireAccountsAndLayouts() {
    LoginScreen& login = *loginScreen;
    login.licenses = licensesScreen;
    login.timeoutSeconds = settings.loginTimeoutSeconds;
    login.service = accountService.get();
    login.progressor = progress;
    login.Connect();

    userHandlingScreen->previousScreen = welcomeScreen;
    userHandlingScreen->loginScreen = loginScreen;
    userHandlingScreen->changePasswordScreen = changePasswordScreen;
    userHandlingScreen->licensesScreen = licensesScreen;
    changePasswordScreen->previousScreen = userHandlingScreen;
    changePasswordScreen->loginScreen = loginScreen;
    changePasswordScreen->progressor = progress;

    // The layouts: after the getting-started page, on to the microphone.
    selectLayoutScreen->previousScreen = gettingStartedScreen;
    selectLayoutScreen->customLayoutScreen = customLayoutScreen;
    selectLayoutScreen->massivelyMultichannelScreen = massivelyMultichannelScreen;
    selectLayoutScreen->loginScreen = loginScreen;
    selectLayoutScreen->selectMicrophoneScreen = selectMicrophoneScreen;
    customLayoutScreen->previousScreen = selectLayoutScreen;
    customLayoutScreen->loginScreen = loginScreen;
    customLayoutScreen->selectMicrophoneScreen = selectMicrophoneScreen;
    massivelyMultichannelScreen->previousScreen = selectLayoutScreen;
    massivelyMultichannelScreen->nextScreen = selectMicrophoneScreen;

    // The microphone: the check from the welcome screen goes back there.
    SelectMicrophoneScreen& microphone = *selectMicrophoneScreen;
    microphone.previousScreen = welcomeScreen;
    microphone.usesMicrophone = true;
    microphone.umikCalibrationScreen = umikCalibrationScreen;
    microphone.selectLayoutScreen = selectLayoutScreen;
    microphone.measurementScreen = Screen("MeasurementScreen");
    microphone.reader = settings.microphoneInput.get();
    microphone.defaultDevice = settings.defaultMicrophone;
    umikCalibrationScreen->previousScreen = selectMicrophoneScreen;
    umikCalibrationScreen->progressor = progress;
}

std::shared_ptr<Platform::IFileDialog> Scene::FileBrowser() const {
    return fileBrowserScreen->Dialog();
}

void Scene::WireMeasurement() {
    WelcomeScreen& welcome = *welcomeScreen;
    RTAScreen& rta = *rtaScreen;
    rta.usesMicrophone = true;
    rta.defaultDevice = settings.defaultMicrophone;
    measurementScreen->defaultDevice = settings.defaultMicrophone;
    rta.previousScreen = welcomeScreen;
    welcome.openRta = [this](Slide* from) { rtaScreen->Open(from ? *from : *welcomeScreen); };

    MeasurementScreen& measurement = *measurementScreen;
    measurement.usesMicrophone = true;
    measurement.progress = progress;
    measurement.resultsScreen = Screen("ResultsScreen");
    // A new measurement is not the file the results screen may still show as saved (its Delete
    // would remove that file).
    measurement.clearSaveFilePath = [this] {
        if (resultsScreen) {
            resultsScreen->SetSaveFilePath(std::nullopt);
        }
    };
    measurement.previousScreen = Screen("SelectMicrophoneScreen");
    if (!measurement.previousScreen) {
        measurement.previousScreen = gettingStartedScreen;
    }
    // Before a new measurement the microphone screen has the layout read anew.
    selectMicrophoneScreen->clearMeasurement = [this] { measurementScreen->channels.reset(); };
    if (OwnComputationAccount()) {
        // A scripted session's or a test's own account: the room curves are computed with it (the
        // embedded service's throwaway one unless a service is configured), and a new measurement
        // needs no sign-in first.
        measurement.account = [this] {
            return MeasurementScreen::Account{computationAccount->Name(), computationAccount->Password()};
        };
        measurement.prepareService = [this] { return computationAccount->SignIn(); };
        welcome.login = [this](Slide*, Slide* next) {
            // What the microphone screen does before a new measurement: the layout is read anew.
            if (next == gettingStartedScreen) {
                measurementScreen->channels.reset();
            }
            slideshow->NextSlide(next);
        };
        loginScreen->loggedIn = true;
    } else if (settings.localAccount) {
        measurement.account = [this] {
            return MeasurementScreen::Account{settings.localAccount->name, settings.localAccount->password};
        };
        measurement.prepareService = [] { return UserHandlingResult::Ok; };
        loginScreen->loggedIn = true;
    } else {
        // The account signed in on the sign-in screen, the gate before every measurement.
        measurement.account = [this] {
            return MeasurementScreen::Account{loginScreen->username->Text(), loginScreen->password->Text()};
        };
        measurement.prepareService = [this] {
            return loginScreen->PrepareService() ? UserHandlingResult::Ok : UserHandlingResult::ConnectionError;
        };
    }
}

bool Scene::OwnComputationAccount() const {
    return settings.computeWithOwnAccount || !settings.serviceUser.empty();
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

std::vector<std::string> Scene::PanelNames() const {
    return {"SharePanel"};
}

bool Scene::ShowPanelForScreenshot(std::string_view name) {
    if (name != "SharePanel") {
        return false;
    }
    ShowForScreenshot(*resultsScreen);
    error->Hide();
    sharePanel->PrepareDemonstration();
    return true;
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
