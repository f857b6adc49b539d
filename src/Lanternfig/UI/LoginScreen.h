#pragma once
// The sign-in gate. The welcome screen and the layout screens send the user through it with
// Login(previous, next): while signed out it shows itself (going back leads to `previous`) and a
// successful sign-in goes on to `next`; once signed in, every later Login goes straight to `next`
// for the rest of the run. It also requests the password-reset e-mail and can remember the e-mail
// address (a preference) and the password (the secure credential store). Where the credential
// store cannot keep a password until the next start, the screen says so once per run, under the
// remember switch. Its two fields also give the name and password that the measurement sends with
// every room-curve computation.
//
// Requests run on the progress panel; their outcome is picked up by the next frame.
//
// Node paths: "LoginScreen//Email", "//Password", "//Remember" (the switch), "//RememberNote",
// "//SignIn", "//ForgotPassword", "//Licenses", "//Back".
#include "Lanternfig/UI/PendingValue.h"
#include "Lanternfig/UI/TabNavigableSlide.h"
#include "Lanternfig/UserHandlingResult.h"

#include <atomic>
#include <string>

namespace Platform::UI {
class Button;
class InputField;
class TextLabel;
class Toggle;
} // namespace Platform::UI

namespace Lanternfig::UI {

class AccountService;
class ProgressPanel;

class LoginScreen : public TabNavigableSlide {
public:
    explicit LoginScreen(Platform::UI::Node& node);

    // Scene settings.
    Slide* licenses = nullptr;
    int timeoutSeconds = 20;
    // A fixed service base address; empty: `service` says where the requests go.
    std::string userHandlingPath;
    AccountService* service = nullptr;
    ProgressPanel* progressor = nullptr;

    Platform::UI::InputField* username;
    Platform::UI::InputField* password;
    Platform::UI::Toggle* rememberLogin;
    Platform::UI::TextLabel* rememberNote;
    Platform::UI::TextLabel* intro;
    Platform::UI::Button* signIn;
    Platform::UI::Button* forgotPassword;
    Platform::UI::Button* licensesButton;
    Platform::UI::Button* back;

    // A sign-in succeeded in this run (and no sign-out since).
    bool loggedIn = false;
    // A password-reset request is pending (set by its task).
    std::atomic<bool> emailSent{false};
    // Where a successful sign-in leads.
    Slide* next = nullptr;

    // What creating the screen does in the scene: the request time-out, and the base address when
    // the scene names one (which starts the fallback probe at once).
    void Connect();

    void Login(Slide* previous, Slide* next);
    void OnLogin();
    void OnForgotPassword();
    void OnLicenses();
    // Signs out: the password field is emptied, the e-mail address stays.
    void Logout();
    // Makes the service base address ready for a request; false when the service cannot be
    // reached at all. Safe from a request task.
    bool PrepareService();

    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;

    // The outcome of the request in flight, handed over to the next frame.
    PendingValue<UserHandlingResult> result;

private:
    void HandleResult(UserHandlingResult outcome);
    bool noteShown = false;
};

} // namespace Lanternfig::UI
