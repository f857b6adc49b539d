// The sign-in gate, the account page and the password change, through the headless backend and
// the account service the application runs inside itself (a real one, on the loopback interface,
// with its database in the test's data folder): wrong password, empty fields, the remembered
// address and password on the next run, the note where no keyring keeps passwords, a password
// change that signs out, and a remote service named by the preference.
#include "SceneTestSupport.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/UI/AccountService.h"
#include "Lanternfig/UI/GettingStartedScreen.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/UserHandlingScreen.h"
#include "Lanternfig/UI/WelcomeScreen.h"
#include "Lanternfig/UserHandling.h"
#include "Platform/UI/Toggle.h"
#include "Support/LoopbackServers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace Lanternfig::UI;
using Platform::Key;
using Platform::UI::InputField;
using Platform::UI::Toggle;
using UITest::AppRun;

constexpr const char* email = "alex@example.com";
// The embedded service makes the account at the first sign-in with this password, so a different
// one is wrong from then on.
constexpr const char* secret = "correct horse";

// The stores belong to the fixture and outlive the AppRun objects in a test's body. A second run
// in the same test therefore finds the preferences and secrets the first one left, which is how
// the tests imitate a restart.
struct AccountTest : ::testing::Test {
    UITest::Stores stores;

    // The three accessors look the control up on each call, by its path in the given run, so a
    // test with two runs names the one it means.
    InputField& Email(AppRun& run) { return run.app.FindAs<InputField>("LoginScreen//Email"); }
    InputField& Password(AppRun& run) { return run.app.FindAs<InputField>("LoginScreen//Password"); }
    Toggle& Remember(AppRun& run) { return run.app.FindAs<Toggle>("LoginScreen//Remember"); }

    // New Measurement on the welcome screen: the gate in front of the getting-started page.
    void StartNewMeasurement(AppRun& run) {
        run.app.Click("WelcomeScreen//NewMeasurement");
        run.app.Step();
        run.Settle();
    }
    // Fits attempts that send a request: with an empty field none starts and the wait for it
    // fails. Success is not checked, since some tests expect a refusal. A failed ASSERT leaves
    // just this helper, so callers check the screen or the dialog themselves. The typed text
    // replaces what the fields held, which lets a test sign in again over a remembered address.
    void SignIn(AppRun& run, const std::string& name, const std::string& password) {
        run.TypeInto("LoginScreen//Email", name);
        run.TypeInto("LoginScreen//Password", password);
        run.app.Click("LoginScreen//SignIn");
        run.app.Step();
        ASSERT_TRUE(run.FinishRequest());
        run.Settle();
    }
};

TEST_F(AccountTest, TheGateShowsTheSignInOnceAndThenLetsThrough) {
    AppRun run;
    StartNewMeasurement(run);
    ASSERT_EQ(run.CurrentName(), "LoginScreen");
    // The gate records the screen it was opened from.
    EXPECT_EQ(run.scene.loginScreen->previousScreen, run.scene.welcomeScreen);
    // First start: remembering is on and both fields are empty.
    EXPECT_TRUE(Remember(run).IsOn());
    EXPECT_EQ(Email(run).Text(), "");
    EXPECT_EQ(Password(run).Text(), "");

    SignIn(run, email, secret);
    EXPECT_FALSE(run.DialogShowing()) << run.DialogText();
    EXPECT_EQ(run.CurrentName(), "GettingStartedScreen");
    EXPECT_TRUE(run.scene.loginScreen->loggedIn);

    // Back at the welcome screen, the next gate goes straight through.
    run.scene.GetSlideshow().NextSlide(run.scene.welcomeScreen, true);
    run.Settle();
    run.app.Click("WelcomeScreen//Account");
    run.app.Step();
    // Checked before Settle: the account page is already current after the step that handled the
    // click, with no sign-in screen in between.
    EXPECT_EQ(run.CurrentName(), "UserHandlingScreen");
    run.Settle();
    EXPECT_EQ(run.app.FindAs<Platform::UI::TextLabel>("UserHandlingScreen//SignedInAs").text, email);
}

