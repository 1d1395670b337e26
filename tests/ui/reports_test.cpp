/*
 * Tests the reporting helpers of the app: toasts, activity log lines and the confirm dialog.
 * Reports go through toast_ok, toast_error, toast_result and ask_confirm. Effects are checked
 * through the app's toast and pending_confirm, the log lines, and the windows drawn in later
 * frames. The fixture's clock decides when a toast expires. ReportsTest matches timestamped log
 * lines and renders a dialog until its two buttons can be clicked.
 */
#include <gtest/gtest.h>

#include <regex>

#include "ui/app_fixture.hpp"
#include "ui/color.hpp"
#include "ui/reports.hpp"

namespace qm {
namespace {

using test::flat_button_rects;

class ReportsTest : public test::AppFixture {
protected:
    // "hh:mm:ss  <message>"
    static bool is_line(const std::string& line, const std::string& message) {
        // Checks only the shape of the time; the prefix "hh:mm:ss" plus two spaces is ten
        // characters, hence substr(10).
        static const std::regex time("^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]  ");
        return std::regex_search(line, time) && line.substr(10) == message;
    }
    // The two buttons of the shown dialog: confirm, then "Cancel".
    std::vector<ui::Rect> dialog_buttons() {
        // No dialog window gives an empty list, so the size check in show_dialog fails instead of
        // crashing.
        ImGuiWindow* w = confirm_window();
        return w ? flat_button_rects(w->DrawList) : std::vector<ui::Rect>{};
    }
    void show_dialog() {
        frame();
        frame();  // the dialog sizes itself in its first frame
        ASSERT_NE(confirm_window(), nullptr);
        ASSERT_EQ(dialog_buttons().size(), 2u);
    }
};

TEST_F(ReportsTest, EachReportIsAToastAndALogLine) {
    make();
    toast_ok(*app, "Binds saved.");
    ASSERT_TRUE(app->toast);
    EXPECT_EQ(app->toast->text, "Binds saved.");
    EXPECT_TRUE(app->toast->ok);
    // A toast records the fixture's clock at the moment it is raised.
    EXPECT_EQ(app->toast->shown_at, clock);
    EXPECT_TRUE(is_line(log_lines().at(0), "Binds saved."));

    advance(std::chrono::seconds(1));
    toast_error(*app, "disk full");
    EXPECT_EQ(app->toast->text, "disk full");
    EXPECT_FALSE(app->toast->ok);
    EXPECT_EQ(app->toast->shown_at, clock);
    // Two reports: the toast shows the second, the log holds both, the second in front.
    ASSERT_EQ(log_lines().size(), 2u);
    // Log lines put the newest first, and errors gain an "ERROR " prefix that the toast leaves
    // out.
    EXPECT_TRUE(is_line(log_lines()[0], "ERROR disk full"));
    EXPECT_TRUE(is_line(log_lines()[1], "Binds saved."));

    toast_result(*app, Result<std::string>(Error("access denied").context("writing C:\\x.vcfg")));
    // The context is put in front of the error, joined by ": ".
    EXPECT_EQ(app->toast->text, "writing C:\\x.vcfg: access denied");
    EXPECT_FALSE(app->toast->ok);
    EXPECT_TRUE(is_line(log_lines()[0], "ERROR writing C:\\x.vcfg: access denied"));

    toast_result(*app, Result<std::string>(std::string("Crosshair saved.")));
    EXPECT_TRUE(app->toast->ok);
    EXPECT_EQ(app->toast->text, "Crosshair saved.");
    EXPECT_TRUE(is_line(log_lines()[0], "Crosshair saved."));
}

TEST_F(ReportsTest, UpdateNoticeIsLogged) {
    // Launch arguments as after an update; make reads them and logs the old and new version.
    args = {"quellmark", "--updated-from=0.1.9"};
    make();
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_TRUE(is_line(log_lines()[0], "Updated from v0.1.9 to v0.2.0."));
}

TEST_F(ReportsTest, ToastLivesSixOrFourteenSeconds) {
    struct Case {
        bool ok;
        std::chrono::milliseconds after;
        bool shown;
    };
    // Ok toasts last up to and including 6000 ms, errors up to 14000 ms. A clock behind shown_at
    // (-5000 ms) still shows the toast.
    const Case cases[] = {
        {true, std::chrono::milliseconds(6000), true},   {true, std::chrono::milliseconds(6001), false},
        {false, std::chrono::milliseconds(6001), true},  {false, std::chrono::milliseconds(14000), true},
        {false, std::chrono::milliseconds(14001), false}, {true, std::chrono::milliseconds(-5000), true},
    };
    make();
    for (const Case& c : cases) {
        const Instant start = clock;
        if (c.ok)
            toast_ok(*app, "done");
        else
            toast_error(*app, "broken");
        clock = start + c.after;
        frame();
        EXPECT_EQ(app->toast.has_value(), c.shown) << c.ok << " " << c.after.count();
        EXPECT_EQ(toast_window() != nullptr, c.shown) << c.ok << " " << c.after.count();
        if (c.shown) {
            // The stripe tells the kind: accent colour for ok, kError for failures.
            const ImU32 stripe = c.ok ? ui::accent_color() : ui::col::kError;
            EXPECT_TRUE(test::draw_list_has_color(toast_window()->DrawList, stripe));
        }
        // The clock is put back so each case measures from the same start.
        clock = start;
    }
}

TEST_F(ReportsTest, ToastSitsInTheLowerRightAndGrowsUpwards) {
    make();
    frame();
    // The content area for a 1060 x 720 window, against which the toast's corner is measured.
    const ui::Rect area = chrome_layout(ImVec2(1060.0f, 720.0f)).content;
    toast_ok(*app, "Short.");
    frame();
    // The box: its fill, 12 px inside the area's lower right corner.
    auto box = [&] {
        ImGuiWindow* w = toast_window();
        EXPECT_NE(w, nullptr);
        for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
            // The first vertex of the fill colour starts the box's quad; q[2] is its opposite
            // corner.
            if (v.col != ui::rgb(0x141414)) continue;
            const ImDrawVert* q = &v;
            return ui::Rect{q[0].pos, q[2].pos};
        }
        return ui::Rect{};
    };
    ui::Rect b = box();
    EXPECT_EQ(b.max.x, area.max.x - 12.0f);
    EXPECT_EQ(b.max.y, area.max.y - 12.0f);
    // The short text fits on one line, plus 24 px of padding in all.
    EXPECT_NEAR(b.width(), ui::text_size(ui::font_of(ui::Family::Proportional, 11.0f), "Short.").x + 24.0f, 0.01f);
    const float short_height = b.height();

