#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/job.hpp"

namespace qm {
namespace {

TEST(Jobs, OneMessageThenRepaintAndSafeAfterWindowIsGone) {
    auto [tx, rx] = Channel<int>::make();
    std::atomic<int> repaints{0};
    auto repaint = std::make_shared<RepaintHandle>([&] { ++repaints; });
    spawn_job<int>(tx, repaint, [] { return 42; });
    std::optional<int> got;
    for (int i = 0; i < 500 && !got; ++i) {
        got = rx.try_recv();
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(got, 42);
    EXPECT_FALSE(rx.try_recv().has_value());
    for (int i = 0; i < 500 && repaints == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(repaints, 1);

    // After the window is gone a job's repaint request does nothing.
    repaint->disarm();
    repaint->request();
    EXPECT_EQ(repaints, 1);
}

}  // namespace
}  // namespace qm
