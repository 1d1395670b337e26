#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "core/job.hpp"
#include "support/wait.hpp"

namespace qm {
namespace {

TEST(Jobs, OneMessageThenRepaintAndSafeAfterWindowIsGone) {
    auto [tx, rx] = Channel<int>::make();
    std::atomic<int> repaints{0};
    auto repaint = std::make_shared<RepaintHandle>([&] { ++repaints; });
    spawn_job<int>(tx, repaint, [] { return 42; }, [](std::string) { return -1; });
    ASSERT_EQ(rx.recv_for(test::kWaitLimit), 42);
    EXPECT_FALSE(rx.try_recv().has_value());
    ASSERT_TRUE(test::wait_until([&] { return repaints > 0; }));
    EXPECT_EQ(repaints, 1);

    // After the window is gone a job's repaint request does nothing.
    repaint->disarm();
    repaint->request();
    EXPECT_EQ(repaints, 1);
}

// Whatever a job throws becomes its one message, with a repaint, and the process goes on.
TEST(Jobs, WhatAJobThrowsBecomesItsError) {
    const std::pair<std::function<std::string()>, std::string> cases[] = {
        {[]() -> std::string { throw std::bad_alloc(); }, "out of memory"},
        {[]() -> std::string { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {[]() -> std::string { throw 7; }, "unexpected error"},
    };
    for (const auto& [work, error] : cases) {
        auto [tx, rx] = Channel<std::string>::make();
        std::atomic<int> repaints{0};
        auto repaint = std::make_shared<RepaintHandle>([&] { ++repaints; });
        spawn_job<std::string>(tx, repaint, work, [](std::string what) { return "failed: " + what; });
        EXPECT_EQ(rx.recv_for(test::kWaitLimit), "failed: " + error);
        ASSERT_TRUE(test::wait_until([&] { return repaints > 0; }));
    }
    auto [tx, rx] = Channel<std::string>::make();
    spawn_detached([] { throw std::runtime_error("no job message"); }, [tx = tx](std::string what) { tx.send(what); });
    EXPECT_EQ(rx.recv_for(test::kWaitLimit), "no job message");
}

// Many short jobs, each ending about when the next starts: every one runs and reports.
// (Threads that were detached after they had ended once lost the next thread's work.)
TEST(Jobs, EveryShortJobRuns) {
    auto [tx, rx] = Channel<int>::make();
    constexpr int kRounds = 400, kAtOnce = 8;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kAtOnce; ++i) spawn_job<int>(tx, nullptr, [i] { return i; }, [](std::string) { return -1; });
        int sum = 0;
        for (int i = 0; i < kAtOnce; ++i) {
            const auto got = rx.recv_for(test::kWaitLimit);
            ASSERT_TRUE(got.has_value()) << "a job of round " << round << " never reported";
            sum += *got;
        }
        ASSERT_EQ(sum, kAtOnce * (kAtOnce - 1) / 2);
    }
}

}  // namespace
}  // namespace qm