// Covers two kinds of refusal. Missing input is caught in the screen, without a request, while a
// wrong password is known to the service and comes back as its answer. The second kind needs an
// account to exist first, hence the successful sign-in in the middle.
TEST_F(AccountTest, EmptyFieldsAndAWrongPasswordAreRefusedWithTheirTexts) {
    AppRun run;
    StartNewMeasurement(run);
    // Nothing typed: no request at all.
    run.app.Click("LoginScreen//SignIn");
    run.app.Step();
    EXPECT_FALSE(run.scene.GetProgressPanel().IsBusy());
    ASSERT_TRUE(run.DialogShowing());
    EXPECT_EQ(run.DialogText(), "Please fill both the email and the password fields.");
    run.CloseDialog();
    // With the address filled in and the password still empty, the same text must appear: one
    // missing field is enough.
    run.TypeInto("LoginScreen//Email", email);
    run.app.Click("LoginScreen//SignIn");
    run.app.Step();
    EXPECT_EQ(run.DialogText(), "Please fill both the email and the password fields.");
    run.CloseDialog();

    // The first sign-in makes the local account; another password is then wrong.
    SignIn(run, email, secret);
    ASSERT_EQ(run.CurrentName(), "GettingStartedScreen");
    // Logout is called directly on the screen object here, so the test itself moves the slideshow
    // back to the welcome screen before it tries the gate again.
    run.scene.loginScreen->Logout();
    run.scene.GetSlideshow().NextSlide(run.scene.welcomeScreen, true);
    run.Settle();
    StartNewMeasurement(run);
    ASSERT_EQ(run.CurrentName(), "LoginScreen");
    // The address stays after signing out; the password does not.
    EXPECT_EQ(Email(run).Text(), email);
    SignIn(run, email, "battery staple");
    ASSERT_TRUE(run.DialogShowing());
    EXPECT_EQ(run.DialogText(), "The password you entered is invalid.");
    EXPECT_EQ(run.CurrentName(), "LoginScreen");
    EXPECT_FALSE(run.scene.loginScreen->loggedIn);
    // The fields keep what was typed.
    EXPECT_EQ(Email(run).Text(), email);
    EXPECT_EQ(Password(run).Text(), "battery staple");
}

// The whole sign-in by keyboard. With two fields the focus goes address, password, address,
// password over three Tab presses, so the last press is needed to get back to the password after
// the wrap was checked.
TEST_F(AccountTest, TabMovesBetweenTheFieldsAndEnterSignsIn) {
    AppRun run;
    StartNewMeasurement(run);
    auto& events = run.app.GetRuntime().EventSystem();
    EXPECT_EQ(events.CurrentSelected(), &Email(run)) << "typing starts in the empty address field";
    run.app.Type(email);
    run.app.Press(Key::Tab);
    run.app.Step();
    EXPECT_EQ(events.CurrentSelected(), &Password(run));
    run.app.Press(Key::Tab);
    run.app.Step();
    EXPECT_EQ(events.CurrentSelected(), &Email(run)) << "Tab on the last field wraps to the first";
    run.app.Press(Key::Tab);
    run.app.Step();
    run.app.Type(secret);
    run.app.Press(Key::Return);
    run.app.Step();
    ASSERT_TRUE(run.FinishRequest());
    run.Settle();
    EXPECT_EQ(run.CurrentName(), "GettingStartedScreen");
}

// The first Enter submits two empty fields and so opens the dialog. The second must be used up by
// the dialog: if it reached the sign-in as well, the empty fields would be refused again and a
// dialog would still be showing. The keypad's Enter is pressed the second time so that both keys
// are covered.
TEST_F(AccountTest, EnterWhileTheDialogIsOpenOnlyClosesIt) {
    AppRun run;
    StartNewMeasurement(run);
    run.app.Press(Key::Return);
    run.app.Step();
    ASSERT_TRUE(run.DialogShowing());
    run.app.Press(Key::KeypadEnter);
    run.app.Step();
    EXPECT_FALSE(run.DialogShowing());
    EXPECT_FALSE(run.scene.GetProgressPanel().IsBusy());
}

