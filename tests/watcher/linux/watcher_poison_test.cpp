#include <gtest/gtest.h>

#include <stdexcept>

#include "watcher/watcher.hpp"

namespace qm {
namespace {

// A holder that left by an exception may have left the state half-changed: the next lock
// stops the process instead of reading it.
TEST(WatcherSharedDeathTest, LockAfterAFailedHolderStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto shared = new_watcher_shared();
            try {
                auto g = shared->lock();
                g->log.push_front("half");
                throw std::runtime_error("holder died");
            } catch (const std::runtime_error&) {
            }
            log_activity_str(shared, "after");
        },
        "watcher state poisoned");
    // A holder that ends normally leaves it usable.
    auto shared = new_watcher_shared();
    { auto g = shared->lock(); }
    log_activity_str(shared, "fine");
    EXPECT_EQ(shared->lock()->log.size(), 1u);
}

}  // namespace
}  // namespace qm
