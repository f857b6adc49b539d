#pragma once
// The single message box of the application: a message with OK, or a question with Yes and No.
// Its buttons hide it; Yes then runs the stored continuation. It lies above every screen, over a
// backdrop that takes the clicks meant for the screen below.
//
// Node paths (under the canvas): "ErrorDialog" (the backdrop, the dialog's object),
// "ErrorDialog/Box/Message", "ErrorDialog/Box/OK/OKButton", "ErrorDialog/Box/YesNo/Yes",
// "ErrorDialog/Box/YesNo/No".
#include "Platform/UI/Behaviour.h"

#include <functional>
#include <string>

namespace Platform::UI {
class Button;
class TextLabel;
}

namespace Lanternfig::UI {

enum class PanelType { OK = 0, YesNo = 1 };

class ErrorDialog : public Platform::UI::Behaviour {
public:
    ErrorDialog(Platform::UI::Node& node, Platform::UI::TextLabel& message, Platform::UI::Node& ok,
                Platform::UI::Node& yesNo);
    // Builds the dialog's nodes under `parent` (named "ErrorDialog") with the component.
    static ErrorDialog& Create(Platform::UI::Node& parent);

    Platform::UI::TextLabel* message;
    Platform::UI::Node* ok;
    Platform::UI::Node* yesNo;
    std::function<void()> continuation;

    void Error(const std::string& text);
    void Question(const std::string& text, std::function<void()> action);
    void Display(PanelType type, const std::string& text);
    // Runs the continuation, if one is stored (it stays stored until the next question).
    void OnYes();

    bool IsShowing() const;
    void Hide();
};

} // namespace Lanternfig::UI
