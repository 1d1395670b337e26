// The window's key codes reach the program one to one: every key the window system names has
// its own key, and the toolkit's named keys point at the right ones.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <iterator>
#include <set>
#include <utility>

#include "ui/runner/keys.hpp"

namespace qm {
namespace {

TEST(KeyCodes, EveryWindowKeyHasItsOwnKey) {
    std::set<Key> seen;
    // The loop runs from GLFW_KEY_UNKNOWN to one past GLFW_KEY_LAST, so both out-of-range ends are
    // probed as well; codes that translate to Key::Unknown are skipped, leaving only real keys in
    // the set.
    for (int code = GLFW_KEY_UNKNOWN; code <= GLFW_KEY_LAST + 1; ++code) {
        const Key k = key_from_glfw(code);
        if (k == Key::Unknown) continue;
        // insert returns false in .second when the key is already in the set, so two codes that
        // translate to the same key fail here, and the output names the second code.
        EXPECT_TRUE(seen.insert(k).second) << code;
    }
    // The distinct keys must number key_index(Key::Count) minus one, so every index below Count
    // except Unknown's is reached by some code.
    EXPECT_EQ(seen.size(), static_cast<size_t>(key_index(Key::Count) - 1));
    struct Pair {
        int code;
        Key key;
    };
    // Spot checks at the edges of GLFW's ranges: digits, letters, punctuation, the WORLD keys,
    // function keys up to F25, the keypad, and the two out-of-range codes.
    const Pair pairs[] = {
        {GLFW_KEY_UNKNOWN, Key::Unknown},   {GLFW_KEY_SPACE, Key::Space},        {GLFW_KEY_9, Key::Digit9},
        {GLFW_KEY_A, Key::A},               {GLFW_KEY_Z, Key::Z},                {GLFW_KEY_RIGHT_BRACKET, Key::RightBracket},
        {GLFW_KEY_GRAVE_ACCENT, Key::GraveAccent}, {GLFW_KEY_WORLD_2, Key::World2}, {GLFW_KEY_END, Key::End},
        {GLFW_KEY_PAUSE, Key::Pause},       {GLFW_KEY_F12, Key::F12},            {GLFW_KEY_F25, Key::F25},
        {GLFW_KEY_KP_ENTER, Key::KeypadEnter}, {GLFW_KEY_KP_EQUAL, Key::KeypadEqual}, {GLFW_KEY_MENU, Key::Menu},
        {GLFW_KEY_LAST + 1, Key::Unknown},
    };
    for (const Pair& p : pairs) EXPECT_EQ(key_from_glfw(p.code), p.key) << p.code;
}

// The toolkit's named keys, as its GLFW backend maps them, through the translation.
TEST(KeyCodes, ToolkitKeysPointAtTheirKeys) {
    const std::pair<ImGuiKey_, int> named[] = {
        {ImGuiKey_Tab, GLFW_KEY_TAB},           {ImGuiKey_LeftArrow, GLFW_KEY_LEFT},   {ImGuiKey_RightArrow, GLFW_KEY_RIGHT},
        {ImGuiKey_UpArrow, GLFW_KEY_UP},        {ImGuiKey_DownArrow, GLFW_KEY_DOWN},   {ImGuiKey_PageUp, GLFW_KEY_PAGE_UP},
        {ImGuiKey_PageDown, GLFW_KEY_PAGE_DOWN}, {ImGuiKey_Home, GLFW_KEY_HOME},       {ImGuiKey_End, GLFW_KEY_END},
        {ImGuiKey_Insert, GLFW_KEY_INSERT},     {ImGuiKey_Delete, GLFW_KEY_DELETE},    {ImGuiKey_Backspace, GLFW_KEY_BACKSPACE},
        {ImGuiKey_Space, GLFW_KEY_SPACE},       {ImGuiKey_Enter, GLFW_KEY_ENTER},      {ImGuiKey_Escape, GLFW_KEY_ESCAPE},
        {ImGuiKey_KeyPadEnter, GLFW_KEY_KP_ENTER}, {ImGuiKey_A, GLFW_KEY_A},           {ImGuiKey_C, GLFW_KEY_C},
        {ImGuiKey_V, GLFW_KEY_V},               {ImGuiKey_X, GLFW_KEY_X},              {ImGuiKey_Y, GLFW_KEY_Y},
        {ImGuiKey_Z, GLFW_KEY_Z},
    };
    // Ties the table's length to ImGuiKey_COUNT, so a named key added to the toolkit breaks the
    // build until it is listed here.
    static_assert(std::size(named) == ImGuiKey_COUNT);
    ImGuiIO io;
    map_keys(io);
    // Each KeyMap slot must hold the same index that the translation gives the matching GLFW code.
    for (const auto& [imgui, code] : named) EXPECT_EQ(io.KeyMap[imgui], key_index(key_from_glfw(code))) << code;
}

}  // namespace
}  // namespace qm