// The inner scope destroys the first run before the stores are examined and the second run starts,
// so what the second shows can come from the stores alone. Remembering is left at its default,
// which is on.
TEST_F(AccountTest, TheNextRunFillsInTheRememberedAddressAndPassword) {
    {
        AppRun first;
        StartNewMeasurement(first);
        SignIn(first, email, secret);
        ASSERT_EQ(first.CurrentName(), "GettingStartedScreen");
    }
    using Lanternfig::Consts::PlayerPrefConsts;
    EXPECT_EQ(Platform::Services::Preferences()->GetString(PlayerPrefConsts::username), email);
    EXPECT_EQ(stores.secrets->Read(PlayerPrefConsts::password), secret);
    EXPECT_FALSE(Platform::Services::Preferences()->HasKey(PlayerPrefConsts::password))
        << "the password never goes into the preference store";

    AppRun second;
    EXPECT_FALSE(second.scene.loginScreen->loggedIn) << "every run starts signed out";
    StartNewMeasurement(second);
    ASSERT_EQ(second.CurrentName(), "LoginScreen");
    EXPECT_EQ(Email(second).Text(), email);
    EXPECT_EQ(Password(second).Text(), secret);
    // The note is for stores that do not keep passwords; the fixture's store does, so it must stay
    // hidden.
    EXPECT_FALSE(second.app.IsShown("LoginScreen//RememberNote"));
    // Enter signs in with them at once.
    second.app.Press(Key::Return);
    second.app.Step();
    ASSERT_TRUE(second.FinishRequest());
    second.Settle();
    EXPECT_EQ(second.CurrentName(), "GettingStartedScreen");
}

TEST_F(AccountTest, WithRememberingOffNothingIsFilledInAndTheStoredPasswordGoes) {
    using Lanternfig::Consts::PlayerPrefConsts;
    // Put there first so that its removal can be seen: without an older password, an empty store
    // after the sign-in would prove nothing about deletion.
    stores.secrets->Store(PlayerPrefConsts::password, "an older password");
    {
        AppRun first;
        StartNewMeasurement(first);
        // The toggle starts on, so one click switches it off, and it must be off before signing
        // in, as the sign-in is what applies the choice.
        first.app.Click("LoginScreen//Remember");
        first.app.Step();
        ASSERT_FALSE(Remember(first).IsOn());
        SignIn(first, email, secret);
        ASSERT_EQ(first.CurrentName(), "GettingStartedScreen");
    }
    // The fallback of 1 makes a missing key fail the check: the 0 has to have been written.
    EXPECT_EQ(Platform::Services::Preferences()->GetInt(PlayerPrefConsts::rememberLogin, 1), 0);
    EXPECT_EQ(stores.secrets->Read(PlayerPrefConsts::password), std::nullopt);
    AppRun second;
    StartNewMeasurement(second);
    // The choice itself is kept for the next run, unlike the address and the password.
    EXPECT_FALSE(Remember(second).IsOn());
    EXPECT_EQ(Email(second).Text(), "");
    EXPECT_EQ(Password(second).Text(), "");
}

// Stands outside the fixture because it needs stores built with false, a secret store that does
// not keep passwords. The fixture's helpers are not available here, so the clicks and the typing
// are written out.
TEST(AccountWithoutKeyring, TheNoteShowsOnceAndOnlyTheAddressIsRemembered) {
    UITest::Stores stores(false);
    {
        AppRun first;
        first.app.Click("WelcomeScreen//NewMeasurement");
        first.app.Step();
        first.Settle();
        ASSERT_EQ(first.CurrentName(), "LoginScreen");
        EXPECT_TRUE(first.app.IsShown("LoginScreen//RememberNote"));
        first.TypeInto("LoginScreen//Email", email);
        first.TypeInto("LoginScreen//Password", secret);
        first.app.Click("LoginScreen//SignIn");
        first.app.Step();
        ASSERT_TRUE(first.FinishRequest());
        first.Settle();
        ASSERT_EQ(first.CurrentName(), "GettingStartedScreen");
        // Signed out and back: the note was said once in this run.
        first.scene.loginScreen->Logout();
        first.scene.GetSlideshow().NextSlide(first.scene.welcomeScreen, true);
        first.Settle();
        first.app.Click("WelcomeScreen//NewMeasurement");
        first.app.Step();
        first.Settle();
        ASSERT_EQ(first.CurrentName(), "LoginScreen");
        // This is still the same run, so the note stays hidden although the password is again not
        // kept. The second run below shows it once more, so having been shown is not remembered
        // between runs.
        EXPECT_FALSE(first.app.IsShown("LoginScreen//RememberNote"));
    }
    // The next start: a store that remembers nothing has nothing (a fresh process's keyring-less
    // store), but the address, a plain preference, is there.
    Platform::Services::SetSecureStore(std::make_shared<Platform::MemorySecureStore>(false));
    AppRun second;
    second.app.Click("WelcomeScreen//NewMeasurement");
    second.app.Step();
    second.Settle();
    EXPECT_EQ(second.app.FindAs<InputField>("LoginScreen//Email").Text(), email);
    EXPECT_EQ(second.app.FindAs<InputField>("LoginScreen//Password").Text(), "");
    EXPECT_TRUE(second.app.IsShown("LoginScreen//RememberNote"));
}

