/*
 * Lays out the binds picture as key caps in key units and makes the short texts the caps show.
 * add_row walks each keyboard row's table with a running x, and gaps move x without making a cap;
 * the two tall keypad keys are placed by hand. key_preview_text counts and cuts by code points, so
 * multi-byte characters stay whole.
 */
#include "key_layout.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "binds.hpp"
#include "core/text.hpp"

namespace qm {

namespace {

// One entry of a keyboard row; an empty key is a gap.
struct RowEntry {
    std::string_view key;
    std::string_view label;
    float w;
};

// Function row: 1.25 units of gap after F12 put Scrl at x 16.25 and Paus at 17.25, over End and
// PgDn, with nothing over Ins.
constexpr RowEntry kRow1[] = {
    {"ESCAPE", "Esc", 1},  {"", "", 1},          {"F1", "F1", 1},   {"F2", "F2", 1},   {"F3", "F3", 1},
    {"F4", "F4", 1},       {"", "", 0.5f},       {"F5", "F5", 1},   {"F6", "F6", 1},   {"F7", "F7", 1},
    {"F8", "F8", 1},       {"", "", 0.5f},       {"F9", "F9", 1},   {"F10", "F10", 1}, {"F11", "F11", 1},
    {"F12", "F12", 1},     {"", "", 0.25f},      {"", "", 1},       {"SCROLLLOCK", "Scrl", 1},
    {"PAUSE", "Paus", 1},
};
// The widths reach 22.5, the keyboard's full width: Backspace ends at 15, the Ins block spans
// 15.25 to 18.25 and the keypad spans 18.5 to 22.5.
constexpr RowEntry kRow2[] = {
    {"`", "`", 1}, {"1", "1", 1}, {"2", "2", 1}, {"3", "3", 1}, {"4", "4", 1},
    {"5", "5", 1}, {"6", "6", 1}, {"7", "7", 1}, {"8", "8", 1}, {"9", "9", 1},
    {"0", "0", 1}, {"-", "-", 1}, {"=", "=", 1}, {"BACKSPACE", "Bksp", 2}, {"", "", 0.25f},
    {"INS", "Ins", 1}, {"HOME", "Home", 1}, {"PGUP", "PgUp", 1}, {"", "", 0.25f},
    {"NUMLOCK", "Num", 1}, {"KP_DIVIDE", "/", 1}, {"KP_MULTIPLY", "*", 1}, {"KP_MINUS", "-", 1},
};
constexpr RowEntry kRow3[] = {
    {"TAB", "Tab", 1.5f}, {"q", "Q", 1}, {"w", "W", 1}, {"e", "E", 1}, {"r", "R", 1},
    {"t", "T", 1},        {"y", "Y", 1}, {"u", "U", 1}, {"i", "I", 1}, {"o", "O", 1},
    {"p", "P", 1},        {"[", "[", 1}, {"]", "]", 1}, {"\\", "\\", 1.5f}, {"", "", 0.25f},
    {"DEL", "Del", 1},    {"END", "End", 1}, {"PGDN", "PgDn", 1}, {"", "", 0.25f},
    {"KP_7", "7", 1},     {"KP_8", "8", 1},  {"KP_9", "9", 1},
};
// Enter ends at 15, and the 3.5 gap skips the arrow column, so KP_4 starts at 18.5 like the other
// keypad rows.
constexpr RowEntry kRow4[] = {
    {"CAPSLOCK", "Caps", 1.75f}, {"a", "A", 1}, {"s", "S", 1}, {"d", "D", 1}, {"f", "F", 1},
    {"g", "G", 1},               {"h", "H", 1}, {"j", "J", 1}, {"k", "K", 1}, {"l", "L", 1},
    {"SEMICOLON", ";", 1},       {"'", "'", 1}, {"ENTER", "Enter", 2.25f}, {"", "", 3.5f},
    {"KP_4", "4", 1},            {"KP_5", "5", 1}, {"KP_6", "6", 1},
};
// The 1.25 gaps on either side put the up arrow at 16.25, over the down arrow of row 6.
constexpr RowEntry kRow5[] = {
    {"SHIFT", "Shift", 2.25f}, {"z", "Z", 1}, {"x", "X", 1}, {"c", "C", 1}, {"v", "V", 1},
    {"b", "B", 1},             {"n", "N", 1}, {"m", "M", 1}, {",", ",", 1}, {".", ".", 1},
    {"/", "/", 1},             {"RSHIFT", "Shift", 2.75f}, {"", "", 1.25f},
    {"UPARROW", "\xE2\x86\x91", 1},  // ↑
    {"", "", 1.25f},           {"KP_1", "1", 1}, {"KP_2", "2", 1}, {"KP_3", "3", 1},
};
constexpr RowEntry kRow6[] = {
    {"CTRL", "Ctrl", 1.25f}, {"LWIN", "Win", 1.25f}, {"ALT", "Alt", 1.25f}, {"SPACE", "Space", 6.25f},
    {"RALT", "Alt", 1.25f},  {"RWIN", "Win", 1.25f}, {"APP", "Menu", 1.25f}, {"RCTRL", "Ctrl", 1.25f},
    {"", "", 0.25f},
    {"LEFTARROW", "\xE2\x86\x90", 1},   // ←
    {"DOWNARROW", "\xE2\x86\x93", 1},   // ↓
    {"RIGHTARROW", "\xE2\x86\x92", 1},  // →
    {"", "", 0.25f},         {"KP_0", "0", 2}, {"KP_DEL", ".", 1},
};

void add_row(std::vector<KeyCap>& caps, std::span<const RowEntry> row, float y) {
    float x = 0.0f;
    for (const RowEntry& e : row) {
        if (!e.key.empty()) caps.push_back(KeyCap{e.key, e.label, x, y, e.w, 1.0f});
        x += e.w;
    }
}

size_t code_point_count(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) next_code_point(s, i);
    return n;
}

}  // namespace

