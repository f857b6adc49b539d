#pragma once
// The keys the application reads. Escape is also the phone's back button; the editing keys reach
// the selected input field.
namespace Platform {

enum class Key { Escape, Tab, Return, KeypadEnter, Backspace, Delete, Left, Right, Home, End };

inline constexpr int KeyCount = 10;

} // namespace Platform
