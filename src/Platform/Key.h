#pragma once
// The keys the application reads. Escape is also the phone's back button; the editing keys reach
// the selected input field.
namespace Platform {

// Up, Down, PageUp and PageDown move through lists (the in-app file browser).
enum class Key {
    Escape,
    Tab,
    Return,
    KeypadEnter,
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    Up,
    Down,
    PageUp,
    PageDown
};

inline constexpr int KeyCount = 14;

} // namespace Platform
