#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "snapshots/page.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

// A reading whose job failed (here Steam's registry could not be read) is taken again when the
// next one is due, not in the next frame and every frame after it.
TEST(ConfigsPageTest, FailedReadingWaitsUntilTheNextIsDue) {
    ConfigsPage page;
    auto reads = std::make_shared<std::atomic<int>>(0);
    BackupReadingSources from;
    from.now = std::chrono::steady_clock::time_point{} + 1h;
    from.account = 11;
    from.read_active_user = [reads]() -> std::optional<uint32_t> {
        if (++*reads == 1) throw std::runtime_error("registry unreadable");
        return 11;
    };
    const auto t0 = from.now;
    ASSERT_TRUE(page.readings_due(t0, from.account));
    page.start_readings(from);
    // The job answered once a reading 2 s on may start again.
    ASSERT_TRUE(test::wait_until([&] {
        page.take_readings(from.account);
        return page.readings_due(t0 + 2s, from.account);
    }));
    EXPECT_EQ(page.config_checked_for(), std::nullopt);  // nothing was read: no note either
    EXPECT_FALSE(page.lacks_game_config(from.account));
    EXPECT_FALSE(page.readings_due(t0 + 1ms, from.account));
    EXPECT_FALSE(page.readings_due(t0 + 1999ms, from.account));

    from.now = t0 + 2s;
    page.start_readings(from);
    ASSERT_TRUE(test::wait_until([&] {
        page.take_readings(from.account);
        return page.active_user() == 11u;
    }));
    EXPECT_EQ(page.config_checked_for(), 11u);
    EXPECT_EQ(reads->load(), 2);
}

}  // namespace
}  // namespace qm