// Three outcomes in order: no address, an address without an account, and an address with one. The
// sign-in between the last two creates the account, which is why the same request is answered
// differently the second time.
TEST_F(AccountTest, ForgottenPasswordNeedsAnAddressAndReportsTheOutcome) {
    AppRun run;
    StartNewMeasurement(run);
    run.app.Click("LoginScreen//ForgotPassword");
    run.app.Step();
    EXPECT_EQ(run.DialogText(), "Please fill the email field.");
    EXPECT_FALSE(run.scene.GetProgressPanel().IsBusy());
    run.CloseDialog();

    // No account yet for the address: the service says so, and a later sign-in proceeds.
    run.TypeInto("LoginScreen//Email", email);
    run.app.Click("LoginScreen//ForgotPassword");
    run.app.Step();
    ASSERT_TRUE(run.FinishRequest());
    ASSERT_TRUE(run.DialogShowing());
    EXPECT_EQ(run.DialogText(), "The email you entered does not exist.");
    run.CloseDialog();
    SignIn(run, email, secret);
    EXPECT_EQ(run.CurrentName(), "GettingStartedScreen");

    // With the account there, the reset mail goes out (into the local service's outbox).
    run.scene.loginScreen->Logout();
    run.scene.GetSlideshow().NextSlide(run.scene.welcomeScreen, true);
    run.Settle();
    StartNewMeasurement(run);
    // Nothing is typed this time: the address is still in its field after signing out, and the
    // reset needs no password.
    run.app.Click("LoginScreen//ForgotPassword");
    run.app.Step();
    ASSERT_TRUE(run.FinishRequest());
    EXPECT_EQ(run.DialogText(), "A password reset email has been sent to your mailbox.");
    EXPECT_EQ(run.CurrentName(), "LoginScreen");
    // A successful answer to the reset request must not count as a sign-in.
    EXPECT_FALSE(run.scene.loginScreen->loggedIn);
}

TEST_F(AccountTest, APasswordChangeSignsOutAndTheNewPasswordHolds) {
    using Lanternfig::Consts::PlayerPrefConsts;
    AppRun run;
    // Entering by the account button makes the gate lead to the account page after the sign-in,
    // where the password change starts.
    run.app.Click("WelcomeScreen//Account");
    run.app.Step();
    run.Settle();
    SignIn(run, email, secret);
    ASSERT_EQ(run.CurrentName(), "UserHandlingScreen");
    // Leaving the sign-in remembered the password.
    EXPECT_EQ(stores.secrets->Read(PlayerPrefConsts::password), secret);
    run.app.Click("UserHandlingScreen//ChangePassword");
    run.app.Step();
    run.Settle();
    ASSERT_EQ(run.CurrentName(), "ChangePasswordScreen");

    // One row of input for the three fields and the text the screen must answer with.
    struct Refusal {
        const char* old;
        const char* fresh;
        const char* again;
        const char* message;
    };
    // None of these rows may reach the service. The second leaves the repetition empty and must be
    // reported as a missing field, not as a mismatch, so the empty check comes first. The third
    // differs from its repetition by one capital letter, so the comparison is case-sensitive.
    const Refusal refusals[] = {
        {"", "", "", "Please fill all fields."},
        {secret, "new one", "", "Please fill all fields."},
        {secret, "new one", "New one", "The new passwords don't match."},
    };
    for (const Refusal& r : refusals) {
        run.TypeInto("ChangePasswordScreen//OldPassword", r.old);
        run.TypeInto("ChangePasswordScreen//NewPassword", r.fresh);
        run.TypeInto("ChangePasswordScreen//NewPasswordAgain", r.again);
        run.app.Click("ChangePasswordScreen//Change");
        run.app.Step();
        EXPECT_FALSE(run.scene.GetProgressPanel().IsBusy());
        EXPECT_EQ(run.DialogText(), r.message);
        run.CloseDialog();
    }
    // The service refuses a wrong old password; the screen stays.
    run.TypeInto("ChangePasswordScreen//OldPassword", "not it");
    run.TypeInto("ChangePasswordScreen//NewPassword", "new one");
    run.TypeInto("ChangePasswordScreen//NewPasswordAgain", "new one");
    run.app.Press(Key::Return);
    run.app.Step();
    ASSERT_TRUE(run.FinishRequest());
    EXPECT_EQ(run.DialogText(), "The password you entered is invalid.");
    EXPECT_EQ(run.CurrentName(), "ChangePasswordScreen");
    run.CloseDialog();

    // Just the old password is typed again: both new fields still hold "new one" from the refused
    // attempt, as a refusal does not clear them.
    run.TypeInto("ChangePasswordScreen//OldPassword", secret);
    run.app.Click("ChangePasswordScreen//Change");
    run.app.Step();
    ASSERT_TRUE(run.FinishRequest());
    run.Settle();
    EXPECT_FALSE(run.DialogShowing()) << run.DialogText();
    // Two steps back, past the account page, signed out, the remembered password forgotten.
    EXPECT_EQ(run.CurrentName(), "WelcomeScreen");
    EXPECT_FALSE(run.scene.loginScreen->loggedIn);
    EXPECT_EQ(Password(run).Text(), "");
    EXPECT_EQ(stores.secrets->Read(PlayerPrefConsts::password), std::nullopt);

    // The old password no longer opens the account; the new one does.
    run.app.Click("WelcomeScreen//Account");
    run.app.Step();
    run.Settle();
    ASSERT_EQ(run.CurrentName(), "LoginScreen");
    EXPECT_EQ(Email(run).Text(), email);
    // A refused attempt leaves the sign-in screen open, so the next one can follow once the dialog
    // is closed. The pair shows that the change replaced the old password instead of adding a
    // second valid one.
    SignIn(run, email, secret);
    EXPECT_EQ(run.DialogText(), "The password you entered is invalid.");
    run.CloseDialog();
    SignIn(run, email, "new one");
    EXPECT_EQ(run.CurrentName(), "UserHandlingScreen");
}

