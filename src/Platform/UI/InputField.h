#pragma once
// A one-line text input field. A click selects it (keyboard focus); typed text is inserted at the
// caret, Backspace, Delete, Left, Right, Home and End edit and move as usual. In password mode the
// field shows one bullet per character. Every change raises onValueChanged; leaving the field
// (another selection) raises onEndEdit.
#include "Platform/UI/Selectable.h"
#include "Vorlen/Utilities/Event.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform::UI {

enum class ContentType { Standard, Password, Email };

class InputField : public Selectable {
public:
    explicit InputField(std::string name) : Selectable(std::move(name)) {}
    NodeKind Kind() const override { return NodeKind::InputField; }

    std::string placeholder;
    ContentType contentType = ContentType::Standard;
    // Characters at most; 0 for no limit.
    std::size_t characterLimit = 0;
    Vorlen::Utilities::Event<const std::string&> onValueChanged;
    Vorlen::Utilities::Event<const std::string&> onEndEdit;

    const std::string& Text() const { return text; }
    // Replaces the text (caret to the end); raises onValueChanged when it changes.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);
    // What is drawn: the text, or a bullet per character in password mode.
    std::string DisplayText() const;
    // The caret as a byte offset into Text() (and the matching offset into DisplayText()).
    std::size_t Caret() const { return caret; }
    std::size_t DisplayCaret() const;
    bool IsFocused() const { return IsSelected(); }

    // Editing, as the keyboard does it (also for tests).
    void Insert(std::string_view typed);
    void Backspace();
    void DeleteForward();
    void MoveCaret(int characters);
    void MoveCaretToStart() { caret = 0; }
    void MoveCaretToEnd() { caret = text.size(); }

    void OnClick(const PointerEvent& e) override;
    // Called by the event system when the field loses the selection.
    void EndEdit();

private:
    std::string text;
    std::size_t caret = 0;
};

} // namespace Platform::UI
