/*
 * Checks the key picture's layout and helpers. build_keyboard_layout and build_mouse_layout must
 * return caps in a fixed order with unique canonical names, placed in key units inside a bounded
 * area with no two overlapping. key_grid_unit turns a pixel width into a whole unit,
 * key_preview_text shortens a bound command to fit a width, and key_cap_matches filters caps by
 * search text. The local helpers index caps by name and test rectangles for intersection, and each
 * test builds its layout afresh.
 */
#include "binds/key_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "binds/binds.hpp"

namespace qm {
namespace {

struct Place {
    float x, y, w, h;
};

// Indexes caps by name for lookups; a repeated name would keep only its last cap, which the
// ordering test rules out by checking that names are unique.
std::map<std::string, Place> by_key(const std::vector<KeyCap>& caps) {
    std::map<std::string, Place> m;
    for (const KeyCap& c : caps) m[std::string(c.key)] = {c.x, c.y, c.w, c.h};
    return m;
}

bool overlap(const KeyCap& a, const KeyCap& b) {
    // Strict comparisons, so caps that only share an edge don't count: "`" ends at 1.25 + 1 = 2.25
    // where TAB begins, and 2.25 < 2.25 is false.
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(KeyLayout, KeyboardCapsInOrderWithCanonicalNames) {
    const std::vector<KeyCap> caps = build_keyboard_layout();
    ASSERT_EQ(caps.size(), 103u);
    EXPECT_EQ(caps.front().key, "ESCAPE");
    EXPECT_EQ(caps.back().key, "KP_DEL");
    // Rows 1 to 3, then KP_PLUS, rows 4 and 5, then KP_ENTER, then row 6.
    EXPECT_EQ(caps[55].key, "KP_9");
    EXPECT_EQ(caps[56].key, "KP_PLUS");
    EXPECT_EQ(caps[57].key, "CAPSLOCK");
    EXPECT_EQ(caps[88].key, "KP_3");
    EXPECT_EQ(caps[89].key, "KP_ENTER");
    EXPECT_EQ(caps[90].key, "CTRL");

    std::set<std::string_view> keys;
    for (const KeyCap& c : caps) {
        EXPECT_TRUE(keys.insert(c.key).second) << c.key;
        // Every name is already in canonical form, so canonical_key_name gives it back unchanged.
        EXPECT_EQ(canonical_key_name(c.key), c.key);
        EXPECT_FALSE(c.label.empty());
        EXPECT_LE(c.x + c.w, 22.5f) << c.key;
        EXPECT_LE(c.y + c.h, 6.25f) << c.key;
    }
    // Every pair is checked once, 103 · 102 / 2 = 5253 comparisons, naming both keys on failure.
    for (size_t i = 0; i < caps.size(); ++i)
        for (size_t j = i + 1; j < caps.size(); ++j) EXPECT_FALSE(overlap(caps[i], caps[j])) << caps[i].key << " " << caps[j].key;
}

TEST(KeyLayout, KeyboardPositions) {
    const auto m = by_key(build_keyboard_layout());
    // A sample from each row and block: the top row sits at y 0 and the next starts at 1.25,
    // leaving a quarter-unit gap, and KP_PLUS and KP_ENTER are two units tall.
    const std::map<std::string, Place> expected = {
        {"ESCAPE", {0, 0, 1, 1}},         {"F1", {2, 0, 1, 1}},          {"F5", {6.5f, 0, 1, 1}},
        {"F12", {14, 0, 1, 1}},           {"SCROLLLOCK", {16.25f, 0, 1, 1}}, {"PAUSE", {17.25f, 0, 1, 1}},
        {"`", {0, 1.25f, 1, 1}},          {"BACKSPACE", {13, 1.25f, 2, 1}},  {"INS", {15.25f, 1.25f, 1, 1}},
        {"NUMLOCK", {18.5f, 1.25f, 1, 1}}, {"KP_MINUS", {21.5f, 1.25f, 1, 1}}, {"TAB", {0, 2.25f, 1.5f, 1}},
        {"q", {1.5f, 2.25f, 1, 1}},       {"\\", {13.5f, 2.25f, 1.5f, 1}}, {"DEL", {15.25f, 2.25f, 1, 1}},
        {"KP_7", {18.5f, 2.25f, 1, 1}},   {"KP_PLUS", {21.5f, 2.25f, 1, 2}}, {"CAPSLOCK", {0, 3.25f, 1.75f, 1}},
        {"SEMICOLON", {10.75f, 3.25f, 1, 1}}, {"ENTER", {12.75f, 3.25f, 2.25f, 1}}, {"KP_4", {18.5f, 3.25f, 1, 1}},
        {"SHIFT", {0, 4.25f, 2.25f, 1}},  {"RSHIFT", {12.25f, 4.25f, 2.75f, 1}}, {"UPARROW", {16.25f, 4.25f, 1, 1}},
        {"KP_1", {18.5f, 4.25f, 1, 1}},   {"KP_ENTER", {21.5f, 4.25f, 1, 2}}, {"CTRL", {0, 5.25f, 1.25f, 1}},
        {"SPACE", {3.75f, 5.25f, 6.25f, 1}}, {"RCTRL", {13.75f, 5.25f, 1.25f, 1}}, {"LEFTARROW", {15.25f, 5.25f, 1, 1}},
        {"RIGHTARROW", {17.25f, 5.25f, 1, 1}}, {"KP_0", {18.5f, 5.25f, 2, 1}}, {"KP_DEL", {20.5f, 5.25f, 1, 1}},
    };
    for (const auto& [key, p] : expected) {
        auto it = m.find(key);
        ASSERT_NE(it, m.end()) << key;
        EXPECT_FLOAT_EQ(it->second.x, p.x) << key;
        EXPECT_FLOAT_EQ(it->second.y, p.y) << key;
        EXPECT_FLOAT_EQ(it->second.w, p.w) << key;
        EXPECT_FLOAT_EQ(it->second.h, p.h) << key;
    }
    EXPECT_EQ(m.count("F13"), 0u);
}

TEST(KeyLayout, MouseCaps) {
    const std::vector<KeyCap> caps = build_mouse_layout();
    ASSERT_EQ(caps.size(), 7u);
    const char* order[] = {"MOUSE1", "MWHEELUP", "MOUSE3", "MWHEELDOWN", "MOUSE2", "MOUSE5", "MOUSE4"};
    for (size_t i = 0; i < caps.size(); ++i) EXPECT_EQ(caps[i].key, order[i]);
    const auto m = by_key(caps);
    EXPECT_FLOAT_EQ(m.at("MOUSE2").x, 2.6f);
    EXPECT_FLOAT_EQ(m.at("MWHEELDOWN").y, 1.4f);
    EXPECT_FLOAT_EQ(m.at("MOUSE4").y, 3.25f);
    for (const KeyCap& c : caps) {
        // The small margin allows for float rounding, as mouse positions such as 2.6 and 1.4 have
        // no exact float form.
        EXPECT_LE(c.x + c.w, kMouseBlockWidth + 1e-5f) << c.key;
        EXPECT_LE(c.y + c.h, kMouseBlockHeight + 1e-5f) << c.key;
    }
    for (size_t i = 0; i < caps.size(); ++i)
        for (size_t j = i + 1; j < caps.size(); ++j) EXPECT_FALSE(overlap(caps[i], caps[j]));
}

TEST(KeyLayout, UnitFromWidth) {
    // Pins the unit as a whole number: 552 pixels give 20 and one pixel less drops to 19, so the
    // result is rounded down; 125 / 20 shows the picture is 6.25 units tall, and a zero width
    // gives zero.
    EXPECT_EQ(kPictureWidthUnits, std::nextafter(27.6f, 0.0f));
    EXPECT_EQ(key_grid_unit(552.0f), 20.0f);
    EXPECT_EQ(key_grid_unit(551.0f), 19.0f);
    EXPECT_EQ(kPictureHeightUnits * key_grid_unit(552.0f), 125.0f);
    EXPECT_EQ(key_grid_unit(0.0f), 0.0f);
}

TEST(KeyLayout, PreviewText) {
    struct Case {
        const char* command;
        float width;
        const char* preview;
    };
    // The rows show the rules: a chain of buy commands becomes "$", the first item and "+" with
    // the count of the others; say and say_team show a leading quote; a leading "+" is dropped;
    // empty or blank commands give nothing; a text too wide is cut and ends in an ellipsis.
    const Case cases[] = {
        {"buy ak47; buy vesthelm; buy defuser", 60, "$ak47+2"},
        {"buy ak47", 60, "$ak47"},
        {"say_team gg", 60, "\"gg"},
        {"say \"gl hf\"", 80, "\"\"gl hf\""},
        {"+forward", 57, "forward"},
        {"+qm_qm_rifle; slot1", 57, "rifle"},
        {"", 57, ""},
        {" ; ", 57, ""},
        // n = (37 - 4) / 5.2 = 6: longer previews keep 5 characters and "…".
        {"toggleconsole", 37, "toggl\xE2\x80\xA6"},
        {"slot10", 37, "slot10"},
        // Never fewer than 3 characters.
        {"+forward", 5, "fo\xE2\x80\xA6"},
        // Characters, not bytes.
        {"say \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 37, "\"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
    };
    for (const Case& c : cases) EXPECT_EQ(key_preview_text(c.command, c.width), c.preview) << c.command;
}

TEST(KeyLayout, SearchMatch) {
    using C = std::optional<std::string_view>;
    // An unbound cap matches an empty query; otherwise the query matches, ignoring case, text
    // inside the command or the whole label.
    EXPECT_TRUE(key_cap_matches(std::nullopt, "Esc", ""));
    EXPECT_TRUE(key_cap_matches(C("+JUMP"), "Space", "jump"));
    EXPECT_TRUE(key_cap_matches(C("say \xC3\x84RGER"), "Y", "\xC3\xA4rger"));  // full Unicode lower case
    EXPECT_TRUE(key_cap_matches(std::nullopt, "Esc", "ESC"));
    EXPECT_TRUE(key_cap_matches(C("cancelselect"), "Esc", "esc"));
    EXPECT_FALSE(key_cap_matches(std::nullopt, "Esc", "jump"));
    EXPECT_FALSE(key_cap_matches(C("+duck"), "Ctrl", "jump"));
    // The label must equal the text, not contain it.
    EXPECT_FALSE(key_cap_matches(std::nullopt, "Enter", "ent"));
}

}  // namespace
}  // namespace qm
