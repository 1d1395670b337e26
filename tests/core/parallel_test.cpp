#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/parallel.hpp"

namespace qm {
namespace {

TEST(ParallelTest, EveryIndexRunsOnceWhateverTheThreads) {
    for (size_t threads : {size_t{1}, size_t{4}, size_t{64}}) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
            std::vector<std::atomic<int>> runs(n);
            for_each_index_parallel(n, threads, [&](size_t i) { runs[i].fetch_add(1); });
            for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i << " of " << n << ", " << threads << " threads";
        }
    }
}

// The failure reported is the lowest index's, with every index before it done.
TEST(ParallelTest, TheFirstFailureInListOrderWins) {
    constexpr size_t kItems = 2000;
    for (size_t threads : {size_t{1}, size_t{4}}) {
        std::vector<std::atomic<int>> runs(kItems);
        size_t failed = 0;
        Status s = for_each_index_until_failure(
            kItems, threads,
            [&](size_t i) -> Status {
                runs[i].fetch_add(1);
                if (i == 700 || i == 701 || i == 1500) return Error("failed at " + std::to_string(i));
                return {};
            },
            failed);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().display(), "failed at 700");
        EXPECT_EQ(failed, 700u);
        for (size_t i = 0; i <= 700; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
    size_t untouched = 7;
    EXPECT_TRUE(for_each_index_until_failure(10, 4, [](size_t) -> Status { return {}; }, untouched));
    EXPECT_EQ(untouched, 7u);
}

// ... also when a higher index failed first. Three items on three threads, each thread held in
// its first item until every thread has one: the two helper threads' items fail, the higher at
// once, the lower after the higher has returned and a moment more for its failure to be taken
// in (a right answer does not hang on that moment; a wrong one needs it to show). The calling
// thread's item, if it gets one, succeeds. (Nothing here waits on a thread's end: MinGW's
// runtime under Wine ends a thread's thread-local objects late, at times after the join.)
TEST(ParallelTest, ALowerFailureWinsOverAHigherOneThatCameFirst) {
    struct Order {
        std::mutex m;
        std::thread::id caller = std::this_thread::get_id();
        std::vector<size_t> helper_items;
        std::atomic<bool> higher_returned{false};
        std::atomic<bool> stuck{false};
        std::vector<size_t> items() {
            std::lock_guard lock(m);
            return helper_items;
        }
        // Until `ready` holds; a deadline of seconds keeps a fault from hanging the test.
        void wait(const std::function<bool()>& ready) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!ready()) {
                if (std::chrono::steady_clock::now() > end) {
                    stuck = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    };
    // Set as the higher failure's item returns.
    struct SetOnReturn {
        std::atomic<bool>& flag;
        ~SetOnReturn() { flag = true; }
    };
    Order order;
    size_t failed = 0;
    Status s = for_each_index_until_failure(
        3, 3,
        [&](size_t i) -> Status {
            if (std::this_thread::get_id() == order.caller) {
                order.wait([&] { return order.items().size() == 2; });
                return {};
            }
            {
                std::lock_guard lock(order.m);
                order.helper_items.push_back(i);
            }
            order.wait([&] { return order.items().size() == 2; });
            const std::vector<size_t> items = order.items();
            if (i == std::max(items[0], items[1])) {
                SetOnReturn returned{order.higher_returned};
                return Error("failed at " + std::to_string(i));
            }
            order.wait([&] { return order.higher_returned.load(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return Error("failed at " + std::to_string(i));
        },
        failed);
    ASSERT_FALSE(order.stuck) << "the items did not spread over the three threads";
    const std::vector<size_t> items = order.items();
    ASSERT_EQ(items.size(), 2u);
    const size_t lower = std::min(items[0], items[1]);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().display(), "failed at " + std::to_string(lower));
    EXPECT_EQ(failed, lower);
}

// What the work throws, on a helper thread or the calling one, reaches the caller after every
// thread has ended; it does not end the program.
TEST(ParallelTest, WhatTheWorkThrowsReachesTheCaller) {
    for (size_t threads : {size_t{1}, size_t{4}}) {
        for (size_t throwing : {size_t{0}, size_t{999}}) {
            std::atomic<int> running{0};
            try {
                for_each_index_parallel(1000, threads, [&](size_t i) {
                    ++running;
                    if (i == throwing) {
                        --running;
                        throw std::runtime_error("out of memory at " + std::to_string(i));
                    }
                    --running;
                });
                ADD_FAILURE() << "nothing was thrown";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "out of memory at " + std::to_string(throwing));
            }
            EXPECT_EQ(running.load(), 0);
        }
    }
}

}  // namespace
}  // namespace qm
