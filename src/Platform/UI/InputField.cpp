/*
 * Edits a single line of UTF-8 text around a caret held as a byte offset. The editing methods use
 * Step to turn whole characters into byte ranges, change the text and caret together, and only
 * then raise onValueChanged, so handlers see a consistent field. Password fields keep the real
 * text and derive the bullets and their caret on demand.
 */
#include "Platform/UI/InputField.h"

#include "Platform/UI/ITextMetrics.h"

namespace Platform::UI {

namespace {

std::size_t CodePoints(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        NextCodePoint(text, i);
        ++n;
    }
    return n;
}

// The byte offset `characters` code points before or after `from`.
std::size_t Step(std::string_view text, std::size_t from, int characters) {
    // Going back, continuation bytes are skipped until a lead byte: in "aé" (3 bytes), one step
    // back from 3 passes 2 and stops at 1. Both directions stop at the ends of the text.
    std::size_t i = from;
    while (characters > 0 && i < text.size()) {
        NextCodePoint(text, i);
        --characters;
    }
    while (characters < 0 && i > 0) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            --i;
        }
        ++characters;
    }
    return i;
}

} // namespace

void InputField::SetText(std::string value) {
    // Setting the same text raises nothing, so a handler that writes back an unchanged value does
    // not start another round.
    if (value == text) {
        caret = text.size();
        return;
    }
    text = std::move(value);
    caret = text.size();
    onValueChanged.Raise(text);
}

void InputField::SetTextWithoutNotify(std::string value) {
    text = std::move(value);
    caret = text.size();
}

std::string InputField::DisplayText() const {
    if (contentType != ContentType::Password) {
        return text;
    }
    std::string bullets;
    for (std::size_t n = CodePoints(text); n > 0; --n) {
        bullets += "\xE2\x80\xA2";
    }
    return bullets;
}

std::size_t InputField::DisplayCaret() const {
    if (contentType != ContentType::Password) {
        return caret;
    }
    // Each bullet takes 3 bytes: a caret after "aé" is at byte 3 in the text but at byte 6 in the
    // bullets.
    return CodePoints(std::string_view(text).substr(0, caret)) * 3;
}

void InputField::Insert(std::string_view typed) {
    if (!interactable || typed.empty()) {
        return;
    }
    std::string clean;
    for (char c : typed) {
        // One line: line breaks and tabs are not part of a field's text.
        if (c != '\n' && c != '\r' && c != '\t') {
            clean += c;
        }
    }
    // With a limit of 5 and 3 characters present, typing "abcd" inserts "ab". SetText does not
    // apply the limit, so the text may already exceed it; room is then 0 rather than a wrapped
    // unsigned difference.
    if (characterLimit > 0) {
        std::size_t room = CodePoints(text) >= characterLimit ? 0 : characterLimit - CodePoints(text);
        clean = clean.substr(0, Step(clean, 0, static_cast<int>(room)));
    }
    if (clean.empty()) {
        return;
    }
    text.insert(caret, clean);
    caret += clean.size();
    onValueChanged.Raise(text);
}

void InputField::Backspace() {
    if (!interactable || caret == 0) {
        return;
    }
    std::size_t from = Step(text, caret, -1);
    text.erase(from, caret - from);
    caret = from;
    onValueChanged.Raise(text);
}

void InputField::DeleteForward() {
    if (!interactable || caret >= text.size()) {
        return;
    }
    std::size_t to = Step(text, caret, 1);
    text.erase(caret, to - caret);
    onValueChanged.Raise(text);
}

void InputField::MoveCaret(int characters) {
    caret = Step(text, caret, characters);
}

void InputField::OnClick(const PointerEvent&) {
    caret = text.size();
}

// Raised even if the text did not change during the edit.
void InputField::EndEdit() {
    onEndEdit.Raise(text);
}

} // namespace Platform::UI
