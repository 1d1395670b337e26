#include <gtest/gtest.h>

#include <atomic>

#include "core/job.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

TEST(Jobs, OneMessageThenRepaintAndSafeAfterWindowIsGone) {
    auto [tx, rx] = Channel<int>::make();
    std::atomic<int> repaints{0};
    auto repaint = std::make_shared<RepaintHandle>([&] { ++repaints; });
    spawn_job<int>(tx, repaint, [] { return 42; });
    ASSERT_EQ(rx.recv_for(test::kWaitLimit), 42);
    EXPECT_FALSE(rx.try_recv().has_value());
    ASSERT_TRUE(test::wait_until([&] { return repaints > 0; }));
    EXPECT_EQ(repaints, 1);

    // After the window is gone a job's repaint request does nothing.
    repaint->disarm();
    repaint->request();
    EXPECT_EQ(repaints, 1);
}

}  // namespace
}  // namespace qm
