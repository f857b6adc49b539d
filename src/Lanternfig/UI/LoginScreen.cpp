/*
 * Signs the user in and stands in front of screens that need an account. Login either passes
 * straight on or shows this screen and remembers where to go next. A request runs as work on the
 * progress panel and leaves its outcome in a shared slot; Update takes it from there and
 * HandleResult acts on it, so the work itself changes no widgets. Signing in and asking for a new
 * password share that slot, and a flag tells them apart. Connect has to follow the scene's setup,
 * as it reads the path, the service and the licence screen.
 */
#include "Lanternfig/UI/LoginScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/AccountService.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UserHandling.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::ButtonStyle;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;

namespace {

constexpr const char* remoteIntro = "Sign in with your Lanternfig account. The room curves of your measurements are "
                                    "computed by the account service.";
constexpr const char* embeddedIntro = "Sign in with your e-mail address and a password. The first sign-in on this "
                                      "computer creates the account; the room curves are computed on this computer.";
constexpr const char* noRememberNote = "This computer has no keyring that could keep your password, so it is not "
                                       "remembered: the e-mail address is, and the password has to be typed again "
                                       "at the next start.";

} // namespace

LoginScreen::LoginScreen(Node& node) : TabNavigableSlide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Sign In", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    // A first text; Connect replaces it once it is known where the computing happens.
    intro = &Widgets::Label(*page.body, "Intro", remoteIntro, TextStyle::Muted);

    Panel& card = Widgets::Card(*page.body, "Account");
    Panel& email = Widgets::Column(card, "EmailGroup", t.smallGap / 2);
    Widgets::Label(email, "EmailLabel", "Email", TextStyle::Caption);
    username = &Widgets::TextField(email, "Email", "name@example.com", ContentType::Email);
    Panel& secret = Widgets::Column(card, "PasswordGroup", t.smallGap / 2);
    Widgets::Label(secret, "PasswordLabel", "Password", TextStyle::Caption);
    password = &Widgets::TextField(secret, "Password", "Password", ContentType::Password);
    rememberLogin = &Widgets::Toggle(card, "Remember", "Remember me");
    rememberLogin->color = t.surfaceRaised;
    rememberNote = &Widgets::Label(card, "RememberNote", noRememberNote, TextStyle::Caption);
    // Hidden until OnSlideIn has asked the credential store.
    rememberNote->SetActive(false);

    Panel& links = Widgets::Row(*page.body, "Links", t.gap);
    forgotPassword = &Widgets::Button(links, "ForgotPassword", "Forgot password?", ButtonStyle::Text);
    licensesButton = &Widgets::Button(links, "Licenses", "Licenses", ButtonStyle::Text);
    for (Button* link : {forgotPassword, licensesButton}) {
        // Equal flexible shares make the two links divide the row evenly.
        link->layoutElement.flexible = 1;
        if (TextLabel* label = link->Label()) {
            label->fontSize = t.bodySize;
        }
    }
    forgotPassword->onClick.Add([this] { OnForgotPassword(); });
    licensesButton->onClick.Add([this] { OnLicenses(); });

    signIn = &Widgets::PrimaryButton(*page.footer, "SignIn", "Sign In");
    signIn->onClick.Add([this] { OnLogin(); });
}

// An explicit path wins over the service. A remote service is prepared at once, while an embedded
// one is left to PrepareService, when a request first needs it.
void LoginScreen::Connect() {
    LANTERNFIG_TRACE();
    UserHandling::SetTimeout(timeoutSeconds);
    if (!userHandlingPath.empty()) {
        UserHandling::SetUserHandlingPath(userHandlingPath);
    } else if (service && !service->IsEmbedded()) {
        service->Prepare();
    }
    // With a path set this is false; without a path it is true for an embedded service and also
    // when there is no service at all.
    bool embedded = userHandlingPath.empty() && (!service || service->IsEmbedded());
    intro->text = embedded ? embeddedIntro : remoteIntro;
    // Without a licence screen the link would lead nowhere, so it is hidden.
    licensesButton->SetActive(licenses != nullptr);
}

// Called inside the progress work, so the time a service takes to start falls under the progress
// display. With an explicit path there is nothing to start, as Connect has already passed it on.
bool LoginScreen::PrepareService() {
    if (!userHandlingPath.empty()) {
        return true;
    }
    return service ? service->Prepare() : !UserHandling::UserHandlingPath().empty();
}

void LoginScreen::Login(Slide* previous, Slide* nextSlide) {
    LANTERNFIG_TRACE();
    Slideshow* slideshow = Slideshow::Instance();
    if (!slideshow || !nextSlide) {
        return;
    }
    // Someone already signed in never sees this screen.
    if (loggedIn) {
        slideshow->NextSlide(nextSlide);
        return;
    }
    // Both are stored before the slide changes: the first is the way back, the second is where
    // HandleResult goes after a successful sign-in.
    previousScreen = previous;
    next = nextSlide;
    slideshow->NextSlide(this);
}

void LoginScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    // An outcome that arrived while the screen was away (the user went back during the request)
    // belongs to a visit that is over.
    result.Clear();
    // Cleared together with the outcome, or a later sign-in could be taken for a sent e-mail.
    emailSent = false;
    SetupTabbing([this] { OnLogin(); }, {username, password});

    auto prefs = Platform::Services::Preferences();
    bool remember = prefs->GetInt(PlayerPrefConsts::rememberLogin, PlayerPrefConsts::rememberLoginDefault) != 0;
    rememberLogin->SetIsOnWithoutNotify(remember);
    // When nothing is to be remembered, the fields are left as they are and the stores are not
    // read.
    if (remember) {
        username->SetTextWithoutNotify(prefs->GetString(PlayerPrefConsts::username, PlayerPrefConsts::usernameDefault));
        password->SetTextWithoutNotify(Platform::Services::SecureStore()
                                           ->Read(PlayerPrefConsts::password)
                                           .value_or(PlayerPrefConsts::passwordDefault));
    }

    // Once per run: where the credential store forgets, the user learns why the password is
    // missing next time.
    auto secrets = Platform::Services::SecureStore();
    // After the note has been shown once the store is not asked again, and later visits hide the
    // note.
    bool show = !noteShown && !secrets->Remembers();
    if (show) {
        noteShown = true;
        if (std::optional<std::string> why = secrets->Problem()) {
            Tracer::LogInfo("The password cannot be remembered: " + *why);
        }
    }
    rememberNote->SetActive(show);

    // Typing can start at once: in the first empty field.
    GetRuntime().EventSystem().SetSelected(username->Text().empty() ? username : password);
}

// Runs on every way out, also by going back. With remembering on but no successful sign-in neither
// branch applies, so a mistyped password does not replace the stored one.
void LoginScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
    bool remember = rememberLogin->IsOn();
    bool changed = PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::rememberLogin, remember ? 1 : 0,
                                                     PlayerPrefConsts::rememberLoginDefault);
    try {
        if (loggedIn && remember) {
            changed |= PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::username, username->Text(),
                                                         PlayerPrefConsts::usernameDefault);
            // The return value is not added to changed: the password is read back from the secure
            // store, so it gives no reason to save the preferences.
            PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::password, password->Text(),
                                              PlayerPrefConsts::passwordDefault);
        } else if (!remember) {
            // A password the user no longer wants remembered does not stay in the keyring.
            PlayerPrefConsts::UpdateIfChanged(PlayerPrefConsts::password, "", PlayerPrefConsts::passwordDefault);
        }
    } catch (const std::exception& e) {
        // A failing store must not keep the user on the screen, and changes noted before the
        // failure are still saved below.
        Tracer::LogException("The sign-in could not be remembered.", e);
    }
    if (changed) {
        try {
            Platform::Services::Preferences()->Save();
        } catch (const std::exception& e) {
            Tracer::LogException("The preferences could not be saved.", e);
        }
    }
}

void LoginScreen::OnLogin() {
    LANTERNFIG_TRACE();
    // The button and the keyboard both lead here, so a second attempt during a running request has
    // to be stopped at this point.
    if (!progressor || progressor->IsBusy()) {
        return;
    }
    // Copies, so the request uses what was entered now, even if the fields change while it runs.
    std::string name = username->Text();
    std::string secret = password->Text();
    if (name.empty() || secret.empty()) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(Locale::Active().EmptyFields());
        }
        return;
    }
    progressor->progressText = Locale::Active().Authenticating();
    progressor->Do([this, name, secret] {
        // A service that cannot be prepared is reported as a connection error, for which
        // HandleResult looks up a more exact reason.
        result.Set(PrepareService() ? UserHandling::CheckCredentials(name, secret)
                                    : UserHandlingResult::ConnectionError);
    });
}

void LoginScreen::OnForgotPassword() {
    LANTERNFIG_TRACE();
    if (!progressor || progressor->IsBusy()) {
        return;
    }
    std::string name = username->Text();
    // The password may be empty here, as the request needs the name alone.
    if (name.empty()) {
        if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(Locale::Active().EmptyName());
        }
        return;
    }
    progressor->progressText = Locale::Active().SendingEmail();
    progressor->Do([this, name] {
        // Set before the outcome is stored, so that Update cannot find a success and mistake it
        // for a sign-in.
        emailSent = true;
        result.Set(PrepareService() ? UserHandling::ForgotPassword(name) : UserHandlingResult::ConnectionError);
    });
}

void LoginScreen::OnLicenses() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && licenses) {
        // Tells the licence screen where it was opened from.
        licenses->previousScreen = this;
        slideshow->NextSlide(licenses);
    }
}

// Empties the field but not the stored password: with remembering on, the next OnSlideIn fills it
// in again.
void LoginScreen::Logout() {
    LANTERNFIG_TRACE();
    loggedIn = false;
    password->SetText("");
}

// Distinguishes a failure, a sent e-mail and a sign-in. The flag is reset in the first two cases,
// so the next request starts clean.
void LoginScreen::HandleResult(UserHandlingResult outcome) {
    Slideshow* slideshow = Slideshow::Instance();
    if (outcome != UserHandlingResult::Ok) {
        if (slideshow) {
            // The service this computer runs could not start: say why, not that a server is far.
            std::optional<std::string> notStarted;
            if (outcome == UserHandlingResult::ConnectionError && userHandlingPath.empty() && service &&
                service->IsEmbedded()) {
                // May be empty, for instance if the service started but did not answer; the
                // general text is then used.
                notStarted = service->Problem();
            }
            slideshow->Error(notStarted ? *notStarted : Locale::GetEndpointError(outcome));
        }
        emailSent = false;
    } else if (emailSent) {
        if (slideshow) {
            slideshow->Error(Locale::Active().SentEmail());
        }
        emailSent = false;
    } else {
        // Set before the slide changes, because OnSlideOut stores the name and password only when
        // it finds this flag set.
        loggedIn = true;
        if (slideshow && next) {
            slideshow->NextSlide(next);
        }
    }
}

void LoginScreen::Update() {
    // Taking the outcome removes it from the slot, so it is handled once and not again at the next
    // update.
    if (std::optional<UserHandlingResult> outcome = result.Take()) {
        HandleResult(*outcome);
    }
    HandleTabbing();
}

} // namespace Lanternfig::UI
