/*
 * Turns queued input events into ImGui's per-frame IO state. take_frame_input walks the pending
 * queue in order and keeps a Share of what the frame has taken. It stops at the first event that
 * waits() says would be seen out of order, and leaves the rest queued. Taken events update io and
 * the PointerState; then the modifier flags and the pointer are copied into io. GLFW key codes are
 * mapped to Key by consecutive runs, and the toolkit's named keys are registered as Key indices.
 */
#include "ui/runner/keys.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace qm {

namespace {

// Relies on the modifiers sitting next to each other in Key from LeftShift to RightSuper; Menu is
// not one.
bool is_modifier(Key k) { return k >= Key::LeftShift && k <= Key::RightSuper; }

// A button whose state the pointer keeps; others pass through as presses only.
bool kept(int button) { return button >= 0 && button < static_cast<int>(std::size(PointerState{}.down)); }

// What a frame has taken so far.
struct Share {
    std::vector<Key> changed;    // keys that went down or up
    std::optional<Key> pressed;  // a key other than a modifier that went down or repeated
    // Set by any typed character.
    bool typed = false;
    unsigned buttons = 0;        // buttons that went down or up, a bit each
    bool wheeled = false;
};

// Whether the toolkit would see `e` out of its order if the frame took it after `s`.
bool waits(const InputEvent& e, const Share& s, const PointerState& p) {
    // A non-modifier key press or typed text already in the frame.
    const bool keyed = s.pressed || s.typed;
    switch (e.kind) {
    case InputEvent::Kind::Key: {
        // Modifier repeats never wait. Other repeats wait after another key's press, text or a
        // button change, so press A then repeat A shares a frame, while press A then repeat B does
        // not.
        if (e.repeat) return !is_modifier(e.key) && ((s.pressed && *s.pressed != e.key) || s.typed || s.buttons);
        // A second change to a key in the same frame waits. For press and release of Enter, the
        // release goes to the next frame, so Enter is held down for one whole frame.
        if (std::find(s.changed.begin(), s.changed.end(), e.key) != s.changed.end()) return true;
        if (is_modifier(e.key)) return keyed || s.buttons || s.wheeled;
        // Releases of keys not yet changed in this frame never wait.
        return !e.release && (keyed || s.buttons);
    }
    // Text after text never waits, so a burst of characters types in one frame.
    case InputEvent::Kind::Char: return s.pressed || s.buttons;
    case InputEvent::Kind::MouseButton: {
        // Buttons outside the kept range, and events that leave a button's state unchanged, never
        // wait.
        if (!kept(e.button) || p.down[e.button] == !e.release) return false;
        // A change to a different button can share the frame; only the same button's second change
        // waits.
        return (s.buttons & (1u << e.button)) || keyed;
    }
    case InputEvent::Kind::Move:
        // A move to the pointer's current place never waits.
        if (e.x == p.x && e.y == p.y) return false;
        return s.buttons || keyed || s.wheeled;
    case InputEvent::Kind::Wheel: return s.buttons || keyed;
    }
    return false;
}

}  // namespace

void take_frame_input(std::vector<InputEvent>& pending, std::vector<InputEvent>& frame, PointerState& pointer,
                      ImGuiIO& io) {
    frame.clear();
    Share share;
    size_t taken = 0;
    for (; taken < pending.size(); ++taken) {
        const InputEvent& e = pending[taken];
        // The first event is always taken, so each call shrinks a non-empty queue.
        if (taken > 0 && waits(e, share, pointer)) break;
        switch (e.kind) {
        case InputEvent::Kind::Key:
            // Repeats are not recorded in changed, so a release after a repeat still waits only if
            // the press itself came in this frame.
            if (!e.repeat) share.changed.push_back(e.key);
            if (!is_modifier(e.key) && !e.release) share.pressed = e.key;
            // Unknown keys reach the frame's events but are never written into the key state.
            if (e.key != Key::Unknown) io.KeysDown[key_index(e.key)] = !e.release;
            // Only presses and repeats go to the frame's events; a release shows only in KeysDown.
            if (!e.release) frame.push_back(e);
            break;
        case InputEvent::Kind::Char:
            share.typed = true;
            io.AddInputCharacter(e.codepoint);
            break;
        case InputEvent::Kind::MouseButton:
            // The share bit is set only when the state actually flips, so a press while the button
            // is already down does not block a later change.
            if (kept(e.button) && pointer.down[e.button] != !e.release) {
                pointer.down[e.button] = !e.release;
                share.buttons |= 1u << e.button;
            }
            // Presses of buttons outside the kept range still reach the frame's events.
            if (!e.release) frame.push_back(e);
            break;
        case InputEvent::Kind::Move:
            pointer.x = e.x;
            pointer.y = e.y;
            break;
        case InputEvent::Kind::Wheel:
            share.wheeled = true;
            // Added rather than assigned, so several wheel steps taken in one frame sum.
            io.MouseWheelH += e.wheel_x;
            io.MouseWheel += e.wheel_y;
            frame.push_back(e);
            break;
        }
    }
    // Only the taken prefix is removed; the waiting events keep their order.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));

    auto down = [&](Key k) { return io.KeysDown[key_index(k)]; };
    // Recomputed from the key state after the events, so a modifier counts while either its left
    // or its right key is down.
    io.KeyCtrl = down(Key::LeftControl) || down(Key::RightControl);
    io.KeyShift = down(Key::LeftShift) || down(Key::RightShift);
    io.KeyAlt = down(Key::LeftAlt) || down(Key::RightAlt);
#ifdef _WIN32
    // On Windows the Super flag is always reported as false.
    io.KeySuper = false;
#else
    io.KeySuper = down(Key::LeftSuper) || down(Key::RightSuper);
#endif
    io.MousePos = ImVec2(pointer.x, pointer.y);
    for (size_t b = 0; b < std::size(pointer.down); ++b) io.MouseDown[b] = pointer.down[b];
}