// KP_PLUS and KP_ENTER are two units tall and each spans two rows, in the column at x 21.5 where
// rows 3 to 6 end.
std::vector<KeyCap> build_keyboard_layout() {
    std::vector<KeyCap> caps;
    caps.reserve(103);
    add_row(caps, kRow1, 0.0f);
    add_row(caps, kRow2, 1.25f);
    add_row(caps, kRow3, 2.25f);
    caps.push_back(KeyCap{"KP_PLUS", "+", 21.5f, 2.25f, 1.0f, 2.0f});
    add_row(caps, kRow4, 3.25f);
    add_row(caps, kRow5, 4.25f);
    caps.push_back(KeyCap{"KP_ENTER", "Ent", 21.5f, 4.25f, 1.0f, 2.0f});
    add_row(caps, kRow6, 5.25f);
    return caps;
}

std::vector<KeyCap> build_mouse_layout() {
    return {
        KeyCap{"MOUSE1", "M1", 0.0f, 0.0f, 1.6f, 2.1f},
        KeyCap{"MWHEELUP", "\xE2\x96\xB2", 1.6f, 0.0f, 1.0f, 0.7f},  // ▲
        KeyCap{"MOUSE3", "M3", 1.6f, 0.7f, 1.0f, 0.7f},
        KeyCap{"MWHEELDOWN", "\xE2\x96\xBC", 1.6f, 1.4f, 1.0f, 0.7f},  // ▼
        KeyCap{"MOUSE2", "M2", 2.6f, 0.0f, 1.6f, 2.1f},
        KeyCap{"MOUSE5", "M5", 0.0f, 2.3f, 1.6f, 0.9f},
        KeyCap{"MOUSE4", "M4", 0.0f, 3.25f, 1.6f, 0.9f},
    };
}

bool is_layout_key(std::string_view key) {
    // Built once, on the first call. Names must match exactly, so letter keys match only by their
    // lower-case names.
    static const std::vector<KeyCap> caps = [] {
        std::vector<KeyCap> all = build_keyboard_layout();
        for (const KeyCap& c : build_mouse_layout()) all.push_back(c);
        return all;
    }();
    return std::any_of(caps.begin(), caps.end(), [&](const KeyCap& c) { return c.key == key; });
}

// For 600 px: 600 / 27.599998 ≈ 21.74, floored to 21 whole pixels per unit.
float key_grid_unit(float available_width) { return std::floor(available_width / kPictureWidthUnits); }

std::string key_preview_text(std::string_view command, float cell_width) {
    const std::vector<std::string> pieces = split_commands(command);
    std::string text;
    if (!pieces.empty()) {
        std::string_view p = pieces.front();
        // Only a buy chain counts its further pieces: "buy ak47; buy vest; buy defuser" shows
        // "$ak47+2". Any other chain shows its first piece alone.
        if (p.starts_with("buy ")) {
            text = "$";
            text += p.substr(4);
            if (pieces.size() > 1) {
                text += '+';
                text += std::to_string(pieces.size() - 1);
            }
        } else if (p.starts_with("say_team ")) {
            text = "\"";
            text += p.substr(9);
        } else if (p.starts_with("say ")) {
            text = "\"";
            text += p.substr(4);
        } else {
            while (p.starts_with('+')) p.remove_prefix(1);
            while (p.starts_with("qm_")) p.remove_prefix(3);
            text = p;
        }
    }
    // About 5.2 px per character after 4 px of padding, and never fewer than 3 characters. A 40 px
    // cap gives floor(36 / 5.2) = 6, and a tiny or negative fit gives 3.
    const float fit = std::floor((cell_width - 4.0f) / 5.2f);
    const size_t limit = fit > 3.0f ? static_cast<size_t>(fit) : 3;
    // Keeps limit − 1 code points and adds the ellipsis: with a limit of 6, "$ak47+2" becomes
    // "$ak47…".
    if (code_point_count(text) > limit) {
        std::string cut(code_point_prefix(text, limit - 1));
        cut += "\xE2\x80\xA6";  // …
        return cut;
    }
    return text;
}

bool key_cap_matches(const std::optional<std::string_view>& command, std::string_view label, std::string_view search) {
    if (search.empty()) return true;
    // An unbound cap can match only by its label, and only by the whole label: "w" lights W, but
    // "shi" does not light Shift.
    if (command && to_lower_unicode(*command).find(to_lower_unicode(search)) != std::string::npos) return true;
    return ascii_iequals(label, search);
}

}  // namespace qm
