/*
 * Builds one message box as a hidden node tree and reuses it for every message. Error and Question
 * both go through Display, which sets the text, picks one of two button rows and activates the
 * backdrop; Hide deactivates it again. The text and the continuation are single fields, so a call
 * made while the box is showing replaces what it shows instead of queueing behind it.
 */
#include "Lanternfig/UI/ErrorDialog.h"

#include "Lanternfig/Tracer.h"
#include "Lanternfig/UI/Helpers/Widgets.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Panel.h"
#include "Platform/UI/TextLabel.h"

namespace Lanternfig::UI {

using namespace Platform::UI;
using Helpers::Widgets;

ErrorDialog::ErrorDialog(Node& node, TextLabel& message, Node& ok, Node& yesNo)
    : Behaviour(node), message(&message), ok(&ok), yesNo(&yesNo) {}

ErrorDialog& ErrorDialog::Create(Node& parent) {
    const Theme& t = Widgets::ThemeOf(parent);
    Panel& backdrop = Widgets::Backdrop(parent, "ErrorDialog");
    Panel& box = Widgets::OverlayBox(backdrop, 880, t.gap + t.smallGap);

    TextLabel& text = Widgets::Label(box, "Message", "", Helpers::TextStyle::Body);
    text.align = TextAlign::Center;

    Panel& okGroup = Widgets::Row(box, "OK");
    Button& okButton = Widgets::PrimaryButton(okGroup, "OKButton", "OK");
    okButton.layoutElement.flexible = 1;

    Panel& yesNoGroup = Widgets::Row(box, "YesNo");
    Button& no = Widgets::Button(yesNoGroup, "No", "No");
    no.layoutElement.flexible = 1;
    Button& yes = Widgets::PrimaryButton(yesNoGroup, "Yes", "Yes");
    yes.layoutElement.flexible = 1;

    // The component goes on the backdrop, so GetNode() in Display and Hide means the whole overlay
    // and not just the box.
    ErrorDialog& dialog = backdrop.AddComponent<ErrorDialog>(text, okGroup, yesNoGroup);
    okButton.onClick.Add([&dialog] { dialog.Hide(); });
    no.onClick.Add([&dialog] { dialog.Hide(); });
    // Hidden first: a continuation may ask the next question.
    yes.onClick.Add([&dialog] {
        dialog.Hide();
        dialog.OnYes();
    });
    backdrop.SetActive(false);
    return dialog;
}

void ErrorDialog::Error(const std::string& text) {
    LANTERNFIG_TRACE(text);
    Display(PanelType::OK, text);
}

void ErrorDialog::Question(const std::string& text, std::function<void()> action) {
    LANTERNFIG_TRACE(text);
    continuation = std::move(action);
    Display(PanelType::YesNo, text);
}

void ErrorDialog::Display(PanelType type, const std::string& text) {
    LANTERNFIG_TRACE(static_cast<int>(type), text);
    message->text = text;
    // The two comparisons leave exactly one row active, whatever the previous message used.
    ok->SetActive(type == PanelType::OK);
    yesNo->SetActive(type == PanelType::YesNo);
    // Raised on every call, since siblings added under the parent after Create would otherwise
    // come later in the order.
    GetNode().SetAsLastSibling();
    GetNode().SetActive(true);
}

void ErrorDialog::OnYes() {
    if (continuation) {
        continuation();
    }
}

bool ErrorDialog::IsShowing() const {
    return GetNode().ActiveInHierarchy();
}

void ErrorDialog::Hide() {
    GetNode().SetActive(false);
}

} // namespace Lanternfig::UI