// Replays the pending button events over the current state, and the last one for the button wins.
// Down with a queued release gives false.
bool button_down_after(const PointerState& pointer, const std::vector<InputEvent>& pending, int button) {
    bool down = kept(button) && pointer.down[button];
    for (const InputEvent& e : pending)
        if (e.kind == InputEvent::Kind::MouseButton && e.button == button) down = !e.release;
    return down;
}

// Sets Activate to 1 while Enter or KeypadEnter is down, and only when keyboard navigation is
// enabled.
void enter_activates(ImGuiIO& io) {
    // The toolkit reads Enter as "edit this field" only; on a button it acts as in any dialog.
    if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) &&
        (io.KeysDown[key_index(Key::Enter)] || io.KeysDown[key_index(Key::KeypadEnter)]))
        io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

// For a code inside a run, adds its offset to the run's first key. GLFW_KEY_B is one past
// GLFW_KEY_A, so it gives Key::A + 1, which is Key::B. This needs Key to list each run in GLFW's
// order; codes outside every run give Unknown.
Key key_from_glfw(int code) {
    struct Run {
        int first, last;  // consecutive codes
        Key key;          // the first one's key; the others follow in order
    };
    static constexpr Run runs[] = {
        {GLFW_KEY_SPACE, GLFW_KEY_SPACE, Key::Space},
        {GLFW_KEY_APOSTROPHE, GLFW_KEY_APOSTROPHE, Key::Apostrophe},
        {GLFW_KEY_COMMA, GLFW_KEY_9, Key::Comma},
        {GLFW_KEY_SEMICOLON, GLFW_KEY_SEMICOLON, Key::Semicolon},
        {GLFW_KEY_EQUAL, GLFW_KEY_EQUAL, Key::Equal},
        {GLFW_KEY_A, GLFW_KEY_RIGHT_BRACKET, Key::A},
        {GLFW_KEY_GRAVE_ACCENT, GLFW_KEY_GRAVE_ACCENT, Key::GraveAccent},
        {GLFW_KEY_WORLD_1, GLFW_KEY_WORLD_2, Key::World1},
        {GLFW_KEY_ESCAPE, GLFW_KEY_END, Key::Escape},
        {GLFW_KEY_CAPS_LOCK, GLFW_KEY_PAUSE, Key::CapsLock},
        {GLFW_KEY_F1, GLFW_KEY_F25, Key::F1},
        {GLFW_KEY_KP_0, GLFW_KEY_KP_EQUAL, Key::Keypad0},
        {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_MENU, Key::LeftShift},
    };
    for (const Run& r : runs)
        if (code >= r.first && code <= r.last) return static_cast<Key>(key_index(r.key) + (code - r.first));
    return Key::Unknown;
}

void map_keys(ImGuiIO& io) {
    // Every Key index must fit in KeysDown, because take_frame_input writes it by that index.
    static_assert(key_index(Key::Count) <= IM_ARRAYSIZE(io.KeysDown));
    const std::pair<ImGuiKey_, Key> named[] = {
        {ImGuiKey_Tab, Key::Tab},           {ImGuiKey_LeftArrow, Key::Left},  {ImGuiKey_RightArrow, Key::Right},
        {ImGuiKey_UpArrow, Key::Up},        {ImGuiKey_DownArrow, Key::Down},  {ImGuiKey_PageUp, Key::PageUp},
        {ImGuiKey_PageDown, Key::PageDown}, {ImGuiKey_Home, Key::Home},       {ImGuiKey_End, Key::End},
        {ImGuiKey_Insert, Key::Insert},     {ImGuiKey_Delete, Key::Delete},   {ImGuiKey_Backspace, Key::Backspace},
        {ImGuiKey_Space, Key::Space},       {ImGuiKey_Enter, Key::Enter},     {ImGuiKey_Escape, Key::Escape},
        {ImGuiKey_KeyPadEnter, Key::KeypadEnter}, {ImGuiKey_A, Key::A},       {ImGuiKey_C, Key::C},
        {ImGuiKey_V, Key::V},               {ImGuiKey_X, Key::X},             {ImGuiKey_Y, Key::Y},
        {ImGuiKey_Z, Key::Z},
    };
    // KeyMap entries are indices into KeysDown, as written by take_frame_input; named keys not
    // listed keep their current entries.
    for (const auto& [imgui, key] : named) io.KeyMap[imgui] = key_index(key);
}

}  // namespace qm
