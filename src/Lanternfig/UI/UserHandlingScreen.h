#pragma once
// The account page, reached from the welcome screen behind the sign-in gate: who is signed in,
// and the ways to change the password, read the licences and sign out (which goes back).
//
// Node paths: "UserHandlingScreen//SignedInAs", "//ChangePassword", "//Licenses", "//Logout",
// "//Back".
#include "Lanternfig/UI/Slide.h"

namespace Platform::UI {
class Button;
class TextLabel;
} // namespace Platform::UI

namespace Lanternfig::UI {

class LoginScreen;

class UserHandlingScreen : public Slide {
public:
    explicit UserHandlingScreen(Platform::UI::Node& node);

    // Scene references.
    LoginScreen* loginScreen = nullptr;
    Slide* changePasswordScreen = nullptr;
    Slide* licensesScreen = nullptr;

    Platform::UI::TextLabel* signedInAs;
    Platform::UI::Button* changePassword;
    Platform::UI::Button* licenses;
    Platform::UI::Button* logout;
    Platform::UI::Button* back;

    void ChangePassword();
    void ShowLicenses();
    // Signs out and goes back.
    void Logout();

    void OnSlideIn() override;
    void OnSlideOut() override;
    void PrepareDemonstration() override;
};

} // namespace Lanternfig::UI
