#pragma once
// What the tests of the account, layout and microphone screens share: the whole scene on the
// headless backend with its own data folder, preference store and credential store, and small
// helpers to wait for requests, read the dialog and navigate as a user does.
#include "UITestSupport.h"

#include "Lanternfig/UI/ErrorDialog.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Scene.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Platform/MemorySecureStore.h"
#include "Platform/ScriptedFileDialog.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/TextLabel.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace UITest {

// One run of the application: a backend and the scene on it. Several runs may share the stores
// (the next start of the application).
struct AppRun {
    explicit AppRun(Lanternfig::UI::SceneSettings settings = {}) : scene(app.GetRuntime(), std::move(settings)) {
        app.Step();
    }

    Platform::Headless::HeadlessBackend app;
    Lanternfig::UI::Scene scene;

    Lanternfig::UI::Slide* Current() const { return scene.GetSlideshow().CurrentSlide(); }
    std::string CurrentName() const { return Current() ? Current()->ScreenName() : std::string(); }
    bool DialogShowing() const { return scene.GetErrorDialog().IsShowing(); }
    std::string DialogText() const { return scene.GetErrorDialog().message->text; }
    // Closes the message dialog with its OK button.
    void CloseDialog() {
        app.Click("ErrorDialog/Box/OK/OKButton");
        app.Step();
    }
    // Frames until the slide has settled.
    void Settle() { app.RunFor(1.0); }
    // Frames until `done` holds or `seconds` of wall-clock time have passed (requests to a
    // service take real time); whether it holds.
    bool RunUntil(const std::function<bool()>& done, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            app.Step();
        }
        return true;
    }
    // Until the progress panel's request has finished and its outcome was handled.
    bool FinishRequest(double seconds = 20) {
        bool finished = RunUntil([this] { return !scene.GetProgressPanel().IsBusy(); }, seconds);
        app.Steps(2);
        return finished;
    }
    // Clicks a text field and types into it (replacing what it held).
    void TypeInto(const std::string& path, const std::string& text) {
        app.Click(path);
        app.Step();
        app.FindAs<Platform::UI::InputField>(path).SetText("");
        app.Type(text);
        app.Step();
    }
};

// The stores every run of one test shares: preferences, a credential store that keeps secrets
// (as a desktop keyring does), a file dialog that answers what the test queues, a data folder.
class Stores {
public:
    explicit Stores(bool keyringWorks = true)
        : secrets(std::make_shared<Platform::MemorySecureStore>(keyringWorks)),
          dialog(std::make_shared<Platform::ScriptedFileDialog>()) {
        Platform::Services::SetSecureStore(secrets);
        Platform::Services::SetFileDialog(dialog);
    }
    ~Stores() {
        Platform::Services::SetSecureStore(nullptr);
        Platform::Services::SetFileDialog(nullptr);
    }
    Isolation isolation;
    std::shared_ptr<Platform::MemorySecureStore> secrets;
    std::shared_ptr<Platform::ScriptedFileDialog> dialog;
};

} // namespace UITest
