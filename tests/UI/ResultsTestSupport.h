#pragma once
// What the results, export and persistence screen tests share: the room-curve service running
// inside the test process (started once, as the application runs its own), measurement files of
// the simulated room, and steps of the flow (wait for the progress panel, answer the dialog,
// choose an export target by name).
#include "UITestSupport.h"

#include "Lanternfig/MeasurementFile.h"
#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/ResultsScreen.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UserHandling.h"
#include "Platform/IShareService.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/UI/Dropdown.h"
#include "Support/SimulatedGenerators.h"
#include "lanternfig-service/LocalService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace UITest {

// The service for the whole test program; the account exists after the first call.
inline Lanternfig::UI::ServiceAccount LocalAccount() {
    static TestSupport::TempDir folder;
    static std::unique_ptr<Lanternfig::Service::LocalService> service;
    static Lanternfig::UI::ServiceAccount account{"screens@localhost", "a password of the tests"};
    if (!service) {
        service = std::make_unique<Lanternfig::Service::LocalService>(folder.path());
        Lanternfig::UserHandling::SetUserHandlingPath(service->BaseAddress());
        Lanternfig::UserHandling::WaitForFallbackProbe();
        if (Lanternfig::UserHandling::CheckCredentials(account.name, account.password) != Lanternfig::UserHandlingResult::Ok) {
            throw std::runtime_error("the local service refused the test account");
        }
    }
    return account;
}

inline Lanternfig::UI::SceneSettings WithLocalAccount() {
    Lanternfig::UI::SceneSettings settings;
    settings.localAccount = LocalAccount();
    return settings;
}

// A measurement of the simulated room as the measurement screen would have saved it.
inline std::vector<Lanternfig::TargetCurveGenerator> Simulated(const char* layout, bool calibrated, std::uint64_t seed = 3) {
    std::vector<Lanternfig::TargetCurveGenerator> curves =
        TestSupport::SimulatedGenerators(TestSupport::LayoutChannels(layout), seed);
    for (auto& curve : curves) {
        curve.SetCalibrated(calibrated);
    }
    return curves;
}

inline void WriteMeasurement(const std::filesystem::path& file, const char* layout = "Stereo", bool calibrated = true,
                             std::uint64_t seed = 3) {
    Lanternfig::MeasurementFile::Save(Simulated(layout, calibrated, seed), file);
}

// Frames until the progress panel's work and follow-up are done (at most `seconds`).
// A scene signed in to the test's own account service, with a scripted file dialog and the share
// service the fixture gives (ShareService, asked once in SetUp), made afresh for every test; the
// platform services go back to none afterwards.
struct ResultsSceneTest : ::testing::Test {
    Isolation isolation;
    std::shared_ptr<Platform::ScriptedFileDialog> dialog = std::make_shared<Platform::ScriptedFileDialog>();
    std::unique_ptr<Platform::Headless::HeadlessBackend> app;
    std::unique_ptr<Lanternfig::UI::Scene> scene;

    virtual std::shared_ptr<Platform::IShareService> ShareService() = 0;

    void SetUp() override {
        Platform::Services::SetShareService(ShareService());
        Platform::Services::SetFileDialog(dialog);
        app = std::make_unique<Platform::Headless::HeadlessBackend>();
        scene = std::make_unique<Lanternfig::UI::Scene>(app->GetRuntime(), WithLocalAccount());
        app->Step();
    }
    void TearDown() override {
        scene.reset();
        app.reset();
        Platform::Services::SetShareService(nullptr);
        Platform::Services::SetFileDialog(nullptr);
    }
};

inline void WaitForProgress(Platform::Headless::HeadlessBackend& app, Lanternfig::UI::Scene& scene, double seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    app.Step();
    while (scene.GetProgressPanel().IsBusy()) {
        if (std::chrono::steady_clock::now() > until) {
            throw std::runtime_error("the progress panel is still busy");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        app.Step();
    }
    app.Step();
}

// Enough frames for a slide to come to rest.
inline void Settle(Platform::Headless::HeadlessBackend& app) {
    app.RunFor(1.5, 1.0f / 60);
}

inline bool DialogShows(Lanternfig::UI::Scene& scene) {
    return scene.GetErrorDialog().IsShowing();
}
inline std::string DialogText(Lanternfig::UI::Scene& scene) {
    return scene.GetErrorDialog().message->text;
}

// The position of a target in the results screen's list; throws when it is not offered.
inline int TargetIndex(const Lanternfig::UI::ResultsScreen& results, const std::string& name) {
    const auto& targets = results.Devices()->Targets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].first == name) {
            return static_cast<int>(i);
        }
    }
    throw std::invalid_argument("the target " + name + " is not offered");
}

inline bool Offers(const Lanternfig::UI::ResultsScreen& results, const std::string& name) {
    for (const auto& entry : results.Devices()->Targets()) {
        if (entry.first == name) {
            return true;
        }
    }
    return false;
}

} // namespace UITest