// The page's own button both signs out and goes back, so no slideshow call is needed as it is
// after a direct Logout.
TEST_F(AccountTest, LoggingOutOnTheAccountPageGoesBackSignedOut) {
    AppRun run;
    run.app.Click("WelcomeScreen//Account");
    run.app.Step();
    run.Settle();
    SignIn(run, email, secret);
    ASSERT_EQ(run.CurrentName(), "UserHandlingScreen");
    run.app.Click("UserHandlingScreen//Logout");
    run.app.Step();
    run.Settle();
    EXPECT_EQ(run.CurrentName(), "WelcomeScreen");
    EXPECT_FALSE(run.scene.loginScreen->loggedIn);
    EXPECT_EQ(Email(run).Text(), email);
    EXPECT_EQ(Password(run).Text(), "");
    // The gate must stand in the way again, which shows that the sign-out holds beyond the account
    // page.
    StartNewMeasurement(run);
    EXPECT_EQ(run.CurrentName(), "LoginScreen");
}

TEST_F(AccountTest, ThePreferenceNamesARemoteServiceAndItsAnswersBecomeTheTexts) {
    // The handler holds a reference to this string, so assigning to it between requests changes
    // the next reply without a new server. It is declared before the server and so outlives it.
    std::string answer = "NEXISTS";
    TestSupport::ScriptedServer server(
        [&answer](const httplib::Request&, httplib::Response& res) { res.set_content(answer, "text/plain"); });
    // Written before the run is built, as the check right after construction already expects the
    // service not to be the embedded one.
    Platform::Services::Preferences()->SetString(AccountService::preferenceKey, server.Base());
    AppRun run;
    EXPECT_FALSE(run.scene.GetAccountService().IsEmbedded());
    Lanternfig::UserHandling::WaitForFallbackProbe();
    StartNewMeasurement(run);
    // An unknown address is refused here, while the embedded service would have created the
    // account at this point.
    SignIn(run, email, secret);
    EXPECT_EQ(run.DialogText(), "The email you entered does not exist.");
    run.CloseDialog();
    // The service's token table, through the screen.
    struct Case {
        const char* token;
        const char* text;
    };
    // Each token must be matched exactly: "OK" followed by a line break is reported as corrupt
    // data, while the bare "OK" further down signs in.
    const Case cases[] = {
        {"BAN", "This account is banned for multiple rate limit violations."},
        {"VERSION",
         "You are using an old version that is not supported anymore by the server. Please update the application."},
        {"FAIL", "An error has happened on the server."},
        {"OK\n",
         "The data received from the server was corrupt. This might have been a network error, please try again."},
    };
    for (const Case& c : cases) {
        // Set before the click, so the request that follows gets this token. The fields keep their
        // text after a refusal, so the button alone repeats the sign-in.
        answer = c.token;
        run.app.Click("LoginScreen//SignIn");
        run.app.Step();
        ASSERT_TRUE(run.FinishRequest());
        EXPECT_EQ(run.DialogText(), c.text) << c.token;
        run.CloseDialog();
    }
    answer = "OK";
    run.app.Click("LoginScreen//SignIn");
    run.app.Step();
    ASSERT_TRUE(run.FinishRequest());
    run.Settle();
    EXPECT_EQ(run.CurrentName(), "GettingStartedScreen");
    // The server records each request it gets, so the loop picks out the POST to the check page.
    // The flag makes the test fail when there was none, in which case the address check inside the
    // loop would never have run.
    bool checked = false;
    for (const TestSupport::RecordedRequest& request : server.Requests()) {
        if (request.path == "/check.php" && request.method == "POST") {
            checked = true;
            EXPECT_EQ(request.params.find("name")->second, email);
        }
    }
    EXPECT_TRUE(checked);
    EXPECT_TRUE(run.scene.GetAccountService().EmbeddedBaseAddress().empty()) << "no embedded service was started";
}

