// The program's own key and mouse-button codes. The runner translates the window system's
// codes into these, so pages and tests never depend on the window library.
#pragma once

namespace qm {

// Every key the window system reports, in its order (a key's place indexes the toolkit's
// key state, so the values stay below 512).
enum class Key : int {
    Unknown = 0,
    Space, Apostrophe, Comma, Minus, Period, Slash,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Semicolon, Equal,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftBracket, Backslash, RightBracket, GraveAccent, World1, World2,
    Escape, Enter, Tab, Backspace, Insert, Delete, Right, Left, Down, Up, PageUp, PageDown, Home, End,
    CapsLock, ScrollLock, NumLock, PrintScreen, Pause,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13,
    F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24, F25,
    Keypad0, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
    KeypadDecimal, KeypadDivide, KeypadMultiply, KeypadSubtract, KeypadAdd, KeypadEnter, KeypadEqual,
    LeftShift, LeftControl, LeftAlt, LeftSuper, RightShift, RightControl, RightAlt, RightSuper, Menu,
    Count
};

constexpr int key_index(Key k) { return static_cast<int>(k); }

// Mouse buttons by number, as the toolkit counts them.
namespace mouse {
inline constexpr int kPrimary = 0;
inline constexpr int kSecondary = 1;
inline constexpr int kMiddle = 2;
inline constexpr int kButton4 = 3;
inline constexpr int kButton5 = 4;
}  // namespace mouse

}  // namespace qm
