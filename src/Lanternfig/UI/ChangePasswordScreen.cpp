/*
 * Builds the password form and carries a change request from the button to its outcome. Change
 * checks the input on the spot and hands the request to the progressor, whose task leaves its
 * answer in result; Update picks that answer up and signs out or shows the error. OnSlideIn resets
 * the form for each visit. The scene has to set progressor and loginScreen beforehand, since
 * Change submits nothing without them.
 */
#include "Lanternfig/UI/ChangePasswordScreen.h"

#include "Lanternfig/Consts/PlayerPrefConsts.h"
#include "Lanternfig/Language/Locale.h"
#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/ProgressPanel.h"
#include "Lanternfig/UI/Slideshow.h"
#include "Lanternfig/UserHandling.h"
#include "Platform/Runtime.h"
#include "Platform/Services.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Consts::PlayerPrefConsts;
using Helpers::TextStyle;
using Helpers::Widgets;
using Language::Locale;

ChangePasswordScreen::ChangePasswordScreen(Node& node) : TabNavigableSlide(node) {
    const Theme& t = Widgets::ThemeOf(node);
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Change Password", true);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Widgets::Label(*page.body, "Intro", "After the change you are signed out; sign in again with the new password.",
                   TextStyle::Muted);
    Panel& card = Widgets::Card(*page.body, "Passwords");
    auto field = [&](const char* name, const char* label) {
        Panel& group = Widgets::Column(card, std::string(name) + "Group", t.smallGap / 2);
        Widgets::Label(group, std::string(name) + "Label", label, TextStyle::Caption);
        return &Widgets::TextField(group, name, label, ContentType::Password);
    };
    oldPassword = field("OldPassword", "Current password");
    newPassword = field("NewPassword", "New password");
    newPasswordAgain = field("NewPasswordAgain", "New password again");

    change = &Widgets::PrimaryButton(*page.footer, "Change", "Change Password");
    change->onClick.Add([this] { Change(); });
}

void ChangePasswordScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    // An outcome left from an earlier visit would otherwise be acted on by the next Update, which
    // would sign out or show an old error.
    result.Clear();
    SetupTabbing([this] { Change(); }, {oldPassword, newPassword, newPasswordAgain});
    oldPassword->SetText("");
    newPassword->SetText("");
    newPasswordAgain->SetText("");
    GetRuntime().EventSystem().SetSelected(oldPassword);
}

void ChangePasswordScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

void ChangePasswordScreen::Change() {
    LANTERNFIG_TRACE();
    // Pressing the button or Enter again while a request runs is ignored.
    if (!progressor || !loginScreen || progressor->IsBusy()) {
        return;
    }
    Slideshow* slideshow = Slideshow::Instance();
    std::string name = loginScreen->username->Text();
    std::string oldSecret = oldPassword->Text();
    std::string newSecret = newPassword->Text();
    // Checked before the comparison, so that a blank repeat field is reported as empty and not as
    // a mismatch.
    if (oldSecret.empty() || newSecret.empty() || newPasswordAgain->Text().empty()) {
        if (slideshow) {
            slideshow->Error(Locale::Active().EmptyAny());
        }
        return;
    }
    if (newSecret != newPasswordAgain->Text()) {
        if (slideshow) {
            slideshow->Error(Locale::Active().PasswordsDontMatch());
        }
        return;
    }
    progressor->progressText = Locale::Active().Authenticating();
    LoginScreen* login = loginScreen;
    // The texts are copied into the task, so later edits, or the clearing in OnSlideIn, do not
    // reach a running request. When the service cannot be prepared, no change is sent and the
    // outcome is ConnectionError.
    progressor->Do([this, login, name, oldSecret, newSecret] {
        result.Set(login->PrepareService() ? UserHandling::ChangePassword(name, oldSecret, newSecret)
                                           : UserHandlingResult::ConnectionError);
    });
}

void ChangePasswordScreen::Update() {
    if (std::optional<UserHandlingResult> outcome = result.Take()) {
        if (*outcome == UserHandlingResult::Ok) {
            // Forgetting the password has its own catch: a failing store is logged and the
            // sign-out still follows.
            try {
                Platform::Services::SecureStore()->Clear(PlayerPrefConsts::password);
            } catch (const std::exception& e) {
                Tracer::LogException("The remembered password could not be forgotten.", e);
            }
            if (loginScreen) {
                loginScreen->Logout();
            }
            // Past the account page, which belongs to the signed-in user.
            if (previousScreen) {
                previousScreen->OnBack();
            }
        } else if (Slideshow* slideshow = Slideshow::Instance()) {
            slideshow->Error(Locale::GetEndpointError(*outcome));
        }
    }
    HandleTabbing();
}

} // namespace Lanternfig::UI
