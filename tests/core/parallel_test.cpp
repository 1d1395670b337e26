#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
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

// The failure reported is the lowest index's, with every index before it done, whichever
// thread met which failure first.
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
