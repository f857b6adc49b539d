/*
 * Shows who is signed in and leads to the account actions. The page keeps no account state of its
 * own: OnSlideIn reads the name from the login screen's field, and Logout is passed on to that
 * screen before going back. The linked screens are optional pointers, tested when the page is
 * entered and again when a button is pressed.
 */
#include "Lanternfig/UI/UserHandlingScreen.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/ScreenLayout.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Lanternfig/UI/LoginScreen.h"
#include "Lanternfig/UI/Slideshow.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::TextStyle;
using Helpers::Widgets;

UserHandlingScreen::UserHandlingScreen(Node& node) : Slide(node) {
    Helpers::ScreenLayout page = Helpers::ScreenLayout::Build(node, "Account", false);
    back = page.back;
    back->onClick.Add([this] { OnBack(); });

    Panel& card = Widgets::Card(*page.body, "Who");
    Widgets::Label(card, "Heading", "Signed in", TextStyle::Heading);
    signedInAs = &Widgets::Label(card, "SignedInAs", "", TextStyle::Body);

    Panel& actions = Widgets::Column(*page.body, "Actions");
    changePassword = &Widgets::Button(actions, "ChangePassword", "Change Password");
    changePassword->onClick.Add([this] { ChangePassword(); });
    licenses = &Widgets::Button(actions, "Licenses", "Licenses");
    licenses->onClick.Add([this] { ShowLicenses(); });

    logout = &Widgets::PrimaryButton(*page.footer, "Logout", "Log Out");
    logout->onClick.Add([this] { Logout(); });
}

void UserHandlingScreen::OnSlideIn() {
    LANTERNFIG_TRACE();
    // Copied on entry, so a later edit of the field shows up only at the next OnSlideIn. Without a
    // login screen the label is empty.
    std::string name = loginScreen ? loginScreen->username->Text() : std::string();
    signedInAs->text = name;
    // Decided on each entry rather than in the constructor, where the screen pointers are still
    // null.
    licenses->SetActive(licensesScreen != nullptr);
    changePassword->SetActive(changePasswordScreen != nullptr);
}

void UserHandlingScreen::OnSlideOut() {
    LANTERNFIG_TRACE();
}

void UserHandlingScreen::ChangePassword() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && changePasswordScreen) {
        slideshow->NextSlide(changePasswordScreen);
    }
}

void UserHandlingScreen::ShowLicenses() {
    LANTERNFIG_TRACE();
    if (Slideshow* slideshow = Slideshow::Instance(); slideshow && licensesScreen) {
        // Set before the switch, so the licences screen already knows this page as its previous
        // one when it is opened.
        licensesScreen->previousScreen = this;
        slideshow->NextSlide(licensesScreen);
    }
}

void UserHandlingScreen::Logout() {
    LANTERNFIG_TRACE();
    if (loginScreen) {
        loginScreen->Logout();
    }
    // Runs even without a login screen, so the button still leaves the page.
    OnBack();
}

void UserHandlingScreen::PrepareDemonstration() {
    // A name that is already in the field is kept; the sample text only fills an empty one.
    if (loginScreen && loginScreen->username->Text().empty()) {
        loginScreen->username->SetTextWithoutNotify("alex@example.com");
    }
}

} // namespace Lanternfig::UI
