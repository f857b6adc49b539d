#pragma once
// Changes the signed-in account's password: the old one and the new one twice. A change that the
// service accepts forgets the remembered password, signs out and leaves the account pages (two
// steps back), so the next sign-in uses the new password. Tab moves between the three fields,
// Enter submits.
//
// Node paths: "ChangePasswordScreen//OldPassword", "//NewPassword", "//NewPasswordAgain",
// "//Change", "//Back".
#include "Lanternfig/UI/PendingValue.h"
#include "Lanternfig/UI/TabNavigableSlide.h"
#include "Lanternfig/UserHandlingResult.h"

namespace Platform::UI {
class Button;
class InputField;
} // namespace Platform::UI

namespace Lanternfig::UI {

class LoginScreen;
class ProgressPanel;

class ChangePasswordScreen : public TabNavigableSlide {
public:
    explicit ChangePasswordScreen(Platform::UI::Node& node);

    // Scene references.
    ProgressPanel* progressor = nullptr;
    LoginScreen* loginScreen = nullptr;

    Platform::UI::InputField* oldPassword;
    Platform::UI::InputField* newPassword;
    Platform::UI::InputField* newPasswordAgain;
    Platform::UI::Button* change;
    Platform::UI::Button* back;

    void Change();

    void OnSlideIn() override;
    void OnSlideOut() override;
    void Update() override;

    PendingValue<UserHandlingResult> result;
};

} // namespace Lanternfig::UI
