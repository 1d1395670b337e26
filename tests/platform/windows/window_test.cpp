#include <gtest/gtest.h>
#include <windows.h>

#include "core/text.hpp"
#include "platform/system.hpp"

namespace qm {
namespace {

// Wine makes no windows without a display; the full test run gives it one.
#define REQUIRE_WINDOWS(...) \
    if (!(__VA_ARGS__)) GTEST_SKIP() << "no window could be made (no display?)"

// A top-level window of this process, destroyed when dropped.
class TestWindow {
public:
    TestWindow(const wchar_t* title, bool visible) {
        static const wchar_t* cls = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"QmWinQueryTest";
            RegisterClassW(&wc);
            return L"QmWinQueryTest";
        }();
        hwnd_ = CreateWindowExW(0, cls, title, WS_POPUP, 10, 10, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
        // Shown without activation and hidden before it goes: Wine's X11 driver otherwise
        // waits seconds for focus events that never come without a window manager.
        if (hwnd_ && visible) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    }
    ~TestWindow() {
        if (!hwnd_) return;
        ShowWindow(hwnd_, SW_HIDE);
        DestroyWindow(hwnd_);
    }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

TEST(WindowQueries, CollectsOnlyVisibleTitledWindows) {
    TestWindow hidden(L"Hidden one", false);
    TestWindow untitled(L"", true);
    TestWindow shown(L"Quellmark test \u00e9", true);
    REQUIRE_WINDOWS(hidden.get() && untitled.get() && shown.get());

    RunningAppMap map;
    EXPECT_TRUE(collect_visible_window(hidden.get(), map));
    EXPECT_TRUE(collect_visible_window(untitled.get(), map));
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(collect_visible_window(shown.get(), map));
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, "quellmark_tests.exe");
    EXPECT_EQ(map.begin()->second, (RunningApp{"quellmark_tests.exe", "Quellmark test \xc3\xa9"}));

    // A second window of the same program keeps the first title.
    TestWindow second(L"Second", true);
    EXPECT_TRUE(collect_visible_window(second.get(), map));
    EXPECT_EQ(map.begin()->second.title, "Quellmark test \xc3\xa9");
}

TEST(WindowQueries, ListShowsThisProgramOnce) {
    TestWindow a(L"First window", true);
    TestWindow b(L"Other window", true);
    REQUIRE_WINDOWS(a.get() && b.get());
    auto apps = list_running_apps();
    size_t ours = 0;
    for (const RunningApp& app : apps)
        if (app.exe == "quellmark_tests.exe") ++ours;
    EXPECT_EQ(ours, 1u);
    for (size_t i = 1; i < apps.size(); ++i) EXPECT_LT(to_lower_unicode(apps[i - 1].exe), to_lower_unicode(apps[i].exe));
}

TEST(WindowQueries, ForegroundProgramAndScreen) {
    TestWindow w(L"Foreground test", true);
    REQUIRE_WINDOWS(w.get());
    EXPECT_GT(primary_screen_height(), 0);
    SetForegroundWindow(w.get());
    if (GetForegroundWindow() != w.get()) GTEST_SKIP() << "the system kept another window in front";
    auto fg = foreground_process();
    ASSERT_TRUE(fg.has_value());
    EXPECT_EQ(fg->exe, "quellmark_tests.exe");
    EXPECT_TRUE(fg->monitor.starts_with("\\\\.\\DISPLAY")) << fg->monitor;
}

}  // namespace
}  // namespace qm
