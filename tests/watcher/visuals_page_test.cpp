/*
 * Checks the Visuals page helpers: adding vibrance rules with case-insensitive de-duplication,
 * trimming a typed program name, building rule and running-app labels, and turning a WatcherState
 * into the displays card view. The card view function is pure, so each test simply fills a state
 * and reads back backend text, rows, badges, bar fills and the focused line.
 */
#include "watcher/visuals_page.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(VisualsRules, AddingKeepsOneRulePerProgramAndStartsAt80Enabled) {
    VibranceSettings v = default_vibrance_settings();
    // The defaults already hold a cs2.exe rule, so adding "CS2.EXE" returns false, as does
    // "Game.Exe" once "game.exe" exists. New rules keep the spelling they were given, with 80% and
    // enabled set.
    EXPECT_FALSE(add_vibrance_rule(v, "CS2.EXE"));
    EXPECT_TRUE(add_vibrance_rule(v, "game.exe"));
    EXPECT_FALSE(add_vibrance_rule(v, "Game.Exe"));
    ASSERT_EQ(v.rules.size(), 2u);
    EXPECT_EQ(v.rules[1], (VibranceRule{"game.exe", 80, true}));

    EXPECT_EQ(pending_program_name("  game.exe \t"), "game.exe");
    EXPECT_EQ(pending_program_name("\xE3\x80\x80game.exe\xC2\xA0"), "game.exe");  // Unicode white space
    // A name that is all white space yields an empty optional, not an empty string.
    EXPECT_FALSE(pending_program_name(" \n "));

    // A known program gets its display name followed by the lower-cased executable; an unknown one
    // shows only the name as given.
    EXPECT_EQ(vibrance_rule_label({"CS2.exe", 80, true}), "Counter-Strike 2  (cs2.exe)");
    EXPECT_EQ(vibrance_rule_label({"game.exe", 80, true}), "game.exe");
}

TEST(VisualsRules, RunningAppTitlesAreCutBy36Characters) {
    EXPECT_EQ(running_app_label({"a.exe", "short"}), "a.exe  \xE2\x80\x94  short");
    const std::string long_title(40, 'x');
    // The cut counts characters, not bytes: 40 two-byte letters keep 36 characters, which is 72
    // bytes.
    EXPECT_EQ(running_app_label({"a.exe", long_title}), "a.exe  \xE2\x80\x94  " + std::string(36, 'x'));
    // 40 two-byte letters: 36 whole characters, never half of one.
    std::string umlauts;
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";
    EXPECT_EQ(running_app_label({"a.exe", umlauts}), "a.exe  \xE2\x80\x94  " + umlauts.substr(0, 72));
}

TEST(VisualsDisplays, CardViewFollowsTheWatcherState) {
    WatcherState s;
    // A default-constructed state counts as still detecting, has no display rows, and shows a
    // placeholder in the focused line.
    DisplaysCardView v = displays_card_view(s);
    EXPECT_EQ(v.backend, DisplaysCardView::Backend::Detecting);
    EXPECT_EQ(v.backend_text, "Detecting GPU\xE2\x80\xA6");
    EXPECT_TRUE(v.rows.empty());
    EXPECT_EQ(v.focused_line, "Focused: \xE2\x80\x94");

    s.backend_status = BackendStatus::unavailable("nvapi64.dll not found (no NVIDIA driver installed)");
    s.foreground = Foreground{"explorer.exe", "\\\\.\\DISPLAY2"};
    v = displays_card_view(s);
    EXPECT_EQ(v.backend, DisplaysCardView::Backend::Unavailable);
    EXPECT_EQ(v.backend_text, "nvapi64.dll not found (no NVIDIA driver installed)");
    // Both the focused line and the row names drop the leading "\\.\" prefix from the monitor
    // name.
    EXPECT_EQ(v.focused_line, "Focused: explorer.exe on DISPLAY2");

    s.backend_status = BackendStatus::ready("NVIDIA");
    s.displays = {{"\\\\.\\DISPLAY1", 0, 0, 63}, {"\\\\.\\DISPLAY2", 63, 0, 63}, {"flat", 7, 5, 5}};
    // The focused monitor is spelled in lower case, yet it still marks DISPLAY2, so monitor
    // matching ignores ASCII case.
    s.focused = FocusedProgram{"cs2.exe", "\\\\.\\display2", 100};
    v = displays_card_view(s);
    EXPECT_EQ(v.backend_text, "NVIDIA driver");
    ASSERT_EQ(v.rows.size(), 3u);
    EXPECT_EQ(v.rows[0].name, "DISPLAY1");
    EXPECT_EQ(v.rows[0].badge, "DESKTOP");
    EXPECT_FALSE(v.rows[0].focused);
    // Fill is (percent − 50) / 50: 50% gives 0 and 100% gives 1.
    EXPECT_EQ(v.rows[0].fill, 0.0f);
    EXPECT_EQ(v.rows[0].levels, "50%  (raw 0 of 0..63)");
    EXPECT_EQ(v.rows[1].badge, "CS2.EXE");
    EXPECT_TRUE(v.rows[1].focused);
    EXPECT_EQ(v.rows[1].fill, 1.0f);
    EXPECT_EQ(v.rows[1].levels, "100%  (raw 63 of 0..63)");
    EXPECT_EQ(v.rows[2].fill, 0.0f);  // an empty range shows an empty bar
    // Level 7 lies outside the empty range 5..5, so the row shows 50% and an empty bar, while the
    // raw text still shows the real numbers.
    EXPECT_EQ(v.rows[2].levels, "50%  (raw 7 of 5..5)");
    // The prefix is removed repeatedly, not just once.
    EXPECT_EQ(short_display_name("\\\\.\\\\\\.\\X"), "X");
}

}  // namespace
}  // namespace qm