TEST_F(AccountTest, AServiceThatCannotBeReachedIsReportedAndTheScreenStays) {
    // Starting a server and letting it go yields a port that was free a moment ago and that
    // nothing is expected to listen on now. The number is copied out because the server object
    // ends with the scope.
    int port;
    {
        TestSupport::ScriptedServer gone([](const httplib::Request&, httplib::Response&) {});
        port = gone.port;
    }
    Lanternfig::UI::SceneSettings settings;
    // The address comes through the scene settings this time, not through the preference used in
    // the test above.
    settings.serviceBaseAddress = "http://127.0.0.1:" + std::to_string(port) + "/";
    AppRun run(settings);
    StartNewMeasurement(run);
    SignIn(run, email, secret);
    ASSERT_TRUE(run.DialogShowing());
    // No answer from the POST and the GET: the account request has no result text.
    EXPECT_EQ(run.DialogText(),
              "The data received from the server was corrupt. This might have been a network error, please try again.");
    EXPECT_EQ(run.CurrentName(), "LoginScreen");
}

// The service this computer runs keeps its accounts in the data folder: when it cannot start there
// (a full disk; here a file stands where its folder goes), the sign-in says so and what to do, not
// that a server is out of reach, and signing in again once there is room works.
TEST_F(AccountTest, AnEmbeddedServiceThatCannotStartSaysWhyAndWhatToDo) {
    // A plain file with the folder's name keeps the folder from being created, which brings about
    // the failure without filling a disk. The inner scope closes the file before the run starts.
    const std::filesystem::path blocked = stores.isolation.Dir() / "service";
    {
        std::ofstream file(blocked);
        file << "not a folder";
    }
    AppRun run;
    StartNewMeasurement(run);
    SignIn(run, email, secret);
    ASSERT_TRUE(run.DialogShowing());
    std::string text = run.DialogText();
    // With a start position of 0, rfind tests for a prefix: it gives 0 when the text begins that
    // way and npos otherwise. The reason after the colon comes from the failed start, so the test
    // leaves it open and checks just the two ends of the message.
    EXPECT_EQ(text.rfind("The account service of this computer could not start: ", 0), 0u) << text;
    const std::string advice = "Make room on the disk that holds the data folder (" + stores.isolation.Dir().string() +
                               "), or make the folder writable, then sign in again.";
    // Compares the end of the message with the advice. A message shorter than the advice is
    // compared whole, since the subtraction would otherwise wrap below zero.
    EXPECT_EQ(text.size() >= advice.size() ? text.substr(text.size() - advice.size()) : text, advice);
    EXPECT_EQ(run.CurrentName(), "LoginScreen");
    run.app.Click("ErrorDialog/Box/OK/OKButton");
    run.app.Step();

    // Removed while the same run is still alive: the next sign-in has to try starting the service
    // again, not repeat the earlier failure.
    std::filesystem::remove(blocked);
    SignIn(run, email, secret);
    EXPECT_FALSE(run.DialogShowing()) << run.DialogText();
    EXPECT_EQ(run.CurrentName(), "GettingStartedScreen");
}

} // namespace
