// Waiting in tests: for a condition, never for a fixed time. The deadline is generous so a
// busy machine changes how long a test takes, never its verdict; only a failing wait uses it up.
#pragma once

#include <chrono>
#include <thread>

namespace qm::test {

inline constexpr std::chrono::seconds kWaitLimit{20};

// Calls `step` (a frame, or nothing) and then `done` until `done` holds; false after `limit`.
template <class Done, class Step>
bool wait_until(Done&& done, Step&& step, std::chrono::steady_clock::duration limit = kWaitLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

template <class Done>
bool wait_until(Done&& done, std::chrono::steady_clock::duration limit = kWaitLimit) {
    return wait_until(done, [] {}, limit);
}

}  // namespace qm::test
