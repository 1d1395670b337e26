/*
 * Checks the shared watcher state reached through lock(): its fresh contents, and the activity
 * log, which stores lines newest first, stamps each with the local time, keeps at most 200 lines,
 * and takes appends from several threads without losing any.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "watcher/watcher.hpp"

namespace qm {
namespace {

// Copies the log while holding the lock, so the front element is the newest line.
std::vector<std::string> lines(WatcherShared& s) {
    auto g = s.lock();
    return {g->log.begin(), g->log.end()};
}

TEST(ActivityLog, NewState) {
    auto shared = new_watcher_shared();
    auto g = shared->lock();
    EXPECT_EQ(g->backend_status.kind, BackendStatus::Kind::Detecting);
    EXPECT_TRUE(g->log.empty());
    EXPECT_TRUE(g->displays.empty());
    EXPECT_FALSE(g->foreground.has_value());
    EXPECT_FALSE(g->focused.has_value());
}

TEST(ActivityLog, LinesCarryTheLocalTimeAndTwoBlanks) {
    auto shared = new_watcher_shared();
    log_activity_str(shared, "");
    log_activity(shared, "ERROR  two blanks kept ");
    auto l = lines(*shared);
    ASSERT_EQ(l.size(), 2u);
    const std::regex line("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]  (.*)$");
    std::smatch m;
    // Each line is "HH:MM:SS" followed by two blanks, with the message kept verbatim, trailing
    // blank included. Because the log is newest first, l[1] is the line written first.
    ASSERT_TRUE(std::regex_match(l[1], m, line)) << l[1];
    EXPECT_EQ(m[2], "");
    ASSERT_TRUE(std::regex_match(l[0], m, line)) << l[0];
    EXPECT_EQ(m[2], "ERROR  two blanks kept ");
}

TEST(ActivityLog, KeepsTheNewest200) {
    auto shared = new_watcher_shared();
    for (int i = 0; i < 201; ++i) log_activity(shared, "line " + std::to_string(i));
    auto l = lines(*shared);
    ASSERT_EQ(l.size(), 200u);
    EXPECT_EQ(l.front().substr(10), "line 200");
    EXPECT_EQ(l.back().substr(10), "line 1");
}

TEST(ActivityLog, TwoThreadsAppendWithoutLoss) {
    auto shared = new_watcher_shared();
    auto writer = [&](const char* who) {
        for (int i = 0; i < 90; ++i) log_activity_str(shared, who);
    };
    std::thread a(writer, "watcher");
    std::thread b(writer, "window");
    a.join();
    b.join();
    auto l = lines(*shared);
    // 180 lines is 2 × 90, which stays under the 200-line cap, so any shortfall would mean a lost
    // append.
    EXPECT_EQ(l.size(), 180u);
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.ends_with("watcher"); }), 90);
}

}  // namespace
}  // namespace qm