    std::string long_text;
    // Sixty words force wrapping, and the format specifiers must be drawn as plain text.
    for (int i = 0; i < 60; ++i) long_text += "word%n%s ";
    toast_error(*app, long_text);
    frame();
    b = box();
    EXPECT_EQ(b.max.x, area.max.x - 12.0f);
    EXPECT_EQ(b.max.y, area.max.y - 12.0f);
    EXPECT_GT(b.height(), short_height * 2.0f);
    // Width is capped at the area minus 60 px, plus the padding, so long text grows upwards
    // instead.
    EXPECT_LE(b.width(), area.width() - 60.0f + 24.0f);
}

TEST_F(ReportsTest, ClickDismissesTheToast) {
    make();
    frame();
    toast_error(*app, "Saving settings failed: disk full");
    frame();
    ImGuiWindow* w = toast_window();
    ASSERT_NE(w, nullptr);
    // A click anywhere on the toast dismisses it at once; its window is gone from the next frame.
    click(ImVec2(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->Size.y * 0.5f));
    EXPECT_FALSE(app->toast.has_value());
    frame();
    EXPECT_EQ(toast_window(), nullptr);
}

TEST_F(ReportsTest, ConfirmRunsTheActionOnce) {
    make();
    int runs = 0;
    // User text in the message is shown as it is: never a format or an id.
    ask_confirm(*app, "Delete snapshot?", "Permanently delete \"%n%s ###x\"?", "Delete", [&](App&) { ++runs; });
    show_dialog();
    const ui::Rect confirm = dialog_buttons()[0];
    // The buttons have fixed widths: 120 px to confirm, 90 px for Cancel.
    EXPECT_EQ(confirm.width(), 120.0f);
    EXPECT_EQ(dialog_buttons()[1].width(), 90.0f);
    click(confirm.center());
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(app->pending_confirm.has_value());
    // More frames must not run the action again once the dialog is closed.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(confirm_window(), nullptr);
}

TEST_F(ReportsTest, ANewerQuestionReplacesTheOlder) {
    make();
    std::vector<std::string> ran;
    ask_confirm(*app, "Delete snapshot?", "first", "Delete", [&](App&) { ran.push_back("first"); });
    show_dialog();
    // The second question replaces the first while it is shown; only its action runs.
    ask_confirm(*app, "Save binds?", "second", "Save", [&](App&) { ran.push_back("second"); });
    show_dialog();
    EXPECT_EQ(app->pending_confirm->title, "Save binds?");
    click(dialog_buttons()[0].center());
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
}

TEST_F(ReportsTest, CancelEscapeAndBackdropDropTheAction) {
    enum class Way { Cancel, Escape, Backdrop };
    for (Way way : {Way::Cancel, Way::Escape, Way::Backdrop}) {
        make();
        int runs = 0;
        ask_confirm(*app, "Save crosshair?", "Write this crosshair?", "Save", [&](App&) { ++runs; });
        show_dialog();
        switch (way) {
        case Way::Cancel: click(dialog_buttons()[1].center()); break;
        case Way::Escape: frame({test::key(Key::Escape)}); break;
        // A point away from the dialog, on the backdrop.
        case Way::Backdrop: click(ImVec2(40.0f, 650.0f)); break;
        }
        EXPECT_FALSE(app->pending_confirm.has_value()) << static_cast<int>(way);
        frame();
        frame();
        EXPECT_EQ(confirm_window(), nullptr) << static_cast<int>(way);
        EXPECT_EQ(runs, 0) << static_cast<int>(way);
        // The page behind took no click either.
        EXPECT_EQ(app->tab, Tab::Crosshair);
        destroy();
        new_window();
    }
}

TEST_F(ReportsTest, AConfirmedActionMayAskAgain) {
    make();
    int second_runs = 0;
    // The action asks a new question itself; that question must still be pending after the first
    // dialog closes.
    ask_confirm(*app, "Restore snapshot?", "first", "Restore", [&](App& a) {
        ask_confirm(a, "Update to v0.3.0?", "then this", "Update & restart", [&](App&) { ++second_runs; });
    });
    show_dialog();
    click(dialog_buttons()[0].center());
    ASSERT_TRUE(app->pending_confirm.has_value());
    EXPECT_EQ(app->pending_confirm->title, "Update to v0.3.0?");
    show_dialog();
    click(dialog_buttons()[0].center());
    EXPECT_EQ(second_runs, 1);
    EXPECT_FALSE(app->pending_confirm.has_value());
}

}  // namespace
}  // namespace qm
