#include "ui/runner/keys.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <utility>

namespace qm {

void take_frame_input(std::vector<InputEvent>& pending, std::vector<InputEvent>& frame, ImGuiIO& io) {
    frame.clear();
    // A key goes down or up at most once in a frame: the toolkit sees a change only between frames.
    std::vector<Key> changed;
    size_t taken = 0;
    for (; taken < pending.size(); ++taken) {
        const InputEvent& e = pending[taken];
        if (e.kind == InputEvent::Kind::Char) {
            io.AddInputCharacter(e.codepoint);
            continue;
        }
        if (e.kind != InputEvent::Kind::Key) {
            frame.push_back(e);
            continue;
        }
        if (!e.repeat) {
            if (std::find(changed.begin(), changed.end(), e.key) != changed.end()) break;
            changed.push_back(e.key);
        }
        if (e.key != Key::Unknown) io.KeysDown[key_index(e.key)] = !e.release;
        if (!e.release) frame.push_back(e);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));

    auto down = [&](Key k) { return io.KeysDown[key_index(k)]; };
    io.KeyCtrl = down(Key::LeftControl) || down(Key::RightControl);
    io.KeyShift = down(Key::LeftShift) || down(Key::RightShift);
    io.KeyAlt = down(Key::LeftAlt) || down(Key::RightAlt);
#ifdef _WIN32
    io.KeySuper = false;
#else
    io.KeySuper = down(Key::LeftSuper) || down(Key::RightSuper);
#endif
}

void enter_activates(ImGuiIO& io) {
    // The toolkit reads Enter as "edit this field" only; on a button it acts as in any dialog.
    if ((io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) &&
        (io.KeysDown[key_index(Key::Enter)] || io.KeysDown[key_index(Key::KeypadEnter)]))
        io.NavInputs[ImGuiNavInput_Activate] = 1.0f;
}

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
    for (const auto& [imgui, key] : named) io.KeyMap[imgui] = key_index(key);
}

}  // namespace qm
